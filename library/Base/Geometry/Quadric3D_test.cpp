/*
 * Tests Quadric3D on a sphere with known entries, on a general covariance whose ellipsoid must
 * pass through the ends of its scaled eigenvectors, and on singular covariances, which must still
 * give finite entries. OnQuadric evaluates Xᵀ Q X at (x, 1): negative inside, zero on the surface.
 */
#include "Base/Geometry/Quadric3D.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Base/Geometry/GeometryTestHelpers.h"
#include "Base/Math/SVD.h"

namespace TARV {
namespace {

using testing_helpers::Mat3;

double OnQuadric(const Quadric3D& Q, const Vector3& x) {
  const double v[4] = {x[0], x[1], x[2], 1};
  double s = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) s += v[i] * Q[i][j] * v[j];
  return s;
}

TEST(Quadric3DTest, SphereOfRadiusTwo) {
  const Quadric3D Q(HomgPoint3D(1, 2, 3, 1), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 2);
  const double expected[4][4] = {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, {-1, -2, -3, 10}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(Q[i][j], expected[i][j] / 3, 1e-15) << i << j;
}

// The k-sigma ellipsoid of a covariance passes through c ± k √λ e for every eigenpair (λ, e).
TEST(Quadric3DTest, UncertaintyEllipsoidOfACovariance) {
  const Matrix3x3<double> M = Mat3(4, 1, 0.5, 1, 3, -0.2, 0.5, -0.2, 2);
  const Vector3 c(10, -5, 2);
  const double k = 3;
  const Quadric3D Q(HomgPoint3D(c[0], c[1], c[2], 1), M, k);
  EXPECT_NEAR(Q[0][0] + Q[1][1] + Q[2][2], 1.0, 1e-15);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(Q[i][j], Q[j][i], 1e-15);
  const SVD svd{Matrix<double>(M)};
  for (int n = 0; n < 3; ++n) {
    // For a symmetric positive-definite M, the columns of U are the eigenvectors and S holds the
    // eigenvalues.
    const Vector3 e(svd.GetU()[0][n], svd.GetU()[1][n], svd.GetU()[2][n]);
    const double r = k * std::sqrt(svd.GetS()[n]);
    EXPECT_NEAR(OnQuadric(Q, c + e * r), 0, 1e-12);
    EXPECT_NEAR(OnQuadric(Q, c - e * r), 0, 1e-12);
  }
  EXPECT_LT(OnQuadric(Q, c), 0);  // inside
}

TEST(Quadric3DTest, SingularCovarianceStillGivesAQuadric) {
  // Flat along z: the ellipsoid becomes a disc.
  const Quadric3D Q(HomgPoint3D(0, 0, 0, 1), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 0), 1);
  for (const double* e = Q.begin(); e != Q.end(); ++e) EXPECT_TRUE(std::isfinite(*e));
  // The floored singular value puts a 1e20 entry into the trace, which leaves every entry tiny, so
  // the value is compared relative to Q[3][3].
  EXPECT_NEAR(OnQuadric(Q, {1, 0, 0}) / Q[3][3], 0, 1e-12);
  EXPECT_LT(OnQuadric(Q, {0.5, 0, 0}), 0);
  // The disc is about 1e-10 thick (k·√1e-20), so a point 1e-9 off the plane is already outside it.
  EXPECT_GT(OnQuadric(Q, {0, 0, 1e-9}), 0);
  const Quadric3D Z(HomgPoint3D(1, 1, 1, 1), Matrix3x3<double>(MatrixZero), 1);
  for (const double* e = Z.begin(); e != Z.end(); ++e) EXPECT_TRUE(std::isfinite(*e));
}

}  // namespace
}  // namespace TARV
