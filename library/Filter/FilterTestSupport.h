#pragma once
// Images and oracles shared by the filter tests.

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Base/Image/Image.h"
#include "Base/Image/ImageConvertVector.h"

namespace TARV {
namespace filtertest {

/// Random values 0..255 (float images: with fractions).
template <class T>
Image<T> RandomImage(unsigned width, unsigned height, unsigned channels = 1,
                     bool interleaved = true, unsigned seed = 7) {
  Image<T> image(width, height, channels, interleaved);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  T* d = image.GetImageData();
  for (std::size_t i = 0; i < image.GetPixelCount() * channels; ++i)
    d[i] = static_cast<T>(value(rng));
  return image;
}

template <class T>
Image<T> ConstantImage(unsigned width, unsigned height, T value, unsigned channels = 1) {
  Image<T> image(width, height, channels);
  image.FillROIWithValue(value);
  return image;
}

/// Value of channel c at (x, y), both data orders.
template <class T>
T At(const Image<T>& image, unsigned x, unsigned y, unsigned c = 0) {
  const unsigned ch = image.GetChannelCount();
  if (image.IsInterleaved()) return image.GetImageDataArray()[y][x * ch + c];
  return image.GetImageDataArray()[c * image.GetHeight() + y][x];
}

template <class T>
std::vector<T> Values(const Image<T>& image) {
  const T* d = image.GetImageData();
  return std::vector<T>(d, d + image.GetPixelCount() * image.GetChannelCount());
}

struct Corners {
  unsigned ulx, uly, lrx, lry;
  bool operator==(const Corners& o) const {
    return ulx == o.ulx && uly == o.uly && lrx == o.lrx && lry == o.lry;
  }
};
inline std::ostream& operator<<(std::ostream& os, const Corners& c) {
  return os << "(" << c.ulx << ", " << c.uly << ")-(" << c.lrx << ", " << c.lry << ")";
}
inline Corners ROIOf(const ImageBase& image) {
  Corners c{};
  image.GetROICorners(c.ulx, c.uly, c.lrx, c.lry);
  return c;
}

/// The result of `run` in every vector build; each must equal the baseline build's bit for
/// bit. Returns the baseline's.
template <class R>
R SameInEveryVectorUnit(const std::function<R()>& run) {
  using ImageConvertDetail::VectorUnit;
  ImageConvertDetail::LimitVectorUnit(VectorUnit::Baseline);
  const R baseline = run();
  for (const VectorUnit unit : {VectorUnit::Avx2, VectorUnit::Avx512}) {
    ImageConvertDetail::LimitVectorUnit(unit);
    EXPECT_TRUE(run() == baseline) << "vector unit " << static_cast<int>(unit);
  }
  return baseline;
}

/// A one-channel float image as an OpenCV matrix sharing its pixels.
inline cv::Mat AsMat(Image<float>& image) {
  return cv::Mat(static_cast<int>(image.GetHeight()), static_cast<int>(image.GetWidth()), CV_32FC1,
                 image.GetImageData());
}

}  // namespace filtertest
}  // namespace TARV
