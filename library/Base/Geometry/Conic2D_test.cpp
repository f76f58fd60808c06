#include "Base/Geometry/Conic2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat3;
using testing_helpers::Near3x3;

Conic2D Diag(double a, double b, double c) {
  return Conic2D(Mat3(a, 0, 0, 0, b, 0, 0, 0, c));
}

double OnConic(const Conic2D& C, double x, double y) {
  const double v[3] = {x, y, 1};
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += v[i] * C[i][j] * v[j];
  return s;
}

// The ellipse with centre (cx, cy), semi-axes p along the direction `theta` and q across it:
// Tᵀ diag(1/p², 1/q², −1) T with T the motion into its own frame.
Conic2D Ellipse(double cx, double cy, double p, double q, double theta) {
  const double c = std::cos(theta), s = std::sin(theta);
  const Matrix3x3<double> T = Mat3(c, s, -(c * cx + s * cy), -s, c, s * cx - c * cy, 0, 0, 1);
  const Matrix3x3<double> D = Mat3(1 / (p * p), 0, 0, 0, 1 / (q * q), 0, 0, 0, -1);
  return Conic2D(T.Transpose() * D * T);
}

TEST(Conic2DTest, Types) {
  const struct {
    Conic2D conic;
    ConicType type;
    int signature;
  } cases[] = {
      {Diag(1, 1, -1), CONIC_ELLIPSE, 1},
      {Diag(1, 4, -4), CONIC_ELLIPSE, 1},
      {Ellipse(3, 2, 5, 2, 0.7), CONIC_ELLIPSE, 1},
      // Far from the origin the normalised determinant falls below the degeneracy threshold.
      {Ellipse(300, 200, 50, 20, 0.7), CONIC_DOUBLE_LINE, 1},
      {Conic2D(Mat3(0, 0, 0.5, 0, 1, 0, 0.5, 0, 0)), CONIC_PARABOLA, 1},  // x = y²
      {Diag(1, -1, -1), CONIC_HYPERBOLA, 1},
      {Diag(1, 0, 0), CONIC_DOUBLE_LINE, 1},
      {Diag(1, -1, 0), CONIC_LINE_PAIR, 0},
      {Diag(1, 1, 0), CONIC_POINT, 2},
      {Diag(1, 1, 1), CONIC_IMAGINARY, 3},
      {Diag(-2, -1, -3), CONIC_IMAGINARY, 3},
      {Diag(0, 0, 0), CONIC_ZERO, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.conic.GetType(), c.type) << c.conic;
    EXPECT_EQ(c.conic.GetSignature(), c.signature) << c.conic;
  }
  EXPECT_DOUBLE_EQ(Diag(1, 2, -2).GetNorm(), 3.0);
  EXPECT_FALSE(Diag(1e-10, 1e-10, 1e-10).IsNonDegenerate());
  EXPECT_TRUE(Diag(1e-5, 1e-5, -1e-5).IsNonDegenerate());  // scale does not matter
}

TEST(Conic2DTest, EllipseParametersOfAxisAlignedEllipses) {
  const struct {
    Conic2D conic;
    double angle, first, second;
  } cases[] = {
      {Diag(1, 1, -1), 0, 1, 1}, {Diag(1, 4, -4), -M_PI / 2, 1, 2}, {Diag(2, 2, -8), 0, 2, 2}};
  for (const auto& c : cases) {
    HomgPoint2D centre(9, 9, 9);
    double angle = 9, a1 = 0, a2 = 0;
    ASSERT_TRUE(c.conic.GetEllipseParameters(centre, angle, a1, a2)) << c.conic;
    EXPECT_TRUE(testing_helpers::NearVec(centre, {0, 0, 1}, 1e-15));
    EXPECT_NEAR(angle, c.angle, 1e-15);
    EXPECT_NEAR(a1, c.first, 1e-15);
    EXPECT_NEAR(a2, c.second, 1e-15);
  }
}

