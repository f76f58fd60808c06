// Value-type conversion and scale-and-shift of a 1920x1080 grey image, each beside the same
// operation in OpenCV (cv::Mat::convertTo) on the same data. Destinations are allocated once
// and reused, as both libraries do for repeated conversions of equal size.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertVector.h"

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

template <class From>
void ConvertST(benchmark::State& state, TARV::ImageBase::StorageType to) {
  const TARV::Image<From> source = Pattern<From>();
  TARV::ImageBase destination;
  for (auto _ : state) {
    TARV::ImageConvert::ConvertST(source, destination, to);
    benchmark::DoNotOptimize(destination.GetImageData());
  }
  SetBytes(state, 5);
}

template <class From>
void OpenCVConvert(benchmark::State& state, int fromType, int toDepth) {
  TARV::Image<From> source = Pattern<From>();
  const cv::Mat from = AsMat(source, fromType);
  cv::Mat to;
  for (auto _ : state) {
    from.convertTo(to, toDepth);
    benchmark::DoNotOptimize(to.data);
  }
  SetBytes(state, 5);
}

// In place on both sides. A scale just above 1 keeps the values (almost) where they are over
// many runs while making OpenCV do the arithmetic (it copies for scale 1 and shift 0).
template <class T>
void ScaleShift(benchmark::State& state) {
  // Argument: 2 the widest vector unit, 1 the AVX2 build.
  TARV::ImageConvertDetail::LimitVectorUnit(
      static_cast<TARV::ImageConvertDetail::VectorUnit>(state.range(0)));
  TARV::Image<T> image = Pattern<T>();
  double scale = 1.0000001, shift = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale);
    image.ScaleShift(scale, shift);
    benchmark::DoNotOptimize(image.GetImageData());
  }
  SetBytes(state, 2 * sizeof(T));
}

template <class T>
void OpenCVScaleShift(benchmark::State& state, int type) {
  TARV::Image<T> image = Pattern<T>();
  cv::Mat m = AsMat(image, type);
  double scale = 1.0000001, shift = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scale);
    m.convertTo(m, CV_MAT_DEPTH(type), scale, shift * scale);
    benchmark::DoNotOptimize(m.data);
  }
  SetBytes(state, 2 * sizeof(T));
  TARV::ImageConvertDetail::LimitVectorUnit(TARV::ImageConvertDetail::VectorUnit::Avx512);
}

void BM_ConvertST_UCharToFloat(benchmark::State& state) {
  ConvertST<unsigned char>(state, TARV::ImageBase::ST_float);
}
void BM_OpenCV_UCharToFloat(benchmark::State& state) {
  OpenCVConvert<unsigned char>(state, CV_8UC1, CV_32F);
}
void BM_ConvertST_FloatToUChar(benchmark::State& state) {
  ConvertST<float>(state, TARV::ImageBase::ST_unsignedchar);
}
void BM_OpenCV_FloatToUChar(benchmark::State& state) {
  OpenCVConvert<float>(state, CV_32FC1, CV_8U);
}
void BM_ScaleShift_Float(benchmark::State& state) {
  ScaleShift<float>(state);
}
void BM_OpenCV_ScaleShift_Float(benchmark::State& state) {
  OpenCVScaleShift<float>(state, CV_32FC1);
}
void BM_ScaleShift_UChar(benchmark::State& state) {
  ScaleShift<unsigned char>(state);
}
void BM_OpenCV_ScaleShift_UChar(benchmark::State& state) {
  OpenCVScaleShift<unsigned char>(state, CV_8UC1);
}

}  // namespace

BENCHMARK(BM_ConvertST_UCharToFloat);
BENCHMARK(BM_OpenCV_UCharToFloat);
BENCHMARK(BM_ConvertST_FloatToUChar);
BENCHMARK(BM_OpenCV_FloatToUChar);
BENCHMARK(BM_ScaleShift_Float)->Arg(2)->Arg(1);
BENCHMARK(BM_OpenCV_ScaleShift_Float);
BENCHMARK(BM_ScaleShift_UChar)->Arg(2)->Arg(1);
BENCHMARK(BM_OpenCV_ScaleShift_UChar);
