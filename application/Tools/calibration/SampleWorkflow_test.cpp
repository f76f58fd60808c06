// The corner workflow on the sample project, driven in-process as a user would: the project
// is loaded and accepted, the automatic mode runs through every image, and the corners found
// are compared with the truth the sample was rendered from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <opencv2/calib3d.hpp>

#include "Base/Image/ImageIO.h"
#include "GLviewer/ContextWXTestSupport.h"
#include "Geometry/Camera.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/CalibrationGuiTestSupport.h"
#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/ImageListFrame.h"

namespace KOV {
namespace {

using TARV::testsupport::Pump;
using testsupport::Click;
using testsupport::DialogRecorder;

// Camera truth as a line of truth.txt gives it: focal length and principal point in pixels, centre
// in the rig frame in mm, and rotation as a Rodrigues vector. The image size on that line is read
// and then dropped.
struct TruthCamera {
  double f, cx, cy;
  cv::Vec3d centre, rotation;
};
// Board truth: the first inner corner in the rig frame and the board-to-rig rotation as a
// Rodrigues vector.
struct TruthBoard {
  cv::Vec3d origin, rotation;
};

// The board corners of shot `s` as camera `cam` of the sample sees them.
std::vector<cv::Point2d> TrueCorners(const TruthCamera& cam, const TruthBoard& board) {
  // Rc maps camera to rig, so its transpose brings rig points into the camera. Rb places board
  // points in the rig.
  cv::Matx33d Rc, Rb;
  cv::Rodrigues(cam.rotation, Rc);
  cv::Rodrigues(board.rotation, Rb);
  std::vector<cv::Point2d> corners;
  // Corners are produced row by row, 8 across and 6 down at 40 mm, in the order the found lists
  // are compared below. For example, corner c = 2, r = 1 lies at (80, 40, 0) on the board.
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 8; ++c) {
      const cv::Vec3d world = board.origin + Rb * cv::Vec3d(c * 40.0, r * 40.0, 0);
      const cv::Vec3d local = Rc.t() * (world - cam.centre);
      // Ideal pinhole projection with no distortion, the same model the sample was rendered with.
      corners.emplace_back(cam.f * local[0] / local[2] + cam.cx,
                           cam.f * local[1] / local[2] + cam.cy);
    }
  }
  return corners;
}

// Counts pixels whose red + green + blue is below 700. Pure white sums to 765, so near-white
// pixels are not counted.
int NotWhite(const wxImage& image) {
  int n = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      n += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 700;
  return n;
}

// Counts pixels in the overlapping area whose channel differences sum to more than 30. A change of
// 12 in each channel (36) counts; a change of 10 in each (30) does not.
int Differing(const wxImage& a, const wxImage& b) {
  int n = 0;
  for (int y = 0; y < std::min(a.GetHeight(), b.GetHeight()); ++y)
    for (int x = 0; x < std::min(a.GetWidth(), b.GetWidth()); ++x)
      n += std::abs(a.GetRed(x, y) - b.GetRed(x, y)) +
               std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) +
               std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) >
           30;
  return n;
}

class SampleWorkflow : public ::testing::Test {
 protected:
  // Each run works in a fresh copy of the sample and makes it the current directory. This lets the
  // project's relative file names resolve, and every file the test writes stays out of the sample.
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
      // Lines whose name starts with "board" are poses in file order, so boards_[s] is shot s.
      // Every other line is a camera, keyed by its name.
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
  // Puts back the directory the test started from, so later tests do not run inside the work copy.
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
    // The message after << is evaluated only on failure, and a failure here means at least one box
    // exists, so shown[0] is valid.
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
  // 16 entries: the 15 images of 3 cameras × 5 shots, plus the "NONE" entry that ShowImageInScene
  // takes at index 0 below.
  EXPECT_EQ(main->imageListFrame->listCtrl->GetItemCount(), 16);

  {
    DialogRecorder boxes;
    Click(main, ID_AUTO);
    // Pumping lets the automatic mode step through the images on the event loop. Exactly one box
    // must appear, the one reporting the end.
    Pump(3);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Last image done");
  }
  EXPECT_FALSE(main->autoRunning);
  EXPECT_EQ(main->autoButton->GetLabel(), "Auto");
  EXPECT_TRUE(main->AllImagesDone());

