/*
 * Multiplies header sizes with overflow checks and reads pixels only after their bytes are proven
 * present. RemainingBytes measures a seekable stream by seeking to its end and back. ReadPixels
 * uses that measure to refuse short data before calling allocate. When the stream cannot be
 * measured, ReadPixels reads through BinaryStream::ReadBlock into a vector first.
 */
#include "Base/Image/ImageFileGeometry.h"

#include <cstring>
#include <vector>

#include "Base/Image/BinaryStream.h"

namespace TARV {

bool ImageFileGeometry::PixelBytes(std::uint64_t width, std::uint64_t height,
                                   std::uint64_t channels, std::uint64_t bytesPerValue,
                                   std::uint64_t& bytes) {
  std::uint64_t product = 0;
  // Each multiplication is checked on its own, and the final bound catches products that fit in 64
  // bits: 65536 x 65536 x 4 x 1 is 2^34, which is over kMaxBytes, so the result is false.
  if (__builtin_mul_overflow(width, height, &product) ||
      __builtin_mul_overflow(product, channels, &product) ||
      __builtin_mul_overflow(product, bytesPerValue, &product) || product > kMaxBytes) {
    return false;
  }
  bytes = product;
  return true;
}

bool ImageFileGeometry::RemainingBytes(std::istream& is, std::uint64_t& remaining) {
  if (is.fail()) return false;
  if (is.eof()) {
    remaining = 0;
    return true;
  }
  const std::istream::pos_type here = is.tellg();
  if (here == std::istream::pos_type(-1)) return false;
  is.seekg(0, std::ios::end);
  const std::istream::pos_type end = is.tellg();
  is.seekg(here);
  // A failed seek or tell leaves the stream failed. Clearing it and seeking back returns the
  // stream to its reading position, so the caller can still read it without a length.
  if (end == std::istream::pos_type(-1) || !is) {
    is.clear();
    is.seekg(here);
    return false;
  }
  remaining = end > here ? static_cast<std::uint64_t>(end - here) : 0;
  return true;
}

bool ImageFileGeometry::ReadPixels(std::istream& is, std::uint64_t bytes,
                                   const std::function<unsigned char*()>& allocate) {
  if (is.fail()) return false;
  std::uint64_t remaining = 0;
  if (RemainingBytes(is, remaining)) {
    if (remaining < bytes) return false;
    unsigned char* data = allocate();
    // A read of nothing would fail a stream that already met its end.
    if (bytes == 0) return true;
    is.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(bytes));
    return static_cast<std::uint64_t>(is.gcount()) == bytes;
  }
  // The length is unknown: the side buffer never grows ahead of the data actually read.
  std::vector<char> arrived;
  // allocate runs only after the whole block has arrived, so a pipe that ends early never costs
  // the caller's buffer.
  if (!BinaryStream::ReadBlock(is, bytes, arrived)) return false;
  unsigned char* data = allocate();
  if (bytes > 0) std::memcpy(data, arrived.data(), arrived.size());
  return true;
}

}  // namespace TARV
