// Smoothing, box mean and separable convolution of 1920 x 1080 images beside OpenCV.
//
// Our results follow our own arithmetic, not OpenCV's, so the pairs compare time only.
// Ours/<unit>: 2 runs the widest vector build of this processor, 1 forces the AVX2 build (the
// ratio has to hold on machines without AVX-512). OpenCV/<threads>: 1 is one thread as ours,
// -1 OpenCV's default thread pool.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Filter/Gauss.h"
#include "Filter/Mean.h"
#include "FilterBench.h"

namespace {

using TARV::Image;
using namespace filterbench;

template <class T>
void Gauss_Ours(benchmark::State& state, double sigma) {
  TARV::Gauss<T, T> gauss;
  gauss.Sigma_ = sigma;
  Ours<T>(state, [&](const Image<T>& s, Image<T>& d) { gauss.Filter(s, d); });
}
template <class T>
void Gauss_OpenCV(benchmark::State& state, double sigma) {
  OpenCV<T>(state,
            [&](const cv::Mat& s, cv::Mat& d) { cv::GaussianBlur(s, d, cv::Size(), sigma); });
}

void Mean_Ours(benchmark::State& state, int size) {
  TARV::Mean<unsigned char, unsigned char> mean;
  mean.Size_ = size;
  Ours<unsigned char>(
      state, [&](const Image<unsigned char>& s, Image<unsigned char>& d) { mean.Filter(s, d); });
}
void Mean_OpenCV(benchmark::State& state, int size) {
  OpenCV<unsigned char>(
      state, [&](const cv::Mat& s, cv::Mat& d) { cv::blur(s, d, cv::Size(size, size)); });
}

const float kTaps[7] = {0.004433f, 0.054006f, 0.242036f, 0.399050f,
                        0.242036f, 0.054006f, 0.004433f};

void SepFloat_Ours(benchmark::State& state, int) {
  TARV::Convolution<float, float> conv;
  TARV::Vector<float> taps(7);
  for (int i = 0; i < 7; ++i) taps[i] = kTaps[i];
  conv.Kernel_.SetSeparable(taps, taps, true);
  Ours<float>(state, [&](const Image<float>& s, Image<float>& d) { conv.Filter(s, d); });
}
void SepFloat_OpenCV(benchmark::State& state, int) {
  const cv::Mat k(7, 1, CV_32F, const_cast<float*>(kTaps));
  OpenCV<float>(state, [&](const cv::Mat& s, cv::Mat& d) { cv::sepFilter2D(s, d, CV_32F, k, k); });
}

void GaussU8_Ours(benchmark::State& state, double sigma) {
  Gauss_Ours<unsigned char>(state, sigma);
}
void GaussU8_OpenCV(benchmark::State& state, double sigma) {
  Gauss_OpenCV<unsigned char>(state, sigma);
}
void GaussF32_Ours(benchmark::State& state, double sigma) {
  Gauss_Ours<float>(state, sigma);
}
void GaussF32_OpenCV(benchmark::State& state, double sigma) {
  Gauss_OpenCV<float>(state, sigma);
}

}  // namespace

KOV_BENCH_PAIR(sigma1, GaussU8_Ours, GaussU8_OpenCV, 1.0);
KOV_BENCH_PAIR(sigma2, GaussU8_Ours, GaussU8_OpenCV, 2.0);
KOV_BENCH_PAIR(sigma3, GaussU8_Ours, GaussU8_OpenCV, 3.0);
KOV_BENCH_PAIR(sigma1, GaussF32_Ours, GaussF32_OpenCV, 1.0);
KOV_BENCH_PAIR(sigma2, GaussF32_Ours, GaussF32_OpenCV, 2.0);
KOV_BENCH_PAIR(sigma3, GaussF32_Ours, GaussF32_OpenCV, 3.0);
KOV_BENCH_PAIR(size2, Mean_Ours, Mean_OpenCV, 2);
KOV_BENCH_PAIR(size3, Mean_Ours, Mean_OpenCV, 3);
KOV_BENCH_PAIR(taps7, SepFloat_Ours, SepFloat_OpenCV, 7);
