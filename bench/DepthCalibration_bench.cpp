// The estimator's board rendering, rendering-stage residuals and stage-0 convergence; the last
// beside cv::calibrateCamera on the same corners.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <opencv2/calib3d.hpp>
#include <streambuf>

#include "Base/Image/ImageIO.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"

using namespace TARV;
using namespace KOV;

namespace {

// The board scene of the tests for a camera of the given size (focal length = width).
void Scene(DepthCalibration& dc, unsigned w, unsigned h) {
  // The depth file named here is the same path BM_RenderingStageResidual later overwrites with its
  // own render and then deletes.
  test::BoardScene(dc, w, h, w, 1000.0, 0.1, "/tmp/kov-bench-depth.kov", "/tmp/kov-bench-grey.kov");
}

// Times rendering of image 0 of the board scene, with depth and mask reused across iterations so
// allocation stays out of the loop.
void BM_SoftwareRenderDepth(benchmark::State& state) {
  DepthCalibration dc;
  Scene(dc, state.range(0), state.range(1));
  Image<float> depth;
  Image<unsigned char> mask;
  for (auto _ : state) {
    dc.Render_(0, depth, mask, true, false, true);
    benchmark::DoNotOptimize(depth.GetImageData());
  }
}
// The two arguments are width and height; since Scene sets the focal length to the width, both
// sizes keep the same field of view.
BENCHMARK(BM_SoftwareRenderDepth)
    ->Args({640, 480})
    ->Args({176, 144})
    ->Unit(benchmark::kMillisecond);

// The same rendering through OpenGL with its read-back (needs an X display).
void BM_OpenGLRenderDepth(benchmark::State& state) {
  DepthCalibration dc;
  Scene(dc, state.range(0), state.range(1));
  dc.SetSoftwareRendering(false);
  Image<float> depth;
  Image<unsigned char> mask;
  // This first render is untimed and runs before offscreenReady is read, so the check sees the
  // state the renderer reached; the loop then measures only repeated renders.
  dc.Render_(0, depth, mask, true, false, true);
  if (!dc.offscreenReady) {
    state.SkipWithError("no off-screen buffer");
    return;
  }
  for (auto _ : state) {
    dc.Render_(0, depth, mask, true, false, true);
    benchmark::DoNotOptimize(depth.GetImageData());
  }
}
BENCHMARK(BM_OpenGLRenderDepth)->Args({640, 480})->Args({176, 144})->Unit(benchmark::kMillisecond);

// A fisheye's grey image of the board, in software (0) and through OpenGL (1, needs an X
// display).
void BM_RenderFisheye(benchmark::State& state) {
  DepthCalibration dc;
  test::FisheyeScene(dc);
  // Argument 0 selects software rendering and any other value OpenGL, so the skip below applies
  // only to the OpenGL run.
  dc.SetSoftwareRendering(state.range(0) == 0);
  Image<float> grey;
  Image<unsigned char> mask;
  dc.Render_(0, grey, mask, true, false, true);
  if (state.range(0) != 0 && !dc.offscreenReady) {
    state.SkipWithError("no off-screen buffer");
    return;
  }
  for (auto _ : state) {
    dc.Render_(0, grey, mask, true, false, true);
    benchmark::DoNotOptimize(grey.GetImageData());
  }
}
BENCHMARK(BM_RenderFisheye)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RenderingStageResidual(benchmark::State& state) {
  DepthCalibration dc;
  Scene(dc, state.range(0), state.range(1));
  Image<float> depth;
  Image<unsigned char> mask;
  // Unlike the other benchmarks, this render passes true as its fifth flag, and the result is
  // saved over the depth file Scene named before the residual loop runs.
  dc.Render_(0, depth, mask, true, true, true);
  ImageIO::Save("/tmp/kov-bench-depth.kov", depth);
  Matrix<double> N;
  Vector<double> y;
  double sum = 0, variance = 0;
  for (auto _ : state) {
    // N, y, sum and variance are reused across iterations; only sum is kept alive against
    // optimisation.
    dc.ComputeNormalEquationSystemRendering_(0, N, y, sum, variance, true);
    benchmark::DoNotOptimize(sum);
  }
  std::remove("/tmp/kov-bench-depth.kov");
}
BENCHMARK(BM_RenderingStageResidual)
    ->Args({640, 480})
    ->Args({176, 144})
    ->Unit(benchmark::kMillisecond);

/// Swallows the line-search lines of the iterations.
struct NullBuffer : std::streambuf {
  // Returning c rather than EOF reports success, so std::cout never enters a failed state while
  // its output is thrown away.
  int overflow(int c) override { return c; }
};

void BM_Stage0ToConvergence(benchmark::State& state) {
  NullBuffer null;
  // The previous buffer is kept so std::cout can be restored after the loop.
  std::streambuf* console = std::cout.rdbuf(&null);
  for (auto _ : state) {
    // Building the estimator and its corner scene is paused out of the timing, so every iteration
    // starts from the same scene, with both intrinsics entries overwritten to 700.
    state.PauseTiming();
    DepthCalibration dc;
    test::CornerScene(dc, 20, 0.2, 7);
    dc.intrinsics[0][0] = dc.intrinsics[0][1] = 700.0;
    state.ResumeTiming();
    // The loop runs stage-reprojection iterations, each writing back its improvement, until that
    // value drops below reprojectionThreshold or an iteration returns a negative value.
    double improvement = 1e5;
    while (improvement >= DepthCalibration::reprojectionThreshold)
      if (dc.EstimationIteration_(DepthCalibration::STAGE_REPROJECTION, improvement) < 0) break;
  }
  std::cout.rdbuf(console);
}
BENCHMARK(BM_Stage0ToConvergence)->Unit(benchmark::kMillisecond);

void BM_OpenCVCalibrateCamera(benchmark::State& state) {
  DepthCalibration dc;
  test::CornerScene(dc, 20, 0.2, 7);
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  // For each image, object points lie on the z = 0 plane at kSquare spacing, in row-major order j
  // * kAcross + k, matching the order used to index imageCorners.
  for (unsigned i = 0; i < dc.GetImageCount(); ++i) {
    object.emplace_back();
    image.emplace_back();
    for (int j = 0; j < test::kDown; ++j)
      for (int k = 0; k < test::kAcross; ++k) {
        object.back().emplace_back(k * test::kSquare, j * test::kSquare, 0.0f);
        const HomgPoint2D& c = dc.imageCorners[i][j * test::kAcross + k];
        image.back().emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]));
      }
  }
  for (auto _ : state) {
    cv::Mat K, distortion;
    std::vector<cv::Mat> rvecs, tvecs;
    // CALIB_FIX_K3 and CALIB_ZERO_TANGENT_DIST leave only k1 and k2 to estimate; K and distortion
    // are fresh each iteration.
    benchmark::DoNotOptimize(cv::calibrateCamera(object, image, cv::Size(640, 480), K, distortion,
                                                 rvecs, tvecs,
                                                 cv::CALIB_FIX_K3 | cv::CALIB_ZERO_TANGENT_DIST));
  }
}
BENCHMARK(BM_OpenCVCalibrateCamera)->Unit(benchmark::kMillisecond);

}  // namespace
