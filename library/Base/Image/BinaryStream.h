#pragma once
// Little-endian integers and size-checked byte blocks on binary streams.
//
// The native image file and its ROI and meta data blocks store every integer as 32-bit
// little-endian whatever the machine. Sizes inside such blocks come from outside, so blocks are
// read in steps: a damaged size field costs at most the memory of the bytes actually present,
// never an allocation of the size it claims.

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace TARV {
namespace BinaryStream {

inline void WriteU32(std::ostream& os, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                         static_cast<char>((value >> 16) & 0xff),
                         static_cast<char>((value >> 24) & 0xff)};
  os.write(bytes, 4);
}

inline void WriteI32(std::ostream& os, std::int32_t value) {
  WriteU32(os, static_cast<std::uint32_t>(value));
}

/// False (and the stream failed) when fewer than four bytes remain.
inline bool ReadU32(std::istream& is, std::uint32_t& value) {
  unsigned char bytes[4];
  if (!is.read(reinterpret_cast<char*>(bytes), 4)) return false;
  value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
          (static_cast<std::uint32_t>(bytes[2]) << 16) |
          (static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

inline bool ReadI32(std::istream& is, std::int32_t& value) {
  std::uint32_t bits;
  if (!ReadU32(is, bits)) return false;
  value = static_cast<std::int32_t>(bits);
  return true;
}

/// Reads exactly `size` bytes into `out`. False when the stream ends first; `out` then holds
/// what was there, and memory never grows beyond twice the bytes actually read.
bool ReadBlock(std::istream& is, std::uint64_t size, std::vector<char>& out);

}  // namespace BinaryStream
}  // namespace TARV
