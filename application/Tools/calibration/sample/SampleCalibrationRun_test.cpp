// The whole program on the sample rig through the menus, once with the board rendered in
// software and once through OpenGL: the roads a user takes, held to the truth.
#include <gtest/gtest.h>

#include <string>

#include "Tools/calibration/sample/SampleCalibrationRun.h"

namespace KOV {
namespace sampletest {
namespace {

// A short run on three shots with small colour images: the whole road through the menus.
TEST_P(SampleCalibrationRun, GoesFromTheProjectToTheSavedRig) {
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(3, 0.5));
  for (unsigned c = 0; c < 3; ++c) {
    EXPECT_EQ(saved.GetParameters(c)->GetImageWidth(), truth.GetParameters(c)->GetImageWidth());
  }
  const auto* depth =
      dynamic_cast<TARV::ProjectionParametersPerspectiveDepth*>(saved.GetParameters(2));
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->GetDepthCalibrationModel(), TARV::DEPTH_MODEL_LINEAR);
  ExpectTheTruth();
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(main_, screenshot_));
}

// The smallest run of the program: two shots with half-size colour images. Its point is the run
// itself, through every stage while the windows tick, with each renderer's threads; the rig it
// saves need only lie near the truth. Disabled: the thread checker runs it, with
// --gtest_also_run_disabled_tests; elsewhere the runs above prove more.
TEST_P(SampleCalibrationRun, DISABLED_SmallestRigRunsWithEveryThread) {
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(2, 0.5));
  const double position = (saved.GetC(1) - truth.GetC(1)).NormL2();
  EXPECT_LT(position, 5.0);
  std::printf("camera 1: %.3f mm from the truth\n", position);
}

// The OpenGL road for the thread checker: the smallest run until the rendering stage has handed
// back its second estimate, then quitting. A whole OpenGL run takes many minutes under the
// checker and adds no other road. Disabled for the same reason as the run above.
TEST_P(SampleCalibrationRun, DISABLED_QuitsInTheRenderingStage) {
  quitInRenderingStage_ = true;
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(2, 0.5));
}

// The right camera mounted turned by 90 degrees about its axis and the time-of-flight camera by
// 180: every corner list starts at the same physical corner as the left camera's, so the rig
// comes out as it is (camera 2 within 1 mm and 0.1 degrees as well). The renderer plays no
// part in the corner order.
TEST_P(SampleCalibrationRun, CamerasMountedTurnedMeetTheTruth) {
  if (!GetParam().software) GTEST_SKIP() << "the corner order does not depend on the renderer";
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(3, 0.5, 90.0, 180.0));
  ExpectTheTruth();
  const double position = (saved.GetC(2) - truth.GetC(2)).NormL2();
  const double angle = AngleBetween(saved.GetR(2), truth.GetR(2));
  EXPECT_LT(position, 1.0);
  EXPECT_LT(angle, 0.1);
  std::printf("camera 2: %.3f mm, %.4f degrees from the truth\n", position, angle);
}

// Twelve full-size shots of that rig until the rendering stage has handed back its second
// estimate, then quitting: the road to put under the sanitizers. Disabled: even this takes many
// minutes, under the sanitizers a quarter of an hour and more; run it with
// --gtest_also_run_disabled_tests.
TEST_P(SampleCalibrationRun, DISABLED_FarBoardRigQuitsInTheRenderingStage) {
  quitInRenderingStage_ = true;
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(12, 1.0, 0.0, 0.0, FarBoardRig()));
}

// Eight shots with the fisheye in the rig: the fisheye meets its truth through the whole program
// as the perspective cameras do theirs, with either renderer.
TEST_P(SampleCalibrationRun, FisheyeCameraMeetsTheTruth) {
  RunTheFisheyeRig(0.6, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Rendering, SampleCalibrationRun,
                         ::testing::Values(RenderingMode{"software", true},
                                           RenderingMode{"opengl", false}),
                         RenderingModeName);

}  // namespace
}  // namespace sampletest
}  // namespace KOV
