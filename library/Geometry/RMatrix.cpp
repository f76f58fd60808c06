/*
 * Replaces the matrix with the nearest rotation via SVD, negated when its determinant is negative.
 */
#include "Geometry/RMatrix.h"

#include "Base/Math/SVD.h"

namespace TARV {

int RMatrix::Orthonormalize() {
  const SVD svd(Matrix<double>(*this), 1e-8, true);
  const Matrix<double> UVt = svd.GetU() * svd.GetVT();
  for (int k = 0; k < 9; ++k) begin()[k] = UVt.begin()[k];
  if (GetDeterminant() < 0.0) *this *= -1.0;
  return 0;
}

}  // namespace TARV
