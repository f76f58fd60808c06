// The corner workflow on the sample project, driven in-process as a user would: the project
// is loaded and accepted, the automatic mode runs through every image, and the corners found
// are compared with the truth the sample was rendered from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <opencv2/calib3d.hpp>

#include "Gui/GuiTestSupport.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Tools/calibration/CalibrationGuiTestSupport.h"
#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/ImageListFrame.h"

namespace KOV {
namespace {

using TARV::testsupport::Pump;
using testsupport::Click;
using testsupport::DialogRecorder;

struct TruthCamera {
  double f, cx, cy;
  cv::Vec3d centre, rotation;
};
struct TruthBoard {
  cv::Vec3d origin, rotation;
};

// The board corners of shot `s` as camera `cam` of the sample sees them.
std::vector<cv::Point2d> TrueCorners(const TruthCamera& cam, const TruthBoard& board) {
  cv::Matx33d Rc, Rb;
  cv::Rodrigues(cam.rotation, Rc);
  cv::Rodrigues(board.rotation, Rb);
  std::vector<cv::Point2d> corners;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 8; ++c) {
      const cv::Vec3d world = board.origin + Rb * cv::Vec3d(c * 40.0, r * 40.0, 0);
      const cv::Vec3d local = Rc.t() * (world - cam.centre);
      corners.emplace_back(cam.f * local[0] / local[2] + cam.cx,
                           cam.f * local[1] / local[2] + cam.cy);
    }
  }
  return corners;
}

class SampleWorkflow : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = std::filesystem::path(::testing::TempDir()) / "sample-workflow";
    std::filesystem::remove_all(work_);
    std::filesystem::copy(KOV_SAMPLE_DIR, work_);
    original_ = std::filesystem::current_path();
    std::filesystem::current_path(work_);
    std::ifstream truth("truth.txt");
    std::string line;
    while (std::getline(truth, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream in(line);
      std::string name;
      in >> name;
      if (name.rfind("board", 0) == 0) {
        TruthBoard b;
        in >> b.origin[0] >> b.origin[1] >> b.origin[2] >> b.rotation[0] >> b.rotation[1] >>
            b.rotation[2];
        boards_.push_back(b);
      } else {
        TruthCamera c;
        int w, h;
        in >> w >> h >> c.f >> c.cx >> c.cy >> c.centre[0] >> c.centre[1] >> c.centre[2] >>
            c.rotation[0] >> c.rotation[1] >> c.rotation[2];
        cameras_[name] = c;
      }
    }
  }
  void TearDown() override { std::filesystem::current_path(original_); }

  std::filesystem::path work_, original_;
  std::map<std::string, TruthCamera> cameras_;
  std::vector<TruthBoard> boards_;
};

