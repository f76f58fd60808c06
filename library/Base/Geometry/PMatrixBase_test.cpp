/*
 * Tests PMatrixBase: Compose on an identity camera, a pure rotation and a calibrated camera,
 * ComposeFromParametrization with one case per parametrisation, and wrong-size or unknown-type
 * input, which must throw. It also tests both constructors from a general Matrix. Near3x4 compares
 * the elements in row-major storage order with a flat list.
 */
#include "Base/Geometry/PMatrixBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

#include "Base/Common/BaseException.h"
#include "Base/Geometry/GeometryTestHelpers.h"
#include "Base/Math/MathTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat;
using testing_helpers::Mat3;

::testing::AssertionResult Near3x4(const Matrix<double>& P, std::initializer_list<double> e,
                                   double tol) {
  int k = 0;
  for (double v : e) {
    // Written as !(|d| <= tol) so that a NaN element fails the check instead of passing it.
    if (!(std::fabs(P.begin()[k] - v) <= tol))
      return ::testing::AssertionFailure()
             << "element " << k << ": " << P.begin()[k] << " vs " << v;
    ++k;
  }
  return ::testing::AssertionSuccess();
}

TEST(PMatrixBaseTest, ComposeIsKRtTimesIMinusC) {
  PMatrixBase P;
  P.Compose(KMatrix(), RMatrixBase(), Vector3(1, 2, 3));
  EXPECT_TRUE(Near3x4(P, {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3}, 0.0));
  const Vector3 image = P * Vector4(1, 2, 3, 1);  // the centre has no image
  EXPECT_TRUE(testing_helpers::NearVec(image, {0, 0, 0}, 0.0));

  RMatrixBase Rz;
  Rz.SetFromEulerAnglesXYZ(0, 0, M_PI / 2);
  P.Compose(KMatrix(), Rz, Vector3(0, 0, 0));
  // Rz turns x to y, so Rzᵀ has the rows (0, 1, 0) and (−1, 0, 0). With C = 0 the last column
  // stays zero.
  EXPECT_TRUE(Near3x4(P, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0}, 1e-16));  // [Rzᵀ | 0]

  // A camera at (0, 0, -10) looking along +z sees the world origin at its principal point.
  const KMatrix K(Mat3(500, 0, 320, 0, 400, 240, 0, 0, 1));
  P.Compose(K, RMatrixBase(), Vector3(0, 0, -10));
  const Vector3 x = P * Vector4(0, 0, 0, 1);
  // P X = K (X − C) = K (0, 0, 10) = (3200, 2400, 10), which dehomogenises to the principal point
  // (320, 240).
  EXPECT_TRUE(testing_helpers::NearVec(x, {3200, 2400, 10}, 1e-12));
  const Vector3 y = P * Vector4(1, 0, 0, 1);
  // The point (1, 0, 0) is at depth 10, so it lands fx·1/10 = 50 pixels right of cx: 320 + 50 =
  // 370.
  EXPECT_NEAR(y[0] / y[2], 370, 1e-12);
}

