/*
 * Checks RMatrixBase against references built independently: elementary rotations and a plain
 * matrix product written here, known quaternions, and OpenCV's Rodrigues conversion in both
 * directions. The tests also pin the edge behaviour: the branch and sign of half-turn quaternions,
 * the exact π of Euler half turns, the gimbal-lock warning with untouched outputs, the identity
 * for tiny rotation vectors, and the constructors' exceptions and messages. Outputs are often
 * preset to values such as 9, so that a value left unwritten shows.
 */
#include "Base/Geometry/RMatrixBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <random>
#include <string>

#include "Base/Common/BaseException.h"
#include "Base/Geometry/GeometryTestHelpers.h"
#include "Base/Math/MathTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::HalfTurn;
using testing_helpers::Mat3;
using testing_helpers::Near3x3;
using testing_helpers::NearVec;

// These use the same sign conventions as the header's Rx, Ry and Rz, written out here so that the
// tests share no code with the class.
Matrix3x3<double> Rx(double a) {
  return Mat3(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a));
}
Matrix3x3<double> Ry(double b) {
  return Mat3(std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b));
}
Matrix3x3<double> Rz(double g) {
  return Mat3(std::cos(g), -std::sin(g), 0, std::sin(g), std::cos(g), 0, 0, 0, 1);
}

// A reference product that does not depend on Matrix3x3's operator*.
Matrix3x3<double> Product(const Matrix3x3<double>& a, const Matrix3x3<double>& b) {
  Matrix3x3<double> r(MatrixZero);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// cv::Matx33d is indexed (row, column), so the nine values pass to Mat3 row by row.
Matrix3x3<double> FromCv(const cv::Matx33d& m) {
  return Mat3(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2));
}

// Known rotations and their quaternions. The half turns have w = 0 and take the diagonal branch,
// whose choice of index decides the sign of the result.
TEST(RMatrixBaseTest, KnownRotationsToQuaternionsAndBack) {
  // h = √0.5 and s6 = 1/√6 are components of the unit quaternions below; Rz(π/2) has the half
  // angle π/4, so z = w = √0.5.
  const double h = std::sqrt(0.5), s6 = 1.0 / std::sqrt(6.0);
  struct Case {
    const char* name;
    Matrix3x3<double> R;
    Quaternion q;
  } cases[] = {
      {"identity", Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), {0, 0, 0, 1}},
      {"Rz(pi/2)", Rz(M_PI / 2), {0, 0, h, h}},
      {"Rx(-pi/3)", Rx(-M_PI / 3), {-0.5, 0, 0, std::sqrt(0.75)}},
      {"about (1,1,1) by 2pi/3", Mat3(0, 0, 1, 1, 0, 0, 0, 1, 0), {0.5, 0.5, 0.5, 0.5}},
      {"Rx(pi): trace -1, index 0", Rx(M_PI), {1, 0, 0, 0}},
      {"Ry(pi): index 1", Ry(M_PI), {0, 1, 0, 0}},
      {"Rz(pi): index 2", Rz(M_PI), {0, 0, 1, 0}},
      // R00 = R11 > R22: the tie keeps index 0, so x comes out positive.
      {"half turn (1,-1,0)", HalfTurn(1, -1, 0), {h, -h, 0, 0}},
      // R00 = R11 < R22: index 2, so z comes out positive.
      {"half turn (1,-1,-2)", HalfTurn(1, -1, -2), {-s6, s6, 2 * s6, 0}},
  };
  for (const Case& c : cases) {
    const RMatrixBase R(c.R);
    // Preset to 9, so that any component GetQuaternion fails to write breaks the comparison.
    Quaternion q(9, 9, 9, 9);
    EXPECT_EQ(R.GetQuaternion(q), 0);
    EXPECT_TRUE(NearVec(q, {c.q[0], c.q[1], c.q[2], c.q[3]}, 1e-15)) << c.name;
    RMatrixBase back(MatrixIdentity);
    EXPECT_EQ(back.SetFromQuaternion(c.q), 0);
    EXPECT_TRUE(Near3x3(back, c.R, 1e-15)) << c.name;
  }
}

TEST(RMatrixBaseTest, QuaternionRoundTripOfRandomRotations) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-M_PI, M_PI);
  for (int n = 0; n < 200; ++n) {
    RMatrixBase R;
    R.SetFromEulerAnglesXYZ(u(rng), u(rng) / 2, u(rng));
    Quaternion q;
    R.GetQuaternion(q);
    // GetQuaternion's final division makes the norm 1 up to rounding.
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-15);
    RMatrixBase back;
    back.SetFromQuaternion(q);
    ASSERT_TRUE(Near3x3(back, R, 1e-14)) << "case " << n;
    // The quaternion rotates vectors as the matrix does.
    const Vector3 v(0.3, -1.2, 2.0);
    const Vector3 a = R * v, b = q.RotateVector(v);
    EXPECT_TRUE(NearVec(a, {b[0], b[1], b[2]}, 1e-14));
  }
}

