// Value-type conversion and scale-and-shift of a 1920x1080 grey image, each beside the same
// operation in OpenCV (cv::Mat::convertTo) on the same data. Destinations are allocated once
// and reused, as both libraries do for repeated conversions of equal size.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;

template <class T>
TARV::Image<T> Pattern() {
  TARV::Image<T> image(kWidth, kHeight, 1);
  T* d = image.GetImageData();
  for (std::size_t i = 0; i < image.GetPixelCount(); ++i) d[i] = static_cast<T>((i * 7) % 251);
  return image;
}

template <class T>
cv::Mat AsMat(TARV::Image<T>& image, int type) {
  return cv::Mat(static_cast<int>(kHeight), static_cast<int>(kWidth), type, image.GetImageData());
}

void SetBytes(benchmark::State& state, std::size_t bytesPerValue) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight *
                          static_cast<int64_t>(bytesPerValue));
}

void BM_ConvertST_UCharToFloat(benchmark::State& state) {
  const TARV::Image<unsigned char> source = Pattern<unsigned char>();
  TARV::ImageBase destination;
  for (auto _ : state) {
    TARV::ImageConvert::ConvertST(source, destination, TARV::ImageBase::ST_float);
    benchmark::DoNotOptimize(destination.GetImageData());
  }
  SetBytes(state, 5);
}

void BM_OpenCV_UCharToFloat(benchmark::State& state) {
  TARV::Image<unsigned char> source = Pattern<unsigned char>();
  const cv::Mat from = AsMat(source, CV_8UC1);
  cv::Mat to;
  for (auto _ : state) {
    from.convertTo(to, CV_32F);
    benchmark::DoNotOptimize(to.data);
  }
  SetBytes(state, 5);
}

void BM_ConvertST_FloatToUChar(benchmark::State& state) {
  const TARV::Image<float> source = Pattern<float>();
  TARV::ImageBase destination;
  for (auto _ : state) {
    TARV::ImageConvert::ConvertST(source, destination, TARV::ImageBase::ST_unsignedchar);
    benchmark::DoNotOptimize(destination.GetImageData());
  }
  SetBytes(state, 5);
}

void BM_OpenCV_FloatToUChar(benchmark::State& state) {
  TARV::Image<float> source = Pattern<float>();
  const cv::Mat from = AsMat(source, CV_32FC1);
  cv::Mat to;
  for (auto _ : state) {
    from.convertTo(to, CV_8U);
    benchmark::DoNotOptimize(to.data);
  }
  SetBytes(state, 5);
}

// In place on both sides. A scale just above 1 keeps the values (almost) where they are over
// many runs while making OpenCV do the arithmetic (it copies for scale 1 and shift 0).
void BM_ScaleShift_Float(benchmark::State& state) {
  TARV::Image<float> image = Pattern<float>();
  double scale = 1.0000001, shift = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale);
    image.ScaleShift(scale, shift);
    benchmark::DoNotOptimize(image.GetImageData());
  }
  SetBytes(state, 8);
}

void BM_OpenCV_ScaleShift_Float(benchmark::State& state) {
  TARV::Image<float> image = Pattern<float>();
  cv::Mat m = AsMat(image, CV_32FC1);
  double scale = 1.0000001, shift = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale);
    m.convertTo(m, CV_32F, scale, shift * scale);
    benchmark::DoNotOptimize(m.data);
  }
  SetBytes(state, 8);
}

void BM_ScaleShift_UChar(benchmark::State& state) {
  TARV::Image<unsigned char> image = Pattern<unsigned char>();
  double scale = 1.0000001, shift = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale);
    image.ScaleShift(scale, shift);
    benchmark::DoNotOptimize(image.GetImageData());
  }
  SetBytes(state, 2);
}

void BM_OpenCV_ScaleShift_UChar(benchmark::State& state) {
  TARV::Image<unsigned char> image = Pattern<unsigned char>();
  cv::Mat m = AsMat(image, CV_8UC1);
  double scale = 1.0000001, shift = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale);
    m.convertTo(m, CV_8U, scale, shift * scale);
    benchmark::DoNotOptimize(m.data);
  }
  SetBytes(state, 2);
}

}  // namespace

BENCHMARK(BM_ConvertST_UCharToFloat);
BENCHMARK(BM_OpenCV_UCharToFloat);
BENCHMARK(BM_ConvertST_FloatToUChar);
BENCHMARK(BM_OpenCV_FloatToUChar);
BENCHMARK(BM_ScaleShift_Float);
BENCHMARK(BM_OpenCV_ScaleShift_Float);
BENCHMARK(BM_ScaleShift_UChar);
BENCHMARK(BM_OpenCV_ScaleShift_UChar);
