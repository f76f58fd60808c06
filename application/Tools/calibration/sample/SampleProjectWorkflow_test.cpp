// The program's corner workflow on the sample project, driven in-process as a user would: the
// project is accepted, the automatic mode runs through every image, and "Approximate" follows.
// The corners and the first estimates are held to the truth the sample was rendered from.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Geometry/ProjectionParametersPerspective.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/CalibrationGuiTestSupport.h"
#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace {

using TARV::testsupport::Pump;
using testsupport::Click;
using testsupport::DialogRecorder;

TEST(SampleProjectWorkflow, CornersAndApproximationMeetTheTruth) {
  const auto work = std::filesystem::path(::testing::TempDir()) / "sample-project-workflow";
  std::filesystem::remove_all(work);
  std::filesystem::copy(KOV_SAMPLE_PROJECT_DIR, work);
  const auto original = std::filesystem::current_path();
  std::filesystem::current_path(work);
  SampleTruth truth;
  ASSERT_EQ(truth.XMLRead("truth-shots.xml"), 0);
  const int shots = static_cast<int>(truth.shots.size());

  auto* main = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0),
                                         wxSize(820, 650), "sample.dcp");
  {
    DialogRecorder boxes;
    Click(main->projectFrame, ID_PROJECT_OK);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
  }
  ASSERT_EQ(main->numCCDCameras, 2);
  ASSERT_EQ(main->numPMDCameras, 1);
  EXPECT_EQ(main->pmdCameras[0].GetParameters(0)->GetIdentifier(), "tof-PMD-Perspective-Camera-00");
  {
    DialogRecorder boxes;
    Click(main, ID_AUTO);
    for (int i = 0; i < 3000 && main->autoRunning; ++i) Pump(1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Last image done");
  }
  for (int c = 0; c < 3; ++c) {
    const bool ccd = c < 2;
    double worst = 0.0;
    for (int s = 0; s < shots; ++s) {
      ASSERT_TRUE(ccd ? main->ccdCornersValid[c][s] : main->pmdCornersValid[0][s]) << c << "/" << s;
      const CornerList& found = ccd ? main->ccdCornerLists[c][s] : main->pmdCornerLists[0][s];
      const std::vector<TARV::HomgPoint2D>& expected = truth.shots[s].corners[c];
      ASSERT_EQ(found.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        worst =
            std::max(worst, std::hypot(found[i][0] - expected[i][0], found[i][1] - expected[i][1]));
      }
    }
    EXPECT_LT(worst, 0.3) << "camera " << c;
  }
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("sample_project_corners.png")));

  {
    DialogRecorder boxes;
    Click(main, ID_APPROXIMATE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Reprojection error");
  }
  for (int c = 0; c < 3; ++c) {
    const bool ccd = c < 2;
    const TARV::Projection& rig = ccd ? main->ccdCameras[c] : main->pmdCameras[0];
    const auto* model = dynamic_cast<TARV::ProjectionParametersPerspective*>(rig.GetParameters(0));
    const auto* expected = dynamic_cast<TARV::ProjectionParametersPerspective*>(
        truth.shots[0].rig.GetParameters(static_cast<unsigned>(c)));
    ASSERT_NE(model, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_NEAR(model->GetK()[0][0], expected->GetFocalLength(), 0.02 * expected->GetFocalLength())
        << c;
    for (int s = 0; s < shots; ++s) {
      const TARV::Vector3& found =
          ccd ? main->ccdBoardTranslations[c][s] : main->pmdBoardTranslations[0][s];
      const TARV::Vector3 centre = truth.shots[s].rig.GetGlobalC(static_cast<unsigned>(c));
      EXPECT_LT((found - centre).NormL2(), 5.0) << c << "/" << s;
    }
  }
  main->Destroy();
  Pump(3);
  std::filesystem::current_path(original);
}

}  // namespace
}  // namespace KOV
