#pragma once
// Scaffolding shared by the camera model benchmarks: one camera pose in both our form and
// OpenCV's, and the timing loop over a fixed batch of points.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <vector>

#include "Base/Math/Vector3.h"
#include "Geometry/RMatrix.h"

namespace camerabench {

constexpr int kPoints = 100000;

// Camera-to-world rotation R and centre c, and OpenCV's world-to-camera rvec and tvec of the
// same pose (x_cam = R^T (X - c)).
struct Pose {
  TARV::RMatrix R;
  TARV::Vector3 c = TARV::Vector3(1, -2, 0.5);
  cv::Mat rvec, tvec;

  Pose() {
    R.SetFromEulerAnglesXYZ(0.3, -0.2, 0.1);
    cv::Mat Rcv(3, 3, CV_64F);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Rcv.at<double>(i, j) = R[j][i];
    cv::Rodrigues(Rcv, rvec);
    const TARV::Vector3 t = R.Transpose() * c;
    tvec = (cv::Mat_<double>(3, 1) << -t[0], -t[1], -t[2]);
  }
};

// Times `fill(out)` over the batch; `out` is allocated once, outside the timing.
template <class Out, class Fill>
void TimeBatch(benchmark::State& state, Fill fill) {
  std::vector<Out> out(kPoints);
  for (auto _ : state) {
    fill(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace camerabench
