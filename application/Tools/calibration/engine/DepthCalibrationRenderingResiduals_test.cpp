#include <gtest/gtest.h>

#include <cmath>

#include <cfloat>
#include <cstdio>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

// The board scene with measured images rendered from the true estimate and saved to files.
class RenderingResidualsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.1, "rr-depth.kov", "rr-intensity.kov");
    Image<float> depth, grey;
    Image<unsigned char> mask;
    ASSERT_EQ(dc.Render_(0, depth, mask, true, true, true), 0);
    ASSERT_EQ(dc.Render_(1, grey, mask, true, true, true), 0);
    ASSERT_EQ(ImageIO::Save("rr-depth.kov", depth), 0);
    ASSERT_EQ(ImageIO::Save("rr-intensity.kov", grey), 0);
  }
  void TearDown() override {
    std::remove("rr-depth.kov");
    std::remove("rr-intensity.kov");
  }
  TARV::testsupport::ScopedScratchDirectory scratch;  // files of fixed names
  DepthCalibration dc;
};

TEST_F(RenderingResidualsTest, TrueEstimateHasNoResidual) {
  Matrix<double> N;
  Vector<double> y;
  double sum = -1, variance = -1;
  ASSERT_EQ(dc.ComputeNormalEquationSystemRendering_(0, N, y, sum, variance, false), 0);
  EXPECT_EQ(sum, 0.0);
  EXPECT_EQ(N.num_rows(), 6 + 6 + 2);  // stage 1: intrinsics, pose, linear depth model
  for (int k = 0; k < y.size(); ++k) EXPECT_EQ(y[k], 0.0);
  EXPECT_GT(N[6 + 2][6 + 2], 0.0);  // the centre's z moves every depth
  EXPECT_EQ(dc.ComputeOmegaRendering_(0), 0.0);

  ASSERT_EQ(dc.ComputeNormalEquationSystemRendering_(1, N, y, sum, variance, true), 0);
  EXPECT_EQ(N.num_rows(), 6 + 6 + 2 + 2);  // stage 2 adds the intensity block
  EXPECT_EQ(sum, 0.0);
}

TEST_F(RenderingResidualsTest, DepthGradientPointsBackToTheTruth) {
  // Camera 5 mm farther from the board: the board shrinks in view, so every pixel that sees it
  // still has a measured board depth.
  dc.IncrementParameter_(6 + 2, -5.0);
  const auto before = dc.poses;
  Matrix<double> N;
  Vector<double> y;
  double sum = 0, variance = 0;
  ASSERT_EQ(dc.ComputeNormalEquationSystemRendering_(0, N, y, sum, variance, false), 0);
  EXPECT_EQ(dc.poses, before);
  EXPECT_GT(sum, 0.0);
  EXPECT_NEAR(dc.ComputeOmegaRendering_(0), sum, 1e-6 * sum);
  // Along the centre's z alone the Gauss-Newton step undoes the move.
  EXPECT_NEAR(y[8] / N[8][8], 5.0, 0.5);
}

// The renderings of an iteration run side by side, through OpenGL each in an off-screen
// context of its own, and what they add up is added in a fixed order: the intensity fit and the
// step are the same to the last digit whatever the number of threads.
TEST_F(RenderingResidualsTest, StepDoesNotDependOnTheNumberOfThreads) {
  struct Estimate {
    std::vector<std::vector<double>> intrinsics, poses, depth, intensity;
    double expected = 0.0;
  };
  const auto step = [](bool software, unsigned threads, Estimate& out) {
    DepthCalibration moved;
    test::BoardScene(moved, 176, 144, 200.0, 1000.0, 0.1, "rr-depth.kov", "rr-intensity.kov");
    moved.SetSoftwareRendering(software);
    moved.SetRenderThreads(threads);
    moved.IncrementParameter_(0, 3.0);           // focal length
    moved.IncrementParameter_(6 + 2, -5.0);      // distance
    moved.IncrementParameter_(6 + 3, 0.002);     // rotation about x
    moved.IncrementParameter_(6 + 6 + 1, 0.01);  // depth gain
    ASSERT_EQ(moved.FitIntensityParameters_(), 0);
    ASSERT_EQ(moved.EstimationIteration_(DepthCalibration::STAGE_RENDERING, out.expected), 0);
    out = {moved.intrinsics, moved.poses, moved.depthParams, moved.intensityParams, out.expected};
  };
  for (const bool software : {true, false}) {
    SCOPED_TRACE(software ? "software" : "OpenGL");
    Estimate one;
    ASSERT_NO_FATAL_FAILURE(step(software, 1, one));
    EXPECT_NE(one.poses, dc.poses);  // a step was taken
    for (const unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      Estimate several;
      ASSERT_NO_FATAL_FAILURE(step(software, threads, several));
      EXPECT_EQ(one.intrinsics, several.intrinsics);
      EXPECT_EQ(one.poses, several.poses);
      EXPECT_EQ(one.depth, several.depth);
      EXPECT_EQ(one.intensity, several.intensity);
      EXPECT_EQ(one.expected, several.expected);
    }
  }
}

