// The acceptance of the whole program: full-size rigs whose saved rig meets the truth as closely
// as the README says, on lenses as sharp as their pixels and softer than the blur the rendering
// stage starts from. A program of its own, so that CTest runs it beside the shorter runs.
#include <gtest/gtest.h>

#include <string>

#include "Tools/calibration/sample/SampleCalibrationRun.h"

namespace KOV {
namespace sampletest {
namespace {

// The acceptance of the whole program on the shipped sample: the saved rig meets the truth as
// closely as the README says (camera 1 within 0.1 mm and 0.02 degrees, focal lengths within
// 0.02 %, the depth error's offset within 0.2 mm and its gain within 0.2 mm at the farthest
// shot, 850 mm). The sanitizers' stage leaves
// it out: twelve full-size shots take far longer there than a test may.
TEST_P(SampleCalibrationRun, SavedRigMeetsTheTruth) {
  if (!GetParam().software) GTEST_SKIP() << "the sharp lenses hold the OpenGL renderer as closely";
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(12, 1.0));
  constexpr TruthBounds kShipped = {0.1, 0.02, 2e-4, 1.0, 0.2, 0.2 / 850.0};
  ExpectTheTruth(kShipped);
}

// The far rig with lenses sharper and softer than the blur the rendering stage starts from, its
// images made by the sample's own renderer (supersampled pixel areas, then the lens's Gaussian):
// every camera's blur is fitted to its images, and the rig meets the truth as closely as at the
// blur the stage starts from: camera 1 within 0.05 mm and 0.005 degrees, every focal length
// within 0.01 % and every principal point within 0.05 pixels. Twelve shots: with six, camera 1
// ends 0.06 mm off whatever the blur. The sanitizers' stage leaves these runs out.
constexpr TruthBounds kClose = {0.05, 0.005, 1e-4, 0.05, 3.0, 0.001};

SampleRigOptions FarBoardRigWithBlur(double blur) {
  SampleRigOptions rig = FarBoardRig();
  rig.blur = blur;
  return rig;
}

TEST_P(SampleCalibrationRun, SharpLensesMeetTheTruth) {
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(12, 1.0, 0.0, 0.0, FarBoardRigWithBlur(0.0)));
  ExpectTheTruth(kClose);
  ExpectTheBlur(0.0);
}

TEST_P(SampleCalibrationRun, SoftLensesMeetTheTruth) {
  if (!GetParam().software) GTEST_SKIP() << "the sharp lenses hold the OpenGL renderer's blur";
  ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(12, 1.0, 0.0, 0.0, FarBoardRigWithBlur(1.0)));
  ExpectTheTruth(kClose);
  ExpectTheBlur(1.0);
}

// The fisheye rig on lenses as sharp as their pixels: the fisheye's blur is found to be none and
// its projection stays within 0.03 pixels RMS over the image circle (0.06 at most, where the
// corners of squares some 15 pixels wide fall on single pixels).
TEST_P(SampleCalibrationRun, SharpFisheyeMeetsTheTruth) {
  if (!GetParam().software) GTEST_SKIP() << "the fisheye's blur does not depend on the renderer";
  RunTheFisheyeRig(0.0, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Rendering, SampleCalibrationRun,
                         ::testing::Values(RenderingMode{"software", true},
                                           RenderingMode{"opengl", false}),
                         RenderingModeName);

}  // namespace
}  // namespace sampletest
}  // namespace KOV
