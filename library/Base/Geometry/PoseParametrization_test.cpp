/*
 * Tests that a default pose is the identity with a zero 7x7 covariance, and that each parameter
 * setter clears a covariance set before it. It also tests that a covariance of the wrong size
 * throws and keeps the old one. AllZero and Filled are small matrix helpers for these checks.
 */
#include "Base/Geometry/PoseParametrization.h"

#include <gtest/gtest.h>

#include <string>

#include "Base/Common/BaseException.h"
#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::NearVec;

bool AllZero(const Matrix<double>& m) {
  for (double e : m)
    if (e != 0) return false;
  return true;
}

Matrix<double> Filled(int n, double v) {
  Matrix<double> m(n, n);
  m.Fill(v);
  return m;
}

TEST(PoseParametrizationTest, DefaultIsTheIdentityPose) {
  const PoseParametrization p;
  EXPECT_TRUE(NearVec(p.GetPosition(), {0, 0, 0}, 0.0));
  EXPECT_TRUE(NearVec(p.GetOrientation(), {0, 0, 0, 1}, 0.0));
  ASSERT_EQ(p.GetCovariance().num_rows(), 7);
  ASSERT_EQ(p.GetCovariance().num_cols(), 7);
  EXPECT_TRUE(AllZero(p.GetCovariance()));
}

TEST(PoseParametrizationTest, SettingAParameterZeroesTheCovariance) {
  PoseParametrization p;
  p.SetCovariance(Filled(7, 0.5));
  EXPECT_EQ(p.GetCovariance()[6][6], 0.5);
  p.SetPosition(Vector3(1, 2, 3));
  EXPECT_TRUE(AllZero(p.GetCovariance()));
  EXPECT_TRUE(NearVec(p.GetPosition(), {1, 2, 3}, 0.0));

  p.SetCovariance(Filled(7, 0.5));
  p.SetOrientation(Quaternion(0, 0, 1, 0));
  EXPECT_TRUE(AllZero(p.GetCovariance()));
  EXPECT_TRUE(NearVec(p.GetOrientation(), {0, 0, 1, 0}, 0.0));
  // Setting the orientation must leave the position written earlier unchanged.
  EXPECT_TRUE(NearVec(p.GetPosition(), {1, 2, 3}, 0.0));
}

TEST(PoseParametrizationTest, CovarianceOfTheWrongSizeThrowsAndKeepsTheOld) {
  PoseParametrization p;
  p.SetCovariance(Filled(7, 0.25));
  // Sizes below and above 7, and the empty matrix, must all be rejected.
  for (int n : {6, 8, 0}) {
    testing::internal::CaptureStderr();
    try {
      p.SetCovariance(Filled(n, 1.0));
      ADD_FAILURE() << "no exception for " << n;
    } catch (const BaseException& e) {
      const std::string text = e.what();
      const std::string tail = " : dimension of argument covariance matrix does not match!\n";
      ASSERT_GE(text.size(), tail.size());
      // Only the tail of the message, after the " : " separator, is compared.
      EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(p.GetCovariance().num_rows(), 7);
    // A value of 0.25 at [3][4] shows that the earlier covariance is still intact, not merely of
    // the right size.
    EXPECT_EQ(p.GetCovariance()[3][4], 0.25);
  }
}

}  // namespace
}  // namespace TARV
