/*
 * Runs the estimation worker on two time-of-flight frames rendered from the truth and checks a
 * full run, the failures that end it, destruction while paused, and two preparation helpers. The
 * fixture renders each frame's depth and grey image from the true poses. It stores the depth as
 * 1.01 times true plus 10 mm and takes the corners from the estimate's own reprojection. The full
 * run must recover that distortion and a shifted pose. Other tests break the corners or a camera
 * and check how the worker stops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

// Polls the condition every 5 ms. It returns true as soon as the condition holds, and false once
// the deadline passes with the condition still false.
bool WaitFor(const std::function<bool()>& condition, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Two time-of-flight frames (176x144, f = 200, fixed intrinsics) of the 5 x 4 board, 800 and
// 1600 mm away. The measured depth is 1.01 * true + 10 mm; the measured intensity and the
// corners are those of the truth.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc.SetCheckerboard(5, 4, 40.0, true);
    dc.SetDepthErrorModel(DEPTH_MODEL_LINEAR);
    dc.SetSoftwareRendering(true);
    dc.pauseStepMs = 5;
    const Projection camera =
        test::Rig(ProjectionParametersPerspectiveDepth(test::PerspectiveCamera(176, 144, 200.0)));
    const int depth = dc.AddDepthParameters({0.0, 0.0});
    const int intensity = dc.AddIntensityParameters({0.0, 0.0});
    int shot = 0;
    for (double distance : {800.0, 1600.0}) {
      // Shot 0, at 800 mm, is tilted by +0.15 rad about x, and shot 1, at 1600 mm, by -0.15 rad.
      // Depth and grey images alternate, so shot 0 gives images 0 and 1 and shot 1 gives images 2
      // and 3.
      const int pose = dc.AddPose(test::RotationX(0.15 * (shot ? -1 : 1)),
                                  test::CentreFacingBoard(5, 4, 40.0, distance));
      const std::string name = "worker-" + std::to_string(shot);
      const int d = dc.AddImageWithProjection(name + "-depth.kov", CornerList(), true, false, true,
                                              camera, pose, depth, -1);
      const int g = dc.AddImageWithProjection(name + "-grey.kov", CornerList(), false, false, true,
                                              camera, pose, intensity, -1);
      dc.pairedImage[d] = g;
      Image<float> rendered;
      Image<unsigned char> mask;
      // Rendered from the exact poses before any test moves them, so the files hold the truth.
      dc.Render_(d, rendered, mask, false, true, true);
      for (size_t k = 0; k < rendered.GetPixelCount(); ++k)
        rendered.GetImageData()[k] = 1.01f * rendered.GetImageData()[k] + 10.0f;
      ASSERT_EQ(ImageIO::Save(name + "-depth.kov", rendered), 0);
      dc.Render_(g, rendered, mask, false, true, true);
      ASSERT_EQ(ImageIO::Save(name + "-grey.kov", rendered), 0);
      // Corners reprojected from the true pose are exact, with no noise.
      dc.ReprojectCorners_(g, dc.imageCorners[g]);
      files.push_back(name + "-depth.kov");
      files.push_back(name + "-grey.kov");
      ++shot;
    }
  }
  void TearDown() override {
    for (const std::string& f : files) std::remove(f.c_str());
  }
  TARV::testsupport::ScopedScratchDirectory scratch;  // the frames, covariance.log, tables
  DepthCalibration dc;
  std::vector<std::string> files;
};

TEST_F(WorkerTest, RunsEveryStageAndRecoversTheDepthError) {
  // Pose 0's third component moves 2 mm from the truth; the run must bring it back to -800 within
  // 1 mm.
  dc.poses[0][2] -= 2.0;  // start a little off
  std::remove("covariance.log");
  testing::internal::CaptureStdout();
  ASSERT_EQ(dc.Estimate(), 0);
  // Waiting also ends when the worker stops running, so a failed run does not use up the 240 s.
  ASSERT_TRUE(
      WaitFor([] { return DepthCalibration::IsFinished() || !DepthCalibration::running; }, 240));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(DepthCalibration::IsFinished());
  EXPECT_EQ(dc.GetLastResult(), 0);
  EXPECT_TRUE(dc.IsPaused());  // raised by the convergence export
  EXPECT_FALSE(dc.IsRunning());
  EXPECT_TRUE(DepthCalibration::HasNewResult());
  EXPECT_TRUE(DepthCalibration::HasEnteredRenderingStage());
  EXPECT_NE(out.find("Leaving Rendering mode, end of optimization\n"), std::string::npos);
  // The linear depth parameters must come back as the 10 mm offset and the 0.01 slope of measured
  // = 1.01 * true + 10.
  EXPECT_NEAR(dc.depthParams[0][0], 10.0, 3.0);
  EXPECT_NEAR(dc.depthParams[0][1], 0.01, 0.001);
  EXPECT_NEAR(dc.poses[0][2], -800.0, 1.0);
  EXPECT_LT(dc.minDepth, dc.maxDepth);

  // covariance.log: the square pseudo-inverse of the stage-2 system, then an empty line.
  std::ifstream covariance("covariance.log");
  int rows = 0, cols = 0;
  covariance >> rows >> cols;
  // D is 16, so each matrix line must be 16 * 62 = 992 characters long, and there must be 16 of
  // them.
  const int D = 2 * 6 + 2 + 2;
  EXPECT_EQ(rows, D);
  EXPECT_EQ(cols, D);
  std::string line;
  std::getline(covariance, line);
  int lines = 0;
  while (std::getline(covariance, line) && !line.empty()) {
    EXPECT_EQ(line.size(), static_cast<size_t>(D * 62)) << lines;
    EXPECT_NE(line.find("e"), std::string::npos);
    ++lines;
  }
  EXPECT_EQ(lines, D);
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(std::ifstream("residualsMean.mat").good());

  // "Show Reprojection" after the run: the final corners over the first grey image.
  dc.publishDisplayImage = true;
  Image<unsigned char> shown;
  ASSERT_EQ(dc.GetCurrentImage(shown), 0);
  EXPECT_EQ(shown.GetWidth(), 176u);
  EXPECT_EQ(shown.GetHeight(), 144u);
  EXPECT_EQ(shown.GetColorModel(), ImageBase::CM_RGB);
  EXPECT_EQ(dc.GetFailure().kind, DepthCalibrationFailure::kNone);
}

// The corners of one shot reversed: the corner stage cannot meet them and ends the run, naming
// the stage and an image of the camera, instead of going on to the rendering stage.
TEST_F(WorkerTest, CornersFarFromTheEstimateEndTheRunAfterTheCornerStage) {
  // Reversing image 1's corners, the grey image of shot 0, pairs each corner with the wrong board
  // point. The reprojection stage cannot meet them, and image 1 is the image the failure names.
  std::reverse(dc.imageCorners[1].begin(), dc.imageCorners[1].end());
  testing::internal::CaptureStdout();
  ASSERT_EQ(dc.Estimate(), 0);
  ASSERT_TRUE(WaitFor([] { return !DepthCalibration::running; }, 60));
  // running drops before the worker returns, so the thread is joined before its captured output is
  // read.
  dc.workerThread.join();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(dc.GetLastResult(), DepthCalibration::kUnusableEstimate);
  EXPECT_FALSE(DepthCalibration::IsFinished());
  // The run ends after the corner check, before the depth stage ever starts.
  EXPECT_FALSE(DepthCalibration::depthStageReached);
  const DepthCalibrationFailure failure = dc.GetFailure();
  EXPECT_EQ(failure.kind, DepthCalibrationFailure::kCornerError);
  EXPECT_EQ(failure.stage, DepthCalibration::STAGE_REPROJECTION);
  EXPECT_EQ(failure.image, 1);
  EXPECT_GT(failure.cornerRms, DepthCalibration::kCornerRmsLimit);
  EXPECT_NE(out.find("Reprojection ends with the corners of image 1's camera"), std::string::npos)
      << out;
}

TEST_F(WorkerTest, ErrorInTheDepthStageEndsTheWorker) {
  // With an empty projection, depth image 0 cannot be rendered. The depth stage's iteration fails
  // with -1 and reports the stage's label.
  dc.imageProjections[0] = Projection();  // no camera: the depth image cannot be rendered
  testing::internal::CaptureStdout();
  ASSERT_EQ(dc.Estimate(), 0);
  ASSERT_TRUE(WaitFor([] { return !DepthCalibration::running; }, 60));
  dc.workerThread.join();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(dc.GetLastResult(), -1);
  EXPECT_FALSE(DepthCalibration::IsFinished());
  EXPECT_NE(out.find("ComputeNormalEquationSystemRendering_ failed."), std::string::npos);
  EXPECT_NE(out.find("ReprojectionWithDepth exits thread, error:-1"), std::string::npos);
}

// With a pause requested before the start, the worker pauses and counts as not running while
// paused. Resetting the estimator runs its destructor, which sets stopRequest, clears paused and
// joins the thread.
TEST_F(WorkerTest, DestroyingTheEstimatorStopsAPausedWorker) {
  auto estimator = std::make_unique<DepthCalibration>();
  estimator->pauseStepMs = 5;
  estimator->SetCheckerboard(5, 4, 40.0, true);
  estimator->AddIntrinsics(test::Rig(test::PerspectiveCamera(176, 144, 200.0)));
  estimator->AddPose(RMatrix(), test::CentreFacingBoard(5, 4, 40.0, 800.0));
  estimator->AddImage("none.png", CornerList(20), false, false, false, 0, 0, -1, -1);
  estimator->RequestPause();
  ASSERT_EQ(estimator->Estimate(), 0);
  ASSERT_TRUE(WaitFor([&] { return estimator->IsPaused(); }, 30));
  EXPECT_FALSE(estimator->IsRunning());
  estimator.reset();  // joins the worker
  EXPECT_FALSE(DepthCalibration::running);
}

TEST(Worker, SplineStartValuesAndEqualDepthLimits) {
  DepthCalibration dc;
  dc.SetDepthErrorModel(DEPTH_MODEL_SPLINE);
  dc.AddDepthParameters(std::vector<double>(10, 3.0));
  dc.PrepareDepthStage_();
  // The spline start values ignore the given 3.0 and become knots 750 mm apart: 750, 1500, and so
  // on up to 7500.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(dc.depthParams[0][k], 750.0 * (k + 1));
  EXPECT_EQ(dc.intensityNormDepths.size(), 76u);

  struct Case {
    // Equal limits of 1500 widen to 1500 ± 500. Limits of 200 give max(0, -300) = 0 and 700.
    // Limits of FLT_MAX and 0 fail smallest <= largest and keep the range.
    double smallest, largest, min, max;
  } cases[] = {{1500, 2500, 1500, 2500},   // a range
               {1500, 1500, 1000, 2000},   // equal limits are widened
               {200, 200, 0, 700},         // but not below 0
               {FLT_MAX, 0, 1000, 2000}};  // no depth image: the range stays
  for (const Case& c : cases) {
    dc.SetDepthRange_(c.smallest, c.largest);
    EXPECT_EQ(dc.minDepth, c.min);
    EXPECT_EQ(dc.maxDepth, c.max);
    // Resetting after each case gives the next case a known range of 1000 to 2000 to keep or
    // replace.
    dc.minDepth = 1000;
    dc.maxDepth = 2000;
  }
}

}  // namespace
}  // namespace KOV
