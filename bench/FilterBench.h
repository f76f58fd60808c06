#pragma once
// Shared scaffolding of the filter benchmarks: random 1920 x 1080 images, our filter in a
// chosen vector build, OpenCV's with a chosen thread count.
//
// Ours/<unit>: 2 runs the widest vector build of this processor, 1 forces the AVX2 build.
// OpenCV/<threads>: 1 is one thread as ours, -1 OpenCV's default thread pool.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstring>

#include "Base/Image/Image.h"
#include "Base/Image/ImageConvertVector.h"

namespace filterbench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

template <class T>
cv::Mat RandomMat() {
  cv::Mat m(kHeight, kWidth, cv::DataType<T>::type);
  cv::randu(m, 0, 256);
  return m;
}

template <class T>
TARV::Image<T> ImageOf(const cv::Mat& m) {
  TARV::Image<T> image(kWidth, kHeight, static_cast<unsigned>(m.channels()));
  std::memcpy(image.GetImageData(), m.data, m.total() * m.elemSize());
  return image;
}

/// Runs filter(source, destination) on a random image in the vector unit state.range(0).
template <class T, class F>
void Ours(benchmark::State& state, F filter, const cv::Mat& input = RandomMat<T>()) {
  using TARV::ImageConvertDetail::VectorUnit;
  TARV::ImageConvertDetail::LimitVectorUnit(static_cast<VectorUnit>(state.range(0)));
  const TARV::Image<T> source = ImageOf<T>(input);
  TARV::Image<T> destination;
  for (auto _ : state) {
    filter(source, destination);
    benchmark::DoNotOptimize(destination.GetImageData());
  }
  TARV::ImageConvertDetail::LimitVectorUnit(VectorUnit::Avx512);
}

/// Runs filter(source, destination) on a random matrix with state.range(0) OpenCV threads.
template <class T, class F>
void OpenCV(benchmark::State& state, F filter, const cv::Mat& source = RandomMat<T>()) {
  const int previous = cv::getNumThreads();
  cv::setNumThreads(static_cast<int>(state.range(0)));
  cv::Mat destination;
  for (auto _ : state) {
    filter(source, destination);
    benchmark::DoNotOptimize(destination.data);
  }
  cv::setNumThreads(previous);
}

}  // namespace filterbench

/// Our filter in the widest and the AVX2 build beside OpenCV on one and on all threads.
#define KOV_BENCH_PAIR(name, ours, theirs, ...)                                              \
  BENCHMARK_CAPTURE(ours, name, __VA_ARGS__)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(theirs, name, __VA_ARGS__)->Arg(1)->Arg(-1)->Unit(benchmark::kMicrosecond)
