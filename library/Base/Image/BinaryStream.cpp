/*
 * Reads a block whose size comes from the stream in steps of 1 << 20 bytes, growing the vector
 * only as far as bytes actually arrive.
 */
#include "Base/Image/BinaryStream.h"

#include <algorithm>

namespace TARV {
namespace BinaryStream {

bool ReadBlock(std::istream& is, std::uint64_t size, std::vector<char>& out) {
  constexpr std::uint64_t kStep = 1u << 20;
  out.clear();
  if (size > out.max_size()) return false;
  while (out.size() < size) {
    const std::size_t have = out.size();
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size - have, kStep));
    out.resize(have + step);
    is.read(out.data() + have, static_cast<std::streamsize>(step));
    const std::size_t got = static_cast<std::size_t>(is.gcount());
    if (got < step) {
      // A short read trims the vector to the bytes received.
      out.resize(have + got);
      return false;
    }
  }
  return true;
}

}  // namespace BinaryStream
}  // namespace TARV
