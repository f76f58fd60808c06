#pragma once
// Small images for the conversion tests: built from a list of values in storage order, read
// back as a list, and the text a call prints on standard output.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Image/Image.h"

namespace TARV {
namespace ConvertTesting {

template <class T>
Image<T> MakeImage(unsigned width, unsigned height, unsigned channels, ImageBase::ColorModel model,
                   const std::vector<T>& values, bool interleaved = true) {
  Image<T> image(width, height, channels, interleaved);
  image.SetColorModel(model);
  std::copy(values.begin(), values.end(), image.GetImageData());
  return image;
}

template <class T>
std::vector<T> Values(const Image<T>& image, std::size_t count) {
  return std::vector<T>(image.GetImageData(), image.GetImageData() + count);
}

template <class T>
std::vector<T> AllValues(const Image<T>& image) {
  return Values(image, image.GetPixelCount() * image.GetChannelCount());
}

/// All 2^24 colours as one 4096 x 4096 RGB image: pixel i holds R, G, B = the bytes 0, 1, 2
/// of i (EveryColourValue).
inline int EveryColourValue(std::size_t pixel, int channel) {
  return static_cast<int>((pixel >> (8 * channel)) & 0xFF);
}
inline Image<unsigned char> EveryColour(bool interleaved) {
  constexpr unsigned kSide = 4096;
  constexpr std::size_t kPixels = std::size_t{kSide} * kSide;
  Image<unsigned char> image(kSide, kSide, 3, interleaved);
  image.SetColorModel(ImageBase::CM_RGB);
  unsigned char* p = image.GetImageData();
  for (std::size_t i = 0; i < kPixels; ++i)
    for (int c = 0; c < 3; ++c)
      p[interleaved ? 3 * i + c : c * kPixels + i] =
          static_cast<unsigned char>(EveryColourValue(i, c));
  return image;
}

/// Standard output written while `call` runs.
template <class F>
std::string Printed(F&& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

}  // namespace ConvertTesting
}  // namespace TARV
