/*
 * Checks that RMatrix::Orthonormalize turns a range of 3 x 3 inputs into a proper rotation, and
 * that the constructors take only 3 x 3 matrices.
 */
#include "Geometry/RMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Base/Common/BaseException.h"
#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat3;
using testing_helpers::Near3x3;

// Each case must come out orthonormal with determinant +1. The reflection diag(1, 1, -1) is
// expected as diag(-1, -1, 1), and the rotation scaled by 3 as the rotation itself. The rotation
// with two entries nudged by 1e-3 and 2e-3 is expected back within 3e-3.
TEST(RMatrixTest, OrthonormalizeGivesTheNearestProperRotation) {
  RMatrix rotation;
  rotation.SetFromEulerAnglesXYZ(0.3, -0.4, 2.0);
  RMatrix drifted(rotation);
  drifted[0][1] += 1e-3;
  drifted[2][2] -= 2e-3;
  struct Case {
    const char* name;
    Matrix3x3<double> m, expected;
    double tol;
  } cases[] = {
      {"identity", Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1e-15},
      {"rotation", rotation, rotation, 1e-15},
      {"reflection", Mat3(1, 0, 0, 0, 1, 0, 0, 0, -1), Mat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), 1e-15},
      {"scaled rotation", rotation * 3.0, rotation, 1e-15},
      {"drifted rotation", drifted, rotation, 3e-3},
  };
  for (const Case& c : cases) {
    RMatrix R(c.m);
    EXPECT_EQ(R.Orthonormalize(), 0);
    EXPECT_TRUE(Near3x3(R, c.expected, c.tol)) << c.name;
    EXPECT_TRUE(Near3x3(R * R.Transpose(), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1e-15)) << c.name;
    EXPECT_NEAR(R.GetDeterminant(), 1.0, 1e-15) << c.name;
  }
}

TEST(RMatrixTest, Constructors) {
  EXPECT_TRUE(Near3x3(RMatrix(), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0));
  Matrix<double> general(3, 3, MatrixIdentity);
  general[0][1] = 5;
  EXPECT_EQ(RMatrix(general)[0][1], 5);

  // Stdout is captured because the size message of the failing constructor is read from it below;
  // stderr is captured only to keep the run quiet.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_THROW({ RMatrix R(Matrix<double>(2, 3)); }, BaseException);
  EXPECT_THROW({ RMatrix R(MatrixZero); }, BaseException);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("wrong matrix size 2x3"),
            std::string::npos);
}

}  // namespace
}  // namespace TARV
