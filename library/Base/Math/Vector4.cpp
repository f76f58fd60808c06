/*
 * Prints a Vector4 in one of two forms, chosen by whether the stream writes into the console's
 * buffer.
 */
#include "Base/Math/Vector4.h"

#include <iostream>

namespace TARV {

std::ostream& operator<<(std::ostream& os, const Vector4& v) {
  // Comparing buffers rather than streams also catches any stream that shares cout's or cerr's
  // buffer.
  if (os.rdbuf() == std::cout.rdbuf() || os.rdbuf() == std::cerr.rdbuf()) {
    os << "[ ";
    for (double e : v) {
      os.precision(10);
      os << e << " ";
    }
    return os << " ]";
  }
  os << 4 << "\r\n";
  for (double e : v) {
    os.precision(53);
    os << e << " \r\n";
  }
  return os;
}

}  // namespace TARV