  const char* names[] = {"left", "right"};
  double worst = 0.0;
  // c 0 and 1 are the CCD cameras, looked up by name. c 2 is the time-of-flight camera, whose
  // results sit in PMD slot 0.
  for (int c = 0; c < 3; ++c) {
    const TruthCamera& cam = cameras_[c < 2 ? names[c] : "tof"];
    for (int s = 0; s < 5; ++s) {
      const bool ccd = c < 2;
      ASSERT_TRUE(ccd ? main->ccdCornersValid[c][s] : main->pmdCornersValid[0][s]) << c << "/" << s;
      const CornerList& found = ccd ? main->ccdCornerLists[c][s] : main->pmdCornerLists[0][s];
      const std::vector<cv::Point2d> truth = TrueCorners(cam, boards_[s]);
      ASSERT_EQ(found.size(), truth.size());
      for (std::size_t i = 0; i < truth.size(); ++i) {
        // worst is the largest pixel distance over all 3 × 5 × 48 corners. For example, an offset
        // of (0.12, 0.16) gives 0.2, which is within the 0.3 limit.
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
  // The scene must hold 15 cameras, as many as the 3 cameras × 5 shots checked below.
  EXPECT_EQ(main->scene->GetCameras().size(), 15u);
  for (int c = 0; c < 3; ++c) {
    const bool ccd = c < 2;
    const TruthCamera& cam = cameras_[ccd ? names[c] : "tof"];
    const TARV::Projection& rig = ccd ? main->ccdCameras[c] : main->pmdCameras[0];
    auto* model = dynamic_cast<TARV::ProjectionParametersPerspective*>(rig.GetParameters(0));
    ASSERT_NE(model, nullptr);
    // The focal length must be within 2 %, which is ±12 px for the left camera's 600.
    EXPECT_NEAR(model->GetK()[0][0], cam.f, 0.02 * cam.f) << c;
    for (int s = 0; s < 5; ++s) {
      cv::Matx33d Rb;
      cv::Rodrigues(boards_[s].rotation, Rb);
      // The expected translation is the camera centre in the board frame: subtract the board
      // origin, then undo the board-to-rig rotation. Only |z| is compared, so a pose mirrored
      // through the board plane also passes.
      const cv::Vec3d centre = Rb.t() * (cam.centre - boards_[s].origin);
      const TARV::Vector3& found =
          ccd ? main->ccdBoardTranslations[c][s] : main->pmdBoardTranslations[0][s];
      EXPECT_NEAR(found[0], centre[0], 5.0) << c << "/" << s;
      EXPECT_NEAR(found[1], centre[1], 5.0) << c << "/" << s;
      EXPECT_NEAR(std::abs(found[2]), std::abs(centre[2]), 5.0) << c << "/" << s;
    }
  }

  // The 3-D view has taken the checkerboard canvas's place and shows the rig on white.
  EXPECT_EQ(main->checkerboardCanvas, nullptr);
  ASSERT_NE(main->glCanvas, nullptr);
  EXPECT_TRUE(main->glCanvas->IsShown());
  ASSERT_TRUE(main->viewCamera);
  EXPECT_FALSE(main->backgroundImage.IsVisible());
  Pump(3);
  const wxImage overview = testsupport::RenderedFrame(main->glCanvas, "main_3d_overview.png");
  ASSERT_GT(overview.GetWidth(), 100);
  EXPECT_GT(NotWhite(overview), 500);
  // The overview camera is placed at z = −3000, and the same value must come back after "NONE".
  EXPECT_NEAR(main->viewCamera->GetC()[2], -3000.0, 1e-6);

  // Activating an image looks through its camera with the image behind the rig; the first PMD
  // image follows all CCD images; "NONE" brings the overview back.
  main->ShowImageInScene(main->ccdImageFiles[1][2], 5 + 3);
  EXPECT_TRUE(main->backgroundImage.IsVisible());
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(main->viewCamera->GetC()[k], main->ccdBoardTranslations[1][2][k], 1e-6) << k;
  const wxImage through = testsupport::RenderedFrame(main->glCanvas, "main_3d_through_camera.png");
  // The view through the camera must change at least a tenth of the overview's pixels.
  EXPECT_GT(Differing(overview, through), overview.GetWidth() * overview.GetHeight() / 10);
  main->ShowImageInScene(main->pmdIntensityFiles[0][0], 11);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(main->viewCamera->GetC()[k], main->pmdBoardTranslations[0][0][k], 1e-6) << k;
  main->ShowImageInScene("NONE", 0);
  EXPECT_FALSE(main->backgroundImage.IsVisible());
  EXPECT_NEAR(main->viewCamera->GetC()[2], -3000.0, 1e-6);
  // Fewer than 50 differing pixels shows that "NONE" brings the original overview back.
  EXPECT_LT(Differing(overview, testsupport::RenderedFrame(main->glCanvas, "main_3d_restored.png")),
            50);

  {
    DialogRecorder boxes;
    Click(main, ID_APPROXIMATE);  // a second run builds no second scene
  }
  EXPECT_EQ(main->scene->GetCameras().size(), 15u);
  // A repeated Approximate must leave both the camera count and the single scene unchanged.
  EXPECT_EQ(main->glCanvas->GetNumScenes(), 1u);

  // Save Rig before a run: the set-up models, the name completed.
  ASSERT_EQ(main->SaveRig("approximated.xml"), 0);
  TARV::Projection saved;
  ASSERT_EQ(saved.Load("approximated.proj"), 0);
  EXPECT_EQ(saved.GetNumCameras(), 3u);
  EXPECT_EQ(main->GetStatusBar()->GetStatusText(0), "Saved rig to:approximated.proj");

  // Images with their cameras: every CCD image, depth image and amplitude image.
  {
    std::filesystem::create_directory("saved");
    testsupport::FileAnswers files;
    // FileAnswers answers the directory prompt with the saved directory. The menu event is then
    // sent straight to the frame's handler, with no menu involved.
    files.Add("Select Directory to store images", {(work_ / "saved").string()});
    wxCommandEvent menu(wxEVT_MENU, ID_SAVE_IMAGES_WITH_POSES);
    main->GetEventHandler()->ProcessEvent(menu);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("saved")) {
      (void)entry;
      ++count;
    }
    // 20 files: ten CCD images plus five depth and five amplitude images. The two names checked
    // show that the _res suffix comes before the original extension.
    EXPECT_EQ(count, 20);
    EXPECT_TRUE(std::filesystem::exists("saved/right-3_res.png"));
    EXPECT_TRUE(std::filesystem::exists("saved/tof-3-depth_res.kov"));
    TARV::Camera<unsigned char> image;
    ASSERT_EQ(TARV::ImageIO::Load("saved/left-1_res.png", image), 0);
  }

  // Calibrate: the worker runs, the ticks take its results over as numbered series.
  {
    DialogRecorder boxes;
    Click(main, ID_CALIBRATE);
    EXPECT_TRUE(main->calibrationStarted);
    EXPECT_FALSE(main->calibrateButton->IsEnabled());
    ASSERT_EQ(main->imageIndices.size(), 3u);
    EXPECT_EQ(main->imageIndices[0].size(), 5u);
    EXPECT_EQ(main->depthImageIndices[0].size(), 5u);
    // The estimator holds the same 20 images that were saved above.
    EXPECT_EQ(main->estimator.GetImageCount(), 20u);
    const auto start = std::chrono::steady_clock::now();
    // Polls for up to 60 s with events pumped, because the worker's results are taken over only on
    // the event loop's ticks. The first numbered series file marks that one has arrived.
    while (!std::filesystem::exists("rigEstimated-00000.proj") &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      Pump(5);
    }
    EXPECT_TRUE(std::filesystem::exists("rigEstimated-00000.proj"));
  }
  main->SetSize(wxSize(900, 700));
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("main_window_corners.png")));
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->imageListFrame, TARV::testsupport::ScreenshotPath("image_list.png")));
  main->projectFrame->Show();
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->projectFrame, TARV::testsupport::ScreenshotPath("sample_project_window.png")));
  // Quitting while the worker runs stops and joins it.
  const auto quitStart = std::chrono::steady_clock::now();
  // Closing while the worker may still run must finish within 15 s, so stopping and joining cannot
  // hang.
  main->Close(true);
  Pump(5);
  EXPECT_LT(std::chrono::steady_clock::now() - quitStart, std::chrono::seconds(15));
}

}  // namespace
}  // namespace KOV
