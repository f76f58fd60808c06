/*
 * Builds the k-sigma ellipsoid of a point as a 4x4 quadric. It inverts k²M, falling back on an SVD
 * inverse when GetInverse reports failure. It then embeds the inverse in diag(A⁻¹, −1), moves it
 * to the centre with T, and normalises the result by the trace of the upper block.
 */
#include "Base/Geometry/Quadric3D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Math/SVD.h"

namespace TARV {

Quadric3D::Quadric3D(const HomgPoint3D& centre, const Matrix3x3<double>& M, double k) {
  const Matrix3x3<double> A = M * (k * k);
  Matrix3x3<double> inverse(MatrixZero);
  // A nonzero return from GetInverse counts as failure. The SVD path then forms V S⁻¹ Uᵀ with each
  // singular value floored at 1e-20.
  if (A.GetInverse(inverse) != 0) {
    const SVD svd(Matrix<double>(A), 1e-8, true);
    const Matrix<double> V = svd.GetV();
    const Matrix<double>& U = svd.GetU();
    const Vector<double>& S = svd.GetS();
    if (S.size() == 3 && V.num_rows() == 3 && U.num_rows() == 3)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double sum = 0.0;
          for (int n = 0; n < 3; ++n) sum += V[i][n] * U[j][n] / std::max(S[n], 1e-20);
          inverse[i][j] = sum;
        }
  }
  Matrix4x4<double> Q0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Q0[i][j] = inverse[i][j];
  Q0[3][3] = -1.0;
  Matrix4x4<double> T(MatrixIdentity);
  for (int i = 0; i < 3; ++i) T[i][3] = -centre[i];
  T[3][3] = centre[3];
  Matrix4x4<double>::operator=(T.Transpose() * Q0 * T);
  const double trace = (*this)[0][0] + (*this)[1][1] + (*this)[2][2];
  // If the trace is below DBL_EPSILON in magnitude, Q is left unscaled rather than divided by
  // almost nothing.
  if (std::fabs(trace) >= DBL_EPSILON)
    for (double* e = begin(); e != end(); ++e) *e /= trace;
}

}  // namespace TARV
