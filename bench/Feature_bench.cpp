// Halving, Gaussian gradients and the structure tensor with the KLT cornerness of 1920 x 1080
// images beside their OpenCV counterparts; see FilterBench.h for the arguments.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FeatureDetector/CornerDetectorKLT.h"
#include "Filter/GradientGauss.h"
#include "Filter/Rescale.h"
#include "FilterBench.h"

namespace {

using TARV::Image;
using namespace filterbench;

// The unused int only receives the capture argument of KOV_BENCH_PAIR; the Rescale object is built
// once, outside the timing.
void Halve_Ours(benchmark::State& state, int) {
  TARV::Rescale<unsigned char, unsigned char> rescale;
  Ours<unsigned char>(state, [&](const Image<unsigned char>& s, Image<unsigned char>& d) {
    rescale.DownsampleBy2(s, d);
  });
}
void Halve_PyrDown(benchmark::State& state, int) {
  OpenCV<unsigned char>(state, [](const cv::Mat& s, cv::Mat& d) { cv::pyrDown(s, d); });
}
void Halve_ResizeArea(benchmark::State& state, int) {
  OpenCV<unsigned char>(state, [](const cv::Mat& s, cv::Mat& d) {
    // Integer halving gives 960 x 540 for the 1920 x 1080 input.
    cv::resize(s, d, cv::Size(s.cols / 2, s.rows / 2), 0, 0, cv::INTER_AREA);
  });
}

void Gradient_Ours(benchmark::State& state, int) {
  TARV::GradientGauss<float, float> gradient;
  // gy lives outside the lambda because Ours hands over only one destination, so the second output
  // is also allocated once.
  Image<float> gy;
  Ours<float>(state, [&](const Image<float>& s, Image<float>& gx) { gradient.Filter(s, gx, gy); });
}
void Gradient_OpenCV(benchmark::State& state, int) {
  // Blur then two Sobel passes mirror the Gaussian gradient; smoothed and gy are captured so they
  // are reused across runs.
  cv::Mat smoothed, gy;
  OpenCV<float>(state, [&](const cv::Mat& s, cv::Mat& gx) {
    cv::GaussianBlur(s, smoothed, cv::Size(7, 7), 1.0);
    cv::Sobel(smoothed, gx, CV_32F, 1, 0);
    cv::Sobel(smoothed, gy, CV_32F, 0, 1);
  });
}

// The tensor sums and the cornerness, without the candidate list (threshold out of reach).
class Cornerness : public TARV::CornerDetectorKLT<float, float> {
 public:
  Cornerness() { Threshold_ = 1e30; }
  void Run(const Image<float>& image, Image<float>& out) {
    // The tensor sums are written into the inherited Gxx_, Gxy_ and Gyy_ before _ComputeCornerness
    // fills out.
    Tensor_.ComputeFromImage(image, Gxx_, Gxy_, Gyy_);
    // out is reinitialised only on a width mismatch, so from the second iteration on it is reused.
    if (out.GetWidth() != image.GetWidth()) out.Init(image.GetWidth(), image.GetHeight(), 1);
    _ComputeCornerness(out);
  }
};

void Tensor_Ours(benchmark::State& state, int) {
  Cornerness klt;
  Ours<float>(state, [&](const Image<float>& s, Image<float>& d) { klt.Run(s, d); });
}
void Tensor_MinEigenVal(benchmark::State& state, int) {
  // Block size 7 matches the window7 label; 3 is the Sobel aperture.
  OpenCV<float>(state, [](const cv::Mat& s, cv::Mat& d) { cv::cornerMinEigenVal(s, d, 7, 3); });
}

}  // namespace

KOV_BENCH_PAIR(grey, Halve_Ours, Halve_PyrDown, 0);
// This is registered on its own because KOV_BENCH_PAIR takes a single OpenCV counterpart; it uses
// the same thread arguments, 1 and -1.
BENCHMARK_CAPTURE(Halve_ResizeArea, grey, 0)->Arg(1)->Arg(-1)->Unit(benchmark::kMicrosecond);
KOV_BENCH_PAIR(sigma1, Gradient_Ours, Gradient_OpenCV, 0);
KOV_BENCH_PAIR(window7, Tensor_Ours, Tensor_MinEigenVal, 0);
