/*
 * Builds image-point covariances from a 3x3 or a Euclidean 2x2 matrix and carries them through
 * homogenisation of the point with J C Jᵀ. The 3x3 constructor reports and averages away
 * asymmetry, while the Euclidean one throws on it. Homogenize rebuilds its result through the 3x3
 * constructor, so the product passes the same symmetry check.
 */
#include "Base/Geometry/HomgPoint2DCov.h"

#include <cfloat>
#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"

namespace TARV {

HomgPoint2DCov::HomgPoint2DCov(const Matrix3x3<double>& m) : Matrix3x3<double>(m) {
  if (!IsSymmetric()) {
    KOV_ERR("Not a covariance matrix, forcing symmetry! " << static_cast<const Matrix3x3&>(*this));
    MakeSymmetric_();
  }
}

HomgPoint2DCov::HomgPoint2DCov(const Matrix<double>& euclidean) : Matrix3x3<double>(MatrixZero) {
  // Reading a 2x2 block out of a smaller matrix would run past its storage.
  if (euclidean.num_rows() < 2 || euclidean.num_cols() < 2)
    KOV_THROW("wrong matrix size " << euclidean.num_rows() << "x" << euclidean.num_cols());
  HomgPoint2DCov& C = *this;
  // Only the upper-left 2x2 block is read; the third row and column stay zero from the MatrixZero
  // base.
  C[0][0] = euclidean[0][0];
  C[0][1] = euclidean[0][1];
  C[1][0] = euclidean[1][0];
  C[1][1] = euclidean[1][1];
  // Unlike the 3x3 constructor, asymmetry here throws instead of being averaged.
  if (!IsSymmetric()) {
    KOV_THROW(
        "Not a covariance matrix, symmetry check failed: " << static_cast<const Matrix3x3&>(*this));
  }
}

void HomgPoint2DCov::Homogenize(HomgPoint2D& p) {
  // The coordinates are copied first because both J and the new point need the original w.
  const double x = p[0], y = p[1], w = p[2];
  if (w > -1e-12 && w < 1e-12) {
    std::cout << __FILE__ << ":" << __LINE__ << " p " << p << " at infinity, doing nothing."
              << std::endl;
    return;
  }
  // Example: p = (2, 4, 2) gives J diagonal 1/2, 1/2, 0 with third column (−0.5, −1, 0); for C =
  // diag(1, 1, 0) the result is diag(0.25, 0.25, 0).
  Matrix3x3<double> J(MatrixZero);
  J[0][0] = 1.0 / w;
  J[0][2] = -(x / w) / w;
  J[1][1] = 1.0 / w;
  J[1][2] = -(y / w) / w;
  // The product goes back through the checking constructor, so rounding asymmetry beyond the
  // tolerance is reported and averaged.
  const Matrix3x3<double> S = (J * static_cast<const Matrix3x3&>(*this)) * J.Transpose();
  *this = HomgPoint2DCov(S);
  p[0] = x / w;
  p[1] = y / w;
  p[2] = 1.0;
}

Matrix2x2<double> HomgPoint2DCov::GetEuclideanCov() const {
  if (!IsHomogenized()) {
    KOV_THROW("Euclidean cov matrices can only be returned when homogenized: "
              << static_cast<const Matrix3x3&>(*this));
  }
  const HomgPoint2DCov& C = *this;
  Matrix2x2<double> E;
  E[0][0] = C[0][0];
  E[0][1] = C[0][1];
  E[1][0] = C[1][0];
  E[1][1] = C[1][1];
  return E;
}

bool HomgPoint2DCov::IsSymmetric() const {
  const HomgPoint2DCov& C = *this;
  // Only the three off-diagonal pairs are compared; the diagonal cannot be asymmetric.
  return Equal(C[0][1], C[1][0], 1e-10) && Equal(C[0][2], C[2][0], 1e-10) &&
         Equal(C[1][2], C[2][1], 1e-10);
}

bool HomgPoint2DCov::IsHomogenized() const {
  const HomgPoint2DCov& C = *this;
  // Only the last row and column are tested; the 2x2 block may hold anything.
  return Equal(C[0][2], 0.0, DBL_EPSILON) && Equal(C[1][2], 0.0, DBL_EPSILON) &&
         Equal(C[2][0], 0.0, DBL_EPSILON) && Equal(C[2][1], 0.0, DBL_EPSILON) &&
         Equal(C[2][2], 0.0, DBL_EPSILON);
}

void HomgPoint2DCov::MakeSymmetric_() {
  HomgPoint2DCov& C = *this;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) C[i][j] = C[j][i] = (C[i][j] + C[j][i]) / 2.0;
}

}  // namespace TARV
