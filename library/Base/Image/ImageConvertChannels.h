#pragma once
// Three channels of an image as pointers with one common step, so that a kernel reads and
// writes both data orders with the same loop: channel k of pixel i is ch[k][i * step].
// Interleaved images give the channel offsets inside a pixel and step = values per pixel;
// planar images give the plane starts and step 1. Reading a BGR image as R, G, B is a matter of
// passing the channel indices 2, 1, 0.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Base/Image/Image.h"

namespace TARV {
namespace ImageConvertDetail {

template <class T>
struct Channels3 {
  T* ch[3];
  std::size_t step;
};

/// Channels c0, c1, c2 of `pixels` values (pixel count) stored interleaved with
/// `valuesPerPixel` values each, or planar.
template <class T>
Channels3<T> ChannelsOf(T* data, std::size_t pixels, bool interleaved, unsigned valuesPerPixel,
                        unsigned c0, unsigned c1, unsigned c2) {
  if (interleaved) return {{data + c0, data + c1, data + c2}, valuesPerPixel};
  return {{data + c0 * pixels, data + c1 * pixels, data + c2 * pixels}, 1};
}

/// R, G, B of an RGB-like image (`bgr`: stored as B, G, R) with `valuesPerPixel` values per
/// interleaved pixel.
template <class T>
Channels3<const T> ReadRGB(const Image<T>& image, unsigned valuesPerPixel, bool bgr) {
  return ChannelsOf(image.GetImageData(), image.GetPixelCount(), image.IsInterleaved(),
                    valuesPerPixel, bgr ? 2 : 0, 1, bgr ? 0 : 2);
}

/// Whether `count` values from `out` on share memory with the `n` pixels read through `in`
/// (an in-place conversion), which the vectorised loops must not be given.
template <class T>
bool Overlaps(const Channels3<const T>& in, std::size_t n, const T* out, std::size_t count) {
  if (n == 0 || count == 0) return false;
  const auto at = [](const T* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const std::uintptr_t first = at(std::min({in.ch[0], in.ch[1], in.ch[2]}, std::less<>()));
  const std::uintptr_t last =
      at(std::max({in.ch[0], in.ch[1], in.ch[2]}, std::less<>()) + in.step * (n - 1) + 1);
  return at(out) < last && first < at(out + count);
}

}  // namespace ImageConvertDetail
}  // namespace TARV