TEST(PMatrixBaseTest, ComposeFromParametrization) {
  struct Case {
    const char* name;
    Vector<double> p;
    PoseParametrizationType type;
    Matrix3x3<double> Rt;  // expected left block with K = I
  } cases[] = {
      {"quaternion, normalised", std::vector<double>{1, 2, 3, 0, 0, 0, 2}, PT_QUATERNION,
       Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1)},
      {"tiny rotation vector", std::vector<double>{1, 2, 3, 0, 0, 1e-7}, PT_ROTATION_VECTOR,
       Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1)},
      {"rotation vector", std::vector<double>{1, 2, 3, 0, 0, M_PI / 2}, PT_ROTATION_VECTOR,
       Mat3(0, 1, 0, -1, 0, 0, 0, 0, 1)},
      {"axis angle", std::vector<double>{1, 2, 3, 0, 0, 1, M_PI / 2}, PT_AXIS_ANGLE,
       Mat3(0, 1, 0, -1, 0, 0, 0, 0, 1)},
      {"euler xyz", std::vector<double>{1, 2, 3, 0, 0, M_PI / 2}, PT_EULER_XYZ,
       Mat3(0, 1, 0, -1, 0, 0, 0, 0, 1)},
      {"quaternion", std::vector<double>{1, 2, 3, 0, 0, 1, 1}, PT_QUATERNION,
       Mat3(0, 1, 0, -1, 0, 0, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    PMatrixBase P;
    P.ComposeFromParametrization(KMatrix(), c.p, c.type);
    const Matrix3x3<double>& M = c.Rt;
    const Vector3 t = M * Vector3(1, 2, 3);
    EXPECT_TRUE(Near3x4(P,
                        {M[0][0], M[0][1], M[0][2], -t[0], M[1][0], M[1][1], M[1][2], -t[1],
                         M[2][0], M[2][1], M[2][2], -t[2]},
                        1e-15))
        << c.name;
  }
}

TEST(PMatrixBaseTest, ParametrizationOfTheWrongSizeThrowsBeforeWriting) {
  struct Case {
    int size;
    PoseParametrizationType type;
  } cases[] = {
      {7, PT_ROTATION_VECTOR},
      {6, PT_AXIS_ANGLE},
      {7, PT_EULER_XYZ},
      {6, PT_QUATERNION},
  };
  for (const Case& c : cases) {
    // The matrix starts from known values so the final check can see whether the failing call
    // wrote anything. P[2][3] is the last element and holds 12.
    PMatrixBase P(Mat(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    testing::internal::CaptureStderr();
    try {
      P.ComposeFromParametrization(KMatrix(), Vector<double>(c.size), c.type);
      ADD_FAILURE() << "no exception";
    } catch (const BaseException& e) {
      EXPECT_NE(std::string(e.what()).find(" : invalid src vector size " + std::to_string(c.size)),
                std::string::npos)
          << e.what();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(P[2][3], 12);
  }
}

TEST(PMatrixBaseTest, UnknownParametrizationIsReportedThenThrown) {
  PMatrixBase P;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    // 4 is one past PT_QUATERNION = 3, so the switch reaches its default case. Seven elements
    // would have been a valid size for two of the known types.
    P.ComposeFromParametrization(KMatrix(), Vector<double>(7), PoseParametrizationType(4));
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(std::string(e.what()).find(" : unkown enum type 4"), std::string::npos);
  }
  testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  // The default case reports on stdout before it throws, naming the function. That is why stdout
  // is captured as well as stderr.
  EXPECT_NE(out.find(" : TARV::PMatrixBase::Parametrization2R_\n  unknown enum type 4\n"),
            std::string::npos)
      << out;
}

TEST(PMatrixBaseTest, ConstructorCopiesA3x4Matrix) {
  const PMatrixBase P(Mat(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(Near3x4(P, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.0));
  PMatrixBase Q(P);
  Matrix<double>& general = Q;
  // Clear is called through the Matrix base reference, and it must zero the elements without
  // changing the 3x4 shape.
  general.Clear();  // keeps the shape
  ASSERT_EQ(Q.num_rows(), 3);
  ASSERT_EQ(Q.num_cols(), 4);
  EXPECT_TRUE(Near3x4(Q, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0));
}

TEST(PMatrixBaseDeathTest, ConstructorFromAnotherShapeEndsTheProcess) {
  // EXPECT_EXIT matches its pattern against stderr, so inside the child stdout, where the report
  // is written, is redirected into stderr.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        PMatrixBase P(Matrix<double>(4, 4));
      },
      ::testing::ExitedWithCode(1),
      "TARV::PMatrixBase::PMatrixBase\n   wrong size in constructor! Amat is a 4 x 4 matrix but "
      "must be 3x4.\n\n");
}

}  // namespace
}  // namespace TARV
