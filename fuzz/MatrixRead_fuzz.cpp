// Reads arbitrary bytes as the text form of a matrix (the plain projection-matrix files a rig can
// be loaded from). Any crash, sanitizer report or hang is a fault of the reader; so is a
// successful read whose matrix does not hold rows × columns elements, or a failed read that
// changed the matrix.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Base/Math/TNTMatrix.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool integer : {false, true}) {
    std::istringstream text(bytes);
    TNT::Matrix<double> m(2, 3);
    m.set(7.0);
    if (m.Read(text, integer)) {
      if (static_cast<long long>(m.num_rows()) * m.num_cols() != m.size()) __builtin_trap();
    } else if (m.num_rows() != 2 || m.num_cols() != 3 || m[1][2] != 7.0) {
      __builtin_trap();
    }
  }
  return 0;
}
