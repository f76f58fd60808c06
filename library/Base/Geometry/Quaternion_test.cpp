#include "Base/Geometry/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>

#include "Base/Geometry/GeometryTestHelpers.h"
#include "Base/Geometry/RMatrixBase.h"

namespace TARV {
namespace {

using testing_helpers::NearVec;

// The Hamilton product written out, to check the eight-multiplication form against.
Quaternion Hamilton(const Quaternion& q, const Quaternion& p) {
  const double x1 = q[0], y1 = q[1], z1 = q[2], w1 = q[3];
  const double x2 = p[0], y2 = p[1], z2 = p[2], w2 = p[3];
  return Quaternion(w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2, w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                    w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2, w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2);
}

Quaternion AxisAngle(double ax, double ay, double az, double angle) {
  Quaternion q;
  q.SetFromAxisAngle(ax, ay, az, angle);
  return q;
}

TEST(QuaternionTest, MultMatchesHamiltonProduct) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int n = 0; n < 50; ++n) {
    const Quaternion q(u(rng), u(rng), u(rng), u(rng));
    const Quaternion p(u(rng), u(rng), u(rng), u(rng));
    Quaternion r(q);
    r.Mult(p);
    const Quaternion h = Hamilton(q, p);
    EXPECT_TRUE(NearVec(r, {h[0], h[1], h[2], h[3]}, 1e-13)) << "case " << n;
  }
}

TEST(QuaternionTest, ProductRotatesByRightFactorFirst) {
  const Quaternion p = AxisAngle(0, 0, 1, M_PI / 2);  // x -> y
  const Quaternion q = AxisAngle(0, 1, 0, M_PI / 2);  // x -> -z
  const Vector3 v(1, 0, 0);
  const Vector3 composed = (p * q).RotateVector(v);
  const Vector3 stepwise = p.RotateVector(q.RotateVector(v));
  EXPECT_TRUE(NearVec(composed, {stepwise[0], stepwise[1], stepwise[2]}, 1e-15));
  EXPECT_TRUE(NearVec(composed, {0, 0, -1}, 1e-15));  // -z is fixed by the turn about z
  const Vector3 reversed = (q * p).RotateVector(v);
  EXPECT_TRUE(NearVec(reversed, {0, 1, 0}, 1e-15));
}

TEST(QuaternionTest, UnitTimesConjugateIsIdentity) {
  const Quaternion q = AxisAngle(1, -2, 0.5, 2.2);
  EXPECT_TRUE(NearVec(q * q.GetConjugate(), {0, 0, 0, 1}, 1e-15));
  EXPECT_TRUE(NearVec(q.GetConjugate(), {-q[0], -q[1], -q[2], q[3]}, 0.0));
}

TEST(QuaternionTest, RotateVectorScalesByTheSquaredNorm) {
  const Quaternion unit = AxisAngle(0, 0, 1, M_PI / 2);
  Vector3 v(1, 2, 3);
  unit.RotateVector(v, v);  // in place
  EXPECT_TRUE(NearVec(v, {-2, 1, 3}, 1e-15));
  const Quaternion twice(2 * unit[0], 2 * unit[1], 2 * unit[2], 2 * unit[3]);
  EXPECT_TRUE(NearVec(twice.RotateVector(Vector3(1, 2, 3)), {-8, 4, 12}, 1e-14));
}

TEST(QuaternionTest, SetFromAxisAngle) {
  struct Case {
    double ax, ay, az, angle;
    Quaternion expected;
  } cases[] = {
      {0, 0, 2, M_PI / 2, {0, 0, std::sin(M_PI / 4), std::cos(M_PI / 4)}},  // axis normalised
      {3, 0, 0, M_PI, {1, 0, 0, 0}},
      {0, 0, 5e-11, 1.0, {0, 0, 0, 1}},  // axis too short: identity
      {0, 0, 0, 2.0, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Quaternion q(9, 9, 9, 9);
    q.SetFromAxisAngle(c.ax, c.ay, c.az, c.angle);
    EXPECT_TRUE(NearVec(q, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}, 1e-15))
        << c.ax << " " << c.ay << " " << c.az << " " << c.angle;
  }
}

TEST(QuaternionTest, GetAxisAngle) {
  struct Case {
    Quaternion q;
    Vector3 axis;
    double angle;
  } cases[] = {
      {{0, 0, 0, 1}, {0, 0, 1}, 0},
      {{0, 0, 0, -1}, {0, 0, 1}, 0},  // zero vector part: no axis to take
      {{0, 0, 1, 0}, {0, 0, 1}, M_PI},
      {{0, -std::sin(0.3), 0, std::cos(0.3)}, {0, -1, 0}, 0.6},
      {{0, 0, std::sin(2.0), std::cos(2.0)}, {0, 0, 1}, 4.0},  // angles up to 2π
      // A unit quaternion whose w rounds just above 1 keeps the angle of its vector part.
      {{2e-10, 0, 0, 1.0000000000000002}, {1, 0, 0}, 4e-10},
  };
  for (const Case& c : cases) {
    Vector3 axis;
    double angle = -1;
    EXPECT_EQ(c.q.GetAxisAngle(axis, angle), 0);
    EXPECT_TRUE(NearVec(axis, {c.axis[0], c.axis[1], c.axis[2]}, 1e-15)) << c.q;
    EXPECT_NEAR(angle, c.angle, 1e-14) << c.q;
  }
}

// Convergence tests compare rotation changes with bounds of about 1e-9 rad, so small angles must
// keep their relative accuracy, both from a quaternion and from a rotation matrix (built by
// OpenCV from the rotation vector).
TEST(QuaternionTest, SmallAnglesKeepTheirRelativeAccuracy) {
  const Vector3 axis(2, -1, 2);  // length 3
  for (const double angle : {3e-10, 1e-9, 1e-8, 1.5e-8, 1e-7, 1e-4, 0.5, 3.0}) {
    Vector3 a;
    double fromQuaternion = -1;
    AxisAngle(axis[0], axis[1], axis[2], angle).GetAxisAngle(a, fromQuaternion);
    EXPECT_NEAR(fromQuaternion, angle, 1e-14 * angle) << angle;

    const cv::Vec3d rvec(angle * axis[0] / 3, angle * axis[1] / 3, angle * axis[2] / 3);
    cv::Matx33d oracle;
    cv::Rodrigues(rvec, oracle);
    RMatrixBase R;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[i][j] = oracle(i, j);
    double fromMatrix = -1;
    R.GetRotationAxisAngle(a, fromMatrix);
    EXPECT_NEAR(fromMatrix, cv::norm(rvec), 1e-9 * angle) << angle;
    EXPECT_TRUE(NearVec(a, {2.0 / 3, -1.0 / 3, 2.0 / 3}, 1e-9)) << angle;
  }
}

TEST(QuaternionTest, AxisAngleRoundTrip) {
  const Quaternion q = AxisAngle(1, 2, -2, 1.25);
  Vector3 axis;
  double angle;
  q.GetAxisAngle(axis, angle);
  EXPECT_TRUE(NearVec(axis, {1.0 / 3, 2.0 / 3, -2.0 / 3}, 1e-15));
  EXPECT_NEAR(angle, 1.25, 1e-15);
}

}  // namespace
}  // namespace TARV
