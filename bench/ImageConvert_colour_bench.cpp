// Colour conversions of a 1920 x 1080 image beside cv::cvtColor of the same pixels.
//
// Our results follow our own rounding, not OpenCV's, so the pairs compare time only. OpenCV
// runs on one thread (cv::setNumThreads(1)) as our conversions do; the *_OpenCVThreads cases
// show OpenCV with its default thread pool for reference.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertVector.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

cv::Mat RandomMat(int type) {
  cv::Mat m(kHeight, kWidth, type);
  cv::randu(m, 0, 256);
  return m;
}

TARV::Image<unsigned char> ImageOf(const cv::Mat& m, TARV::ImageBase::ColorModel model) {
  TARV::Image<unsigned char> image(kWidth, kHeight, static_cast<unsigned>(m.channels()));
  image.SetColorModel(model);
  std::memcpy(image.GetImageData(), m.data, m.total() * m.elemSize());
  return image;
}

template <int (*Convert)(const TARV::Image<unsigned char>&, TARV::Image<unsigned char>&)>
void Ours(benchmark::State& state, int matType, TARV::ImageBase::ColorModel model) {
  // Argument: 2 the widest vector unit, 1 the AVX2 build.
  TARV::ImageConvertDetail::LimitVectorUnit(
      static_cast<TARV::ImageConvertDetail::VectorUnit>(state.range(0)));
  const TARV::Image<unsigned char> source = ImageOf(RandomMat(matType), model);
  TARV::Image<unsigned char> destination;
  for (auto _ : state) {
    Convert(source, destination);
    benchmark::DoNotOptimize(destination.GetImageData());
  }
  TARV::ImageConvertDetail::LimitVectorUnit(TARV::ImageConvertDetail::VectorUnit::Avx512);
}

void OpenCV(benchmark::State& state, int matType, int code, int threads) {
  const int previous = cv::getNumThreads();
  cv::setNumThreads(threads);
  const cv::Mat source = RandomMat(matType);
  cv::Mat destination;
  for (auto _ : state) {
    cv::cvtColor(source, destination, code);
    benchmark::DoNotOptimize(destination.data);
  }
  cv::setNumThreads(previous);
}

void RGBToGrey_Ours(benchmark::State& state) {
  Ours<TARV::ImageConvert::ToGrey<unsigned char>>(state, CV_8UC3, TARV::ImageBase::CM_RGB);
}
void RGBToGrey_OpenCV(benchmark::State& state) {
  OpenCV(state, CV_8UC3, cv::COLOR_RGB2GRAY, 1);
}
void RGBToGrey_OpenCVThreads(benchmark::State& state) {
  OpenCV(state, CV_8UC3, cv::COLOR_RGB2GRAY, -1);
}

void BayerToRGB_Ours(benchmark::State& state) {
  Ours<TARV::ImageConvert::ToRGB<unsigned char>>(state, CV_8UC1, TARV::ImageBase::CM_Bayer_RGGB);
}
void BayerToRGB_OpenCV(benchmark::State& state) {
  // OpenCV names the layout by the second row's pixels: RGGB is its BayerBG.
  OpenCV(state, CV_8UC1, cv::COLOR_BayerBG2RGB, 1);
}
void BayerToRGB_OpenCVThreads(benchmark::State& state) {
  OpenCV(state, CV_8UC1, cv::COLOR_BayerBG2RGB, -1);
}

void RGBToHSV_Ours(benchmark::State& state) {
  Ours<TARV::ImageConvert::ToHSV<unsigned char>>(state, CV_8UC3, TARV::ImageBase::CM_RGB);
}
void RGBToHSV_OpenCV(benchmark::State& state) {
  OpenCV(state, CV_8UC3, cv::COLOR_RGB2HSV_FULL, 1);
}
void RGBToHSV_OpenCVThreads(benchmark::State& state) {
  OpenCV(state, CV_8UC3, cv::COLOR_RGB2HSV_FULL, -1);
}

}  // namespace

BENCHMARK(RGBToGrey_Ours)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RGBToGrey_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(RGBToGrey_OpenCVThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BayerToRGB_Ours)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BayerToRGB_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BayerToRGB_OpenCVThreads)->Unit(benchmark::kMicrosecond);
BENCHMARK(RGBToHSV_Ours)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RGBToHSV_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(RGBToHSV_OpenCVThreads)->Unit(benchmark::kMicrosecond);
