/*
 * Prints a Matrix3x3 through a temporary general Matrix, so both print forms match.
 */
#include "Base/Math/Matrix3x3.h"

#include <ostream>

namespace TARV {

std::ostream& operator<<(std::ostream& os, const Matrix3x3<double>& m) {
  Matrix<double>(m).Print(os);
  return os;
}

}  // namespace TARV