TEST(RMatrixBaseTest, SetFromQuaternionNormalises) {
  RMatrixBase R(Mat3(0, 0, 0, 0, 0, 0, 0, 0, 0));
  // Quaternions of length 2 and √18 must give the same matrices as their unit versions, and
  // exactly the identity in the first case.
  R.SetFromQuaternion(Quaternion(0, 0, 0, 2));
  EXPECT_TRUE(Near3x3(R, Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0));
  R.SetFromQuaternion(Quaternion(0, 0, 3, 3));
  EXPECT_TRUE(Near3x3(R, Rz(M_PI / 2), 1e-15));
}

TEST(RMatrixBaseTest, EulerAnglesBuildTheStatedProducts) {
  const double a = 0.4, b = -1.1, c = 2.5;
  RMatrixBase xyz, zyx;
  xyz.SetFromEulerAnglesXYZ(a, b, c);
  zyx.SetFromEulerAnglesZYX(a, b, c);
  EXPECT_TRUE(Near3x3(xyz, Product(Product(Rx(a), Ry(b)), Rz(c)), 1e-15));
  EXPECT_TRUE(Near3x3(zyx, Product(Product(Rz(c), Ry(b)), Rx(a)), 1e-15));
}

TEST(RMatrixBaseTest, EulerXYZRoundTripAwayFromGimbalLock) {
  // 1.5707 lies just below π/2 and ±3.1 just below π, both inside the ranges the decomposition
  // returns.
  const double cases[][3] = {
      {0, 0, 0},           {0.1, 0.2, 0.3},   {-3.1, 1.5, 3.1},    {3.0, -1.5, -3.0},
      {-0.5, 1.5707, 2.0}, {2.0, -0.7, -2.9}, {1e-9, -1e-9, 1e-9},
  };
  for (const auto& c : cases) {
    RMatrixBase R;
    R.SetFromEulerAnglesXYZ(c[0], c[1], c[2]);
    double x = 9, y = 9, z = 9;
    EXPECT_EQ(R.GetRotationAnglesXYZ(x, y, z), 0);
    EXPECT_NEAR(x, c[0], 1e-9) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_NEAR(y, c[1], 1e-9) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_NEAR(z, c[2], 1e-9) << c[0] << " " << c[1] << " " << c[2];
  }
}

// Half turns lie at the closed end of (−π, π], whatever the sign of the zero elements.
TEST(RMatrixBaseTest, EulerXYZHalfTurnsArePositive) {
  // -0.0 sits in the elements that atan2 negates, so the test checks that both signs of zero give
  // +π.
  for (double zero : {0.0, -0.0}) {
    const RMatrixBase Rz(Mat3(-1, zero, 0, zero, -1, 0, 0, 0, 1));
    const RMatrixBase Rx(Mat3(1, 0, 0, 0, -1, zero, 0, zero, -1));
    double x = 9, y = 9, z = 9;
    EXPECT_EQ(Rz.GetRotationAnglesXYZ(x, y, z), 0);
    EXPECT_EQ(z, M_PI);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(Rx.GetRotationAnglesXYZ(x, y, z), 0);
    EXPECT_EQ(x, M_PI);
    EXPECT_EQ(z, 0);
  }
}

TEST(RMatrixBaseTest, EulerXYZAtGimbalLockWarnsAndKeepsOutputs) {
  for (double b : {M_PI / 2, -M_PI / 2}) {
    RMatrixBase R;
    R.SetFromEulerAnglesXYZ(0.3, b, -0.2);
    // Confirms that sin(±π/2) rounds to exactly ±1, so the call takes the warning branch and not
    // the asin one.
    ASSERT_EQ(std::fabs(R[0][2]), 1.0);
    double x = 7, y = 8, z = 9;
    testing::internal::CaptureStdout();
    const int result = R.GetRotationAnglesXYZ(x, y, z);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
    // The warning goes to stdout; it starts with "Warning in " and ends with the message on its
    // own tab-indented line.
    EXPECT_EQ(out.rfind("Warning in ", 0), 0u) << out;
    EXPECT_NE(out.find(" :\n\t  Rotation for Y-axis is +-PI/2, cannot decompose X-/Z-component!\n"),
              std::string::npos)
        << out;
  }
}

