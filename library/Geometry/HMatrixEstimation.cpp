/*
 * Estimates a homography by the direct linear transform. Both point lists are optionally
 * normalised, and each correspondence adds two equations to A. The last right singular vector of A
 * becomes H, after which the normalisation is undone. The inputs and the result of each successful
 * call are kept in members.
 */
#include "Geometry/HMatrixEstimation.h"

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/KMatrix.h"
#include "Base/Math/Lapack.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

namespace TARV {

HMatrixEstimation::HMatrixEstimation(bool normalize) : normalize_(normalize) {}

HMatrixEstimation::~HMatrixEstimation() = default;

int HMatrixEstimation::Compute(const std::vector<HomgPoint2D>& points1,
                               const std::vector<HomgPoint2D>& points2, HMatrix& H) {
  if (points1.size() < 4) {
    KOV_ERR("at least 4 points correspondences are needed for HMatrixBase "
            << "computation");
    return -1;
  }
  // Only the first points1.size() entries of points2 are read; any extra ones are ignored.
  if (points2.size() < points1.size()) {
    KOV_ERR("the second list holds " << points2.size() << " points, the first " << points1.size());
    return -1;
  }
  points1_ = points1;
  points2_ = points2;

  Matrix3x3<double> T1, T2;
  std::vector<HomgPoint2D> normalised1, normalised2;
  if (normalize_) {
    // A set of coinciding points keeps the identity; the estimate is then as degenerate as
    // the data, so the status adds nothing.
    HMatrixBase::GetNormalization(points1, normalised1, T1);
    HMatrixBase::GetNormalization(points2, normalised2, T2);
  }
  const std::vector<HomgPoint2D>& x1 = normalize_ ? normalised1 : points1;
  const std::vector<HomgPoint2D>& x2 = normalize_ ? normalised2 : points2;

  const int n = static_cast<int>(points1.size());
  // Zero-initialised because each pair of rows writes only six of its nine entries. The entries it
  // skips are the zeros of the equations.
  Matrix<double> A(2 * n, 9, MatrixZero);
  for (int k = 0; k < n; ++k) {
    const double x = x1[k][0], y = x1[k][1], w = x1[k][2];
    const double xp = x2[k][0], yp = x2[k][1], wp = x2[k][2];
    double* r0 = A[2 * k];
    double* r1 = A[2 * k + 1];
    r0[3] = -wp * x, r0[4] = -wp * y, r0[5] = -wp * w;
    r0[6] = yp * x, r0[7] = yp * y, r0[8] = yp * w;
    r1[0] = wp * x, r1[1] = wp * y, r1[2] = wp * w;
    r1[6] = -xp * x, r1[7] = -xp * y, r1[8] = -xp * w;
  }

  Vector<double> S;
  Matrix<double> U, VT;
  // With LAPACK's descending order of singular values, row 8 of VT (the last of nine) belongs to
  // the smallest one.
  const int status = Lapack_SVD('A', 'A', A, S, U, VT);
  if (status != 0) {
    H = Matrix3x3<double>(MatrixZero);
  } else {
    for (int e = 0; e < 9; ++e) H.begin()[e] = VT[8][e];
    // Moves the estimate back from normalised coordinates, giving H = T2⁻¹ Hn T1.
    if (normalize_) H = KMatrix(T2).Invert() * H * T1;
  }
  H_ = H;
  return status;
}

}  // namespace TARV