TEST_F(SampleWorkflow, AutomaticModeFindsEveryCornerOfTheSample) {
  auto* main = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0),
                                         wxSize(820, 650), "sample.dcp");
  ASSERT_EQ(main->projectFrame->lists.ccdImageListFiles.size(), 2u);
  {
    DialogRecorder boxes;
    Click(main->projectFrame, ID_PROJECT_OK);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
  }
  EXPECT_TRUE(main->IsShown());
  EXPECT_FALSE(main->projectFrame->IsShown());
  ASSERT_EQ(main->numCCDCameras, 2);
  ASSERT_EQ(main->numPMDCameras, 1);
  EXPECT_EQ(main->ccdCameras[1].GetParameters(0)->GetIdentifier(),
            "right-CCD-Perspective-Camera-01");
  EXPECT_EQ(main->pmdCameras[0].GetParameters(0)->GetIdentifier(),
            "tof-depth-PMD-Perspective-Camera-00");
  EXPECT_TRUE(main->nextButton->IsEnabled());
  EXPECT_FALSE(main->calibrateButton->IsEnabled());
  ASSERT_NE(main->imageListFrame, nullptr);
  EXPECT_EQ(main->imageListFrame->listCtrl->GetItemCount(), 16);

  {
    DialogRecorder boxes;
    Click(main, ID_AUTO);
    Pump(3);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Last image done");
  }
  EXPECT_FALSE(main->autoRunning);
  EXPECT_EQ(main->autoButton->GetLabel(), "Auto");
  EXPECT_TRUE(main->AllImagesDone());

  const char* names[] = {"left", "right"};
  double worst = 0.0;
  for (int c = 0; c < 3; ++c) {
    const TruthCamera& cam = cameras_[c < 2 ? names[c] : "tof"];
    for (int s = 0; s < 5; ++s) {
      const bool ccd = c < 2;
      ASSERT_TRUE(ccd ? main->ccdCornersValid[c][s] : main->pmdCornersValid[0][s]) << c << "/" << s;
      const CornerList& found = ccd ? main->ccdCornerLists[c][s] : main->pmdCornerLists[0][s];
      const std::vector<cv::Point2d> truth = TrueCorners(cam, boards_[s]);
      ASSERT_EQ(found.size(), truth.size());
      for (std::size_t i = 0; i < truth.size(); ++i) {
        worst = std::max(worst, std::hypot(found[i][0] - truth[i].x, found[i][1] - truth[i].y));
      }
    }
  }
  EXPECT_LT(worst, 0.3);
  std::cout << "largest corner error on the sample: " << worst << " px\n";

  // Approximate: the report, and every camera near the truth.
  {
    DialogRecorder boxes;
    Click(main, ID_APPROXIMATE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Reprojection error");
    EXPECT_THAT(boxes.shown[0].message,
                ::testing::StartsWith("Mean reprojection error CCD camera:0 : "));
    EXPECT_THAT(boxes.shown[0].message, ::testing::HasSubstr(" pixel\n\nMean reprojection error "
                                                             "ToF camera:0 : "));
  }
  EXPECT_TRUE(main->calibrateButton->IsEnabled());
  EXPECT_FALSE(main->nextButton->IsEnabled());
  EXPECT_FALSE(main->imageListSelects);
  ASSERT_TRUE(main->scene);
  EXPECT_EQ(main->scene->GetCameras().size(), 15u);
  for (int c = 0; c < 3; ++c) {
    const bool ccd = c < 2;
    const TruthCamera& cam = cameras_[ccd ? names[c] : "tof"];
    const TARV::Projection& rig = ccd ? main->ccdCameras[c] : main->pmdCameras[0];
    auto* model = dynamic_cast<TARV::ProjectionParametersPerspective*>(rig.GetParameters(0));
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(model->GetK()[0][0], cam.f, 0.02 * cam.f) << c;
    for (int s = 0; s < 5; ++s) {
      cv::Matx33d Rb;
      cv::Rodrigues(boards_[s].rotation, Rb);
      const cv::Vec3d centre = Rb.t() * (cam.centre - boards_[s].origin);
      const TARV::Vector3& found =
          ccd ? main->ccdBoardTranslations[c][s] : main->pmdBoardTranslations[0][s];
      EXPECT_NEAR(found[0], centre[0], 5.0) << c << "/" << s;
      EXPECT_NEAR(found[1], centre[1], 5.0) << c << "/" << s;
      EXPECT_NEAR(std::abs(found[2]), std::abs(centre[2]), 5.0) << c << "/" << s;
    }
  }
  {
    DialogRecorder boxes;
    Click(main, ID_APPROXIMATE);  // a second run builds no second scene
  }
  EXPECT_EQ(main->scene->GetCameras().size(), 15u);

  main->SetSize(wxSize(900, 700));
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("main_window_corners.png")));
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->imageListFrame, TARV::testsupport::ScreenshotPath("image_list.png")));
  main->projectFrame->Show();
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->projectFrame, TARV::testsupport::ScreenshotPath("sample_project_window.png")));
  main->Destroy();
  Pump(3);
}

}  // namespace
}  // namespace KOV
