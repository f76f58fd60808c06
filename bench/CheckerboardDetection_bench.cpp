// Automatic checkerboard detection on a 640x480 and a 1920x1080 board, beside OpenCV's finder
// and sub-pixel refinement called directly with the same settings on the same pixels: a grey
// image as it is, an RGB image (as the canvas has it) after OpenCV's own grey conversion.
// The ".../avx2" runs cap our colour conversions at AVX2. OpenCV runs on one thread on both
// sides, so that the ratio does not depend on how busy the other cores are.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertVector.h"
#include "Gui/CheckerboardDetection.h"
#include "Gui/CheckerboardTestImages.h"

namespace {

using TARV::Image;
using TARV::ImageConvertDetail::LimitVectorUnit;
using TARV::ImageConvertDetail::VectorUnit;
using TARV::testsupport::BoardView;

BoardView View(int size) {
  BoardView view;
  if (size == 1080) {
    view.width = 1920;
    view.height = 1080;
    view.across = 9;
    view.quad = {cv::Point2f(400, 150), cv::Point2f(1500, 220), cv::Point2f(1450, 950),
                 cv::Point2f(350, 900)};
  } else {
    view.quad = {cv::Point2f(150, 60), cv::Point2f(560, 120), cv::Point2f(520, 400),
                 cv::Point2f(90, 430)};
  }
  return view;
}

const bool kOneThread = [] {
  cv::setNumThreads(1);
  return true;
}();

const Image<unsigned char>& Grey(int size) {
  static const Image<unsigned char> small = TARV::testsupport::SyntheticBoard(View(480)).Render();
  static const Image<unsigned char> large = TARV::testsupport::SyntheticBoard(View(1080)).Render();
  return size == 1080 ? large : small;
}

const Image<unsigned char>& Rgb(int size) {
  static Image<unsigned char> small, large;
  Image<unsigned char>& rgb = size == 1080 ? large : small;
  if (rgb.IsEmpty()) TARV::ImageConvert::ToRGB(Grey(size), rgb);
  return rgb;
}

void Ours(benchmark::State& state, bool rgb, VectorUnit unit) {
  const int size = static_cast<int>(state.range(0));
  const BoardView view = View(size);
  const Image<unsigned char>& image = rgb ? Rgb(size) : Grey(size);
  LimitVectorUnit(unit);
  std::vector<cv::Point2f> points;
  for (auto _ : state) {
    if (TARV::DetectCheckerboardCorners(image, view.across, view.down, points, false) != 0) {
      state.SkipWithError("board not found");
      break;
    }
    benchmark::DoNotOptimize(points.data());
  }
  LimitVectorUnit(VectorUnit::Avx512);
}

void OpenCV(benchmark::State& state, bool rgb) {
  const int size = static_cast<int>(state.range(0));
  const BoardView view = View(size);
  Image<unsigned char> image = rgb ? Rgb(size) : Grey(size);
  const cv::Mat mat = TARV::testsupport::AsMat(image);
  cv::Mat grey;
  std::vector<cv::Point2f> points;
  for (auto _ : state) {
    if (rgb) {
      cv::cvtColor(mat, grey, cv::COLOR_RGB2GRAY);
    } else {
      grey = mat;
    }
    if (!cv::findChessboardCorners(grey, cv::Size(view.across, view.down), points,
                                   cv::CALIB_CB_ADAPTIVE_THRESH)) {
      state.SkipWithError("board not found");
      break;
    }
    cv::cornerSubPix(grey, points, cv::Size(5, 5), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT, 100, 0.1));
    benchmark::DoNotOptimize(points.data());
  }
}

void OpenCVGrey(benchmark::State& state) {
  OpenCV(state, false);
}
void OpenCVRgb(benchmark::State& state) {
  OpenCV(state, true);
}
void OursGrey(benchmark::State& state) {
  Ours(state, false, VectorUnit::Avx512);
}
void OursRgb(benchmark::State& state) {
  Ours(state, true, VectorUnit::Avx512);
}
void OursRgbAvx2(benchmark::State& state) {
  Ours(state, true, VectorUnit::Avx2);
}

}  // namespace

BENCHMARK(OpenCVGrey)->Arg(480)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCVRgb)->Arg(480)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(OursGrey)->Arg(480)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(OursRgb)->Arg(480)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(OursRgbAvx2)->Name("OursRgb/avx2")->Arg(480)->Arg(1080)->Unit(benchmark::kMillisecond);