TEST(RMatrixBaseTest, EulerXYZNextToGimbalLock) {
  RMatrixBase R(Mat3(0, 0, 1 - 1e-15, 0, 1, 0, -1, 0, 0));
  double x, y, z;
  testing::internal::CaptureStdout();
  EXPECT_EQ(R.GetRotationAnglesXYZ(x, y, z), 0);
  // asin(1 - 1e-15) lies about √(2e-15) ≈ 4.5e-8 below π/2, inside the 1e-7 tolerance.
  EXPECT_NEAR(y, M_PI / 2, 1e-7);

  // Past 1, asin has no value: -1 without a warning, PhiY already written.
  R[0][2] = 1 + 1e-15;
  x = y = z = 5;
  EXPECT_EQ(R.GetRotationAnglesXYZ(x, y, z), -1);
  // asin of a value past 1 is NaN, so PhiY is written and the call stops before PhiX.
  EXPECT_TRUE(std::isnan(y));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(RMatrixBaseTest, RotationVectorMatchesOpenCvRodrigues) {
  const double cases[][3] = {
      {0, 0, M_PI / 2}, {1, 2, 3},     {-0.5, 0.2, 0.1}, {M_PI, 0, 0},
      {0, 1e-5, 0},     {-2, 0.3, -1}, {0, 0, 1e-7},
  };
  for (const auto& c : cases) {
    RMatrixBase R;
    Vector3 v(c[0], c[1], c[2]);
    R.SetFromRotationVector(v);
    cv::Matx33d oracle;
    cv::Rodrigues(cv::Vec3d(c[0], c[1], c[2]), oracle);
    // The 1e-7 tolerance admits the last case, where the identity shortcut for vectors shorter
    // than 1e-6 differs from OpenCV by a turn of 1e-7.
    EXPECT_TRUE(Near3x3(R, FromCv(oracle), 1e-7)) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_TRUE(NearVec(v, {c[0], c[1], c[2]}, 0.0));  // the caller's vector is untouched
  }
}

TEST(RMatrixBaseTest, TinyRotationVectorGivesExactIdentity) {
  RMatrixBase R(Mat3(0, 0, 0, 0, 0, 0, 0, 0, 0));
  R.SetFromRotationVector(Vector3(0, 0, 1e-7));
  EXPECT_TRUE(Near3x3(R, Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0));
  R.SetFromRotationVector(Vector3(0, 0, M_PI / 2));
  EXPECT_TRUE(Near3x3(R, Rz(M_PI / 2), 1e-15));
}

// OpenCV's matrix-to-vector direction checks the quaternion branch and the axis and angle.
TEST(RMatrixBaseTest, AxisAngleMatchesOpenCvRodrigues) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.7, 1.7);
  for (int n = 0; n < 100; ++n) {
    RMatrixBase R;
    R.SetFromEulerAnglesXYZ(2 * u(rng), u(rng), 2 * u(rng));
    Vector3 axis;
    double angle;
    EXPECT_EQ(R.GetRotationAxisAngle(axis, angle), 0);
    // A turn by 2π - angle about the negated axis is the same rotation with an angle of at most π,
    // the form OpenCV's vector takes.
    if (angle > M_PI) {  // the same rotation, the other way round
      angle = 2 * M_PI - angle;
      axis = axis * -1.0;
    }
    cv::Vec3d oracle;
    // Matx33d reads the nine doubles from begin() row by row.
    cv::Rodrigues(cv::Matx33d(R.begin()), oracle);
    EXPECT_TRUE(NearVec(axis * angle, {oracle[0], oracle[1], oracle[2]}, 1e-9)) << "case " << n;
  }
}

TEST(RMatrixBaseTest, AxisAngleUsesTheAxisAsGiven) {
  RMatrixBase R;
  R.SetFromAxisAngle(0, 0, 1, M_PI / 2);
  EXPECT_TRUE(Near3x3(R, Rz(M_PI / 2), 1e-15));
  R.SetFromAxisAngle(0, 0, 2, M_PI / 2);  // not a rotation: [a]x² scales by 4
  // With K = [0 -2 0; 2 0 0; 0 0 0], K² = diag(-4, -4, 0) and I + K + K² = [-3 -2 0; 2 -3 0; 0 0
  // 1], whose determinant of 13 is far from 1.
  EXPECT_TRUE(Near3x3(R, Mat3(-3, -2, 0, 2, -3, 0, 0, 0, 1), 1e-15));
  EXPECT_GT(std::fabs(R.GetDeterminant() - 1.0), 1.0);
}

TEST(RMatrixBaseTest, ConstructorsRefuseNonRotations) {
  EXPECT_TRUE(Near3x3(RMatrixBase(), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0));
  EXPECT_TRUE(Near3x3(RMatrixBase(MatrixIdentity), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0));

  // Stderr is captured here and discarded below, so nothing the zero-matrix throw may print
  // reaches the test log.
  testing::internal::CaptureStderr();
  try {
    RMatrixBase R(MatrixZero);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(std::string(e.what()).find(" : cannot initialize a zero roation matrix"),
              std::string::npos)
        << e.what();
  }

  const Matrix<double> general = testing_helpers::Mat(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The general constructor copies without checking for a rotation: the values 1 to 9 stay as
  // given.
  EXPECT_TRUE(Near3x3(RMatrixBase(general), Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9), 0.0));

  testing::internal::CaptureStdout();
  try {
    RMatrixBase R(Matrix<double>(3, 4));
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(std::string(e.what()).find(" : wrong matrix size 3x4"), std::string::npos);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // Apart from the exception text, KOV_ERR writes an "Error in" report to stdout that names the
  // constructor.
  EXPECT_EQ(out.rfind("Error in ", 0), 0u) << out;
  EXPECT_NE(out.find(" : TARV::RMatrixBase::RMatrixBase\n  wrong matrix size 3x4\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace TARV
