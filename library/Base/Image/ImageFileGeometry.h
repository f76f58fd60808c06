#pragma once
// Checks of image sizes that come from outside (file headers, comments, other libraries).
//
// A reader must never let a header decide how much memory it takes or how far it reads: width,
// height and channel count are multiplied in 64 bits with an overflow check, and the product is
// bounded by the largest image the native header can describe (its row step and pixel count are
// 32-bit signed). Where the stream can tell how many bytes it still holds, a reader also refuses
// a size before allocating when the pixels cannot be there, so a few bytes of crafted header
// never cost gigabytes of memory.

#include <cstdint>
#include <istream>

namespace TARV {

class ImageFileGeometry {
 public:
  ImageFileGeometry() = delete;

  /// The largest pixel buffer, in bytes, that a reader builds from sizes read from a file.
  static constexpr std::uint64_t kMaxBytes = 0x7fffffff;

  /// width x height x channels x bytesPerValue into `bytes`; false when the product overflows
  /// or exceeds kMaxBytes. Zero factors give 0 bytes and true.
  static bool PixelBytes(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                         std::uint64_t bytesPerValue, std::uint64_t& bytes);

  /// The bytes between the read position and the end of the stream (0 once the end was hit);
  /// false when the stream has failed or cannot seek. The read position is unchanged.
  static bool RemainingBytes(std::istream& is, std::uint64_t& remaining);

  /// False when the stream can tell that fewer than `bytes` remain; true when they remain or
  /// the stream cannot tell (the read itself then finds the end).
  static bool MayHold(std::istream& is, std::uint64_t bytes);
};

}  // namespace TARV