// OpenCV's ellipse fit of points sampled from the ellipse is the oracle of centre and axes; the
// angle is checked by the axis end points lying on the conic.
TEST(Conic2DTest, EllipseParametersMatchOpenCVsFit) {
  const struct {
    double cx, cy, p, q, theta;
  } cases[] = {{320, 240, 120, 45, 0.3}, {-5, 12, 3, 2.5, -1.2}, {100, 50, 10, 60, 2.0}};
  for (const auto& c : cases) {
    const Conic2D C = Ellipse(c.cx, c.cy, c.p, c.q, c.theta);
    std::vector<cv::Point2f> points;
    for (int k = 0; k < 36; ++k) {
      const double t = k * M_PI / 18, ct = std::cos(c.theta), st = std::sin(c.theta);
      const double u = c.p * std::cos(t), v = c.q * std::sin(t);
      points.emplace_back(c.cx + ct * u - st * v, c.cy + st * u + ct * v);
    }
    const cv::RotatedRect fit = cv::fitEllipse(points);
    HomgPoint2D centre;
    double angle, a1, a2;
    ASSERT_TRUE(C.GetEllipseParameters(centre, angle, a1, a2));
    const double tol = 1e-4 * std::max(c.p, c.q);
    EXPECT_NEAR(centre[0], fit.center.x, tol);
    EXPECT_NEAR(centre[1], fit.center.y, tol);
    EXPECT_NEAR(2 * a1, std::min(fit.size.width, fit.size.height), 2 * tol);
    EXPECT_NEAR(2 * a2, std::max(fit.size.width, fit.size.height), 2 * tol);
    EXPECT_LE(a1, a2);
    // The first axis runs at −angle, the second across it.
    const double ca = std::cos(-angle), sa = std::sin(-angle);
    EXPECT_NEAR(OnConic(C, centre[0] + a1 * ca, centre[1] + a1 * sa), 0, 1e-9);
    EXPECT_NEAR(OnConic(C, centre[0] - a2 * sa, centre[1] + a2 * ca), 0, 1e-9);
  }
}

TEST(Conic2DTest, NoEllipseParametersForOtherConics) {
  for (const Conic2D& C : {Diag(-1, -1, 1), Diag(1, -1, -1), Diag(1, 1, 1), Diag(1, 1, 0),
                           Diag(0, 0, 0), Conic2D(Mat3(0, 0, 0.5, 0, 1, 0, 0.5, 0, 0))}) {
    HomgPoint2D centre;
    double angle, a1, a2;
    EXPECT_FALSE(C.GetEllipseParameters(centre, angle, a1, a2)) << C;
  }
}

TEST(Conic2DTest, Dual) {
  EXPECT_TRUE(Near3x3(Diag(1, 1, -1).GetDual(), Diag(-1, -1, 1), 0));
  EXPECT_TRUE(Near3x3(Diag(1, 1, -1).GetDual(true), Diag(1, 1, -1), 1e-15));
  // The adjugate of a regular conic is its inverse times the determinant, on either route up
  // to that scale.
  const Conic2D C = Ellipse(30, -20, 7, 3, 0.4);
  Matrix3x3<double> inverse;
  ASSERT_EQ(C.GetInverse(inverse), 0);
  const double det = C.GetDeterminant();
  EXPECT_TRUE(Near3x3(C.GetDual(), inverse * det, 1e-9 * std::fabs(det) * 1e3));
  EXPECT_TRUE(Near3x3(C.GetDual(true), inverse, 1e-6));
  // Degenerate: the SVD route with or without the flag; only the null direction remains.
  for (bool force : {false, true}) {
    const Conic2D D = Diag(1, 1, 0).GetDual(force);
    EXPECT_NEAR(std::fabs(D[2][2]), 1.0, 1e-15);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(D.begin()[k], 0.0);
  }
  // A double line has a two-dimensional null space: a normalised dual within it.
  const Conic2D L = Diag(0, 3, 0).GetDual();
  EXPECT_NEAR(L.GetNorm(), 1.0, 1e-15);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(L[1][i], 0.0, 1e-15);
    EXPECT_NEAR(L[i][1], 0.0, 1e-15);
  }
  EXPECT_TRUE(Near3x3(Diag(0, 0, 0).GetDual(true), Diag(0, 0, 0), 0));
}

}  // namespace
}  // namespace TARV
