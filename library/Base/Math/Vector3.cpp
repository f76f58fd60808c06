/*
 * Out-of-line parts of Vector3: the checked conversion from a general vector, the outer product
 * into a 3x3 matrix, and the two print forms, chosen by whether the stream shares cout's or cerr's
 * buffer.
 */
#include "Base/Math/Vector3.h"

#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector.h"

namespace TARV {

Vector3::Vector3(const Vector<double>& v) {
  // A longer vector is accepted and only its first three elements are taken.
  if (v.size() < 3) {
    KOV_ERR("vector of " << v.size() << " elements where 3 are needed");
    KOV_ABORT;
  }
  for (int i = 0; i < 3; ++i) data_[i] = v[i];
}

void Vector3::OuterProduct(const Vector3& b, Matrix3x3<double>& result) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) result[i][j] = data_[i] * b[j];
}

std::ostream& operator<<(std::ostream& os, const Vector3& v) {
  if (os.rdbuf() == std::cout.rdbuf() || os.rdbuf() == std::cerr.rdbuf()) {
    os << "[ ";
    for (double e : v) {
      os.precision(10);
      os << e << " ";
    }
    return os << "] ";
  }
  // The file form ends every line with CR LF and, unlike the console form, has no closing bracket.
  os << 3 << "\r\n";
  for (double e : v) {
    os.precision(53);
    os << e << " \r\n";
  }
  return os;
}

}  // namespace TARV
