#include "Geometry/Base/IncidentTestPointPoint2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Base/Common/BaseException.h"

namespace KOV {
namespace {

using TARV::Matrix3x3;
using TARV::Vector3;

// σ² (I − v vᵀ) for a unit v: isotropic uncertainty on the sphere, none along the point.
Matrix3x3<double> TangentCov(const Vector3& v, double sigma) {
  Matrix3x3<double> c;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = sigma * sigma * ((i == j ? 1.0 : 0.0) - v[i] * v[j]);
  return c;
}

TEST(IncidentTestPointPoint2D, NormalizeSphericalPropagatesTheDivision) {
  IncidentTestPointPoint2D test;
  Vector3 unit(0.6, 0.0, 0.8);
  Matrix3x3<double> cov(TARV::MatrixIdentity);
  test.NormalizeSpherical(unit, cov);
  EXPECT_EQ(unit[0], 0.6);
  EXPECT_EQ(cov[1][1], 1.0);
  EXPECT_EQ(cov[2][2], 1.0);

  // v = (0, 0, 2): J = diag(1, 1, 0) / 2, so the identity becomes diag(1/4, 1/4, 0).
  Vector3 v(0.0, 0.0, 2.0);
  test.NormalizeSpherical(v, cov);
  EXPECT_DOUBLE_EQ(v[2], 1.0);
  const double expected[3] = {0.25, 0.25, 0.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(cov[i][j], i == j ? expected[i] : 0.0, 1e-15);
}

TEST(IncidentTestPointPoint2D, StatisticIsTheSquaredNormalisedDistance) {
  // Two points an angle e apart, each with the isotropic angular deviation σ: T ≈ e² / (2 σ²),
  // whatever the direction, the principal point (where d has no third component) included.
  IncidentTestPointPoint2D test;
  const double sigma = 1e-3, e = 2e-3;
  const Vector3 directions[] = {Vector3(0, 0, 1), Vector3(0.3, -0.2, 1), Vector3(1, 0.5, 0.1),
                                Vector3(-0.2, 1, 0.3)};
  for (Vector3 x : directions) {
    x.Normalize();
    Vector3 axis;
    x.CrossProduct(Vector3(0.1, 0.7, -0.3), axis);
    axis.Normalize();
    Vector3 y = x * std::cos(e);
    y = y + axis * std::sin(e);
    const double T = test.Test(x, TangentCov(x, sigma), y, TangentCov(y, sigma));
    EXPECT_NEAR(T, e * e / (2 * sigma * sigma), 1e-3) << x[0] << " " << x[1] << " " << x[2];
    EXPECT_NEAR(test.Test(x, TangentCov(x, sigma), x, TangentCov(x, sigma)), 0.0, 1e-20);
  }
}

TEST(IncidentTestPointPoint2D, CertainPointsThrow) {
  IncidentTestPointPoint2D test;
  const Matrix3x3<double> zero(TARV::MatrixZero);
  try {
    test.Test(Vector3(0, 0, 1), zero, Vector3(0.1, 0, 1), zero);
    FAIL() << "no exception";
  } catch (const TARV::BaseException& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to invert covariance matrix "), std::string::npos);
  }
}

}  // namespace
}  // namespace KOV
