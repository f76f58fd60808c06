#pragma once
// Checks of image sizes that come from outside (file headers, comments, other libraries).
//
// A reader must never let a header decide how much memory it takes or how far it reads: width,
// height and channel count are multiplied in 64 bits with an overflow check, and the product is
// bounded by the largest image the native header can describe (its row step and pixel count are
// 32-bit signed). The pixels themselves are read through ReadPixels, which allocates only once
// the bytes are known to be there: a few bytes of crafted header never cost gigabytes of memory
// (nor the row table of a very narrow image, whose pointers outweigh its pixels), whether the
// stream can tell its length or not.

#include <cstdint>
#include <functional>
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

  /// Reads exactly `bytes` bytes into the buffer that `allocate` returns, and calls `allocate`
  /// only when they are there. A stream that can tell its length is checked first and read in
  /// place; one that cannot (a pipe, a device) is read in bounded steps into a side buffer that
  /// grows with what arrives, and copied over at the end. False when the stream has failed or
  /// ends early; `allocate` was then not called, unless the stream promised bytes it did not
  /// deliver.
  static bool ReadPixels(std::istream& is, std::uint64_t bytes,
                         const std::function<unsigned char*()>& allocate);
};

}  // namespace TARV