TEST_F(RenderingResidualsTest, DepthRangeIsTheSpanOfMeanRenderedDepths) {
  double smallest = 0, largest = 0;
  ASSERT_EQ(dc.DetermineMinMaxDepthRange(smallest, largest), 0);
  EXPECT_EQ(smallest, largest);
  EXPECT_GT(smallest, 1000.0);
  EXPECT_LT(smallest, 1100.0);

  dc.AddPose(test::RotationX(0.1), test::CentreFacingBoard(5, 4, 40.0, 2000.0));
  dc.AddImage("far.kov", CornerList(20), true, false, true, 0, 1, 0, -1);
  ASSERT_EQ(dc.DetermineMinMaxDepthRange(smallest, largest), 0);
  EXPECT_LT(smallest, 1100.0);
  EXPECT_GT(largest, 2000.0);
  EXPECT_LT(largest, 2100.0);

  DepthCalibration none;
  ASSERT_EQ(none.DetermineMinMaxDepthRange(smallest, largest), 0);
  EXPECT_EQ(smallest, FLT_MAX);
  EXPECT_EQ(largest, 0.0);
}

TEST_F(RenderingResidualsTest, NormalisationBinsSkipDepthsOutsideTheTable) {
  // Even columns measure 7460 mm (bin 75), odd ones 1000 mm (bin 10); the paired intensity of
  // a pixel is its column.
  Image<float> measured(176, 144, 1), intensity(176, 144, 1);
  for (unsigned y = 0; y < 144; ++y)
    for (unsigned x = 0; x < 176; ++x) {
      measured.GetImageDataArray()[y][x] = x % 2 == 0 ? 7460.0f : 1000.0f;
      intensity.GetImageDataArray()[y][x] = static_cast<float>(x);
    }
  ASSERT_EQ(ImageIO::Save("rr-depth.kov", measured), 0);
  ASSERT_EQ(ImageIO::Save("rr-intensity.kov", intensity), 0);
  Image<float> rendered;
  Image<unsigned char> mask;
  dc.Render_(0, rendered, mask, true, false, true);
  double lowest = 1e9, highest = 0;
  for (unsigned y = 0; y < 144; ++y)
    for (unsigned x = 1; x < 176; x += 2)
      if (mask.GetImageDataArray()[y][x] != 0) {
        lowest = std::min<double>(lowest, x);
        highest = std::max<double>(highest, x);
      }

  std::vector<double> depths, minI, maxI, radii, radial;
  ASSERT_EQ(dc.DetermineMinMaxIntensityNormalization(depths, minI, maxI, radii, radial), 0);
  ASSERT_EQ(depths.size(), 76u);
  EXPECT_EQ(depths[75], 7500.0);
  EXPECT_EQ(minI[10], lowest);
  EXPECT_EQ(maxI[10], highest);
  for (int b : {0, 9, 11, 74, 75}) {
    EXPECT_EQ(minI[b], 1000000.0) << b;
    EXPECT_EQ(maxI[b], 0.0) << b;
  }
  // Radius bins reach the farthest image corner from the principal point (88, 72).
  ASSERT_EQ(radii.size(), static_cast<size_t>(std::floor(std::hypot(88.0, 72.0) + 1.5)));
  EXPECT_EQ(radii[3], 3.0);
  EXPECT_EQ(radial.size(), radii.size());

  DepthCalibration empty;
  ASSERT_EQ(empty.DetermineMinMaxIntensityNormalization(depths, minI, maxI, radii, radial), 0);
  EXPECT_EQ(depths.size(), 76u);
  EXPECT_TRUE(radii.empty());
}

}  // namespace
}  // namespace KOV

namespace KOV {
namespace {

// The measured grey image is the rendering at the true estimate, blurred by 0.6 pixels: the fit
// finds that blur; a camera whose images do not show the board, or whose grey renderings the
// intensity stage draws with a smoothing of its own, keeps the default and says so.
TEST_F(RenderingResidualsTest, LensBlurIsFittedWhereTheImagesShowIt) {
  bool determined = true;
  EXPECT_EQ(dc.GetLensBlur(1, &determined), DepthCalibration::kDefaultLensBlur);
  EXPECT_FALSE(determined);
  ASSERT_EQ(dc.FitLensBlur_(), 0);
  EXPECT_NEAR(dc.GetLensBlur(1, &determined), DepthCalibration::kDefaultLensBlur, 0.005);
  EXPECT_TRUE(determined);
  EXPECT_TRUE(std::isnan(dc.GetLensBlur(2)));

  const struct {
    const char* what;
    bool intensityStage;
    double shift;  // of the camera along x (mm)
  } cases[] = {{"the board out of view", false, 5000.0}, {"the intensity stage on", true, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration other;
    test::BoardScene(other, 176, 144, 200.0, 1000.0, 0.1, "rr-depth.kov", "rr-intensity.kov");
    other.IncrementParameter_(6, c.shift);
    other.SetIntensityCalibration(c.intensityStage);
    ASSERT_EQ(other.FitLensBlur_(), 0);
    other.SetIntensityCalibration(false);
    EXPECT_EQ(other.GetLensBlur(1, &determined), DepthCalibration::kDefaultLensBlur);
    EXPECT_FALSE(determined);
  }
}

}  // namespace
}  // namespace KOV
