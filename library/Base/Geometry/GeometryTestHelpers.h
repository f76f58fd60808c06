/*
 * Builds 3x3 test matrices and compares matrices and vectors element by element for gtest,
 * reporting the first element outside the tolerance with its indices and both values.
 */
#pragma once
// Helpers shared by the tests of the geometry primitives.

#include <gtest/gtest.h>

#include <cmath>

#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector3.h"
#include "Base/Math/Vector4.h"

namespace TARV {
namespace testing_helpers {

inline Matrix3x3<double> Mat3(double a00, double a01, double a02, double a10, double a11,
                              double a12, double a20, double a21, double a22) {
  Matrix3x3<double> m;
  double v[9] = {a00, a01, a02, a10, a11, a12, a20, a21, a22};
  // The nine arguments are taken row by row, a00 to a22, and written through begin() in that
  // order, so Mat3(1, 0, -1, ...) puts -1 at [0][2].
  for (int k = 0; k < 9; ++k) m.begin()[k] = v[k];
  return m;
}

/// The rotation by π about the unit axis n: 2 n nᵀ - I.
inline Matrix3x3<double> HalfTurn(double nx, double ny, double nz) {
  // The axis is scaled to unit length first, so any multiple of it gives the same matrix; for (0,
  // 0, 2) the unit axis is (0, 0, 1) and the result is diag(−1, −1, 1).
  const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
  const double n[3] = {nx / l, ny / l, nz / l};
  Matrix3x3<double> m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = 2.0 * n[i] * n[j] - (i == j ? 1.0 : 0.0);
  return m;
}

inline ::testing::AssertionResult Near3x3(const Matrix3x3<double>& a, const Matrix3x3<double>& b,
                                          double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!(std::fabs(a[i][j] - b[i][j]) <= tol))
        return ::testing::AssertionFailure()
               << "element (" << i << ", " << j << "): " << a[i][j] << " vs " << b[i][j];
  return ::testing::AssertionSuccess();
}

template <class V>
::testing::AssertionResult NearVec(const V& a, std::initializer_list<double> b, double tol) {
  int i = 0;
  // Only as many elements as b holds are checked, so a shorter list leaves the remaining elements
  // of a unchecked.
  for (double e : b) {
    if (!(std::fabs(a[i] - e) <= tol))
      return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << e;
    ++i;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_helpers
}  // namespace TARV
