/*
 * Tests the image-point covariance: repair of asymmetric 3x3 input with its single error report
 * captured from standard output, construction from Euclidean matrices and the exceptions for bad
 * ones, first-order propagation in Homogenize including uncertainty in w, the message for a point
 * at infinity, and the DBL_EPSILON bound of the homogenised test.
 */
#include "Base/Geometry/HomgPoint2DCov.h"

#include <gtest/gtest.h>

#include <string>

#include "Base/Common/BaseException.h"
#include "Base/Geometry/GeometryTestHelpers.h"
#include "Base/Math/MathTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat;
using testing_helpers::Mat3;
using testing_helpers::Near3x3;

TEST(HomgPoint2DCovTest, SymmetryCheckOfTheFullMatrix) {
  // In the third case the pairs 1/3 at (0, 2)/(2, 0) and 4/0 at (1, 2)/(2, 1) both average to 2,
  // while the symmetric (0, 1) pair stays 0.
  struct Case {
    Matrix3x3<double> m;
    bool reported;
    Matrix3x3<double> expected;
  } cases[] = {
      // A relative difference below 1e-10 is rounding, not asymmetry.
      {Mat3(1, 2, 0, 2.0000000001, 1, 0, 0, 0, 0), false,
       Mat3(1, 2, 0, 2.0000000001, 1, 0, 0, 0, 0)},
      {Mat3(1, 2, 0, 3, 1, 0, 0, 0, 0), true, Mat3(1, 2.5, 0, 2.5, 1, 0, 0, 0, 0)},
      {Mat3(1, 0, 1, 0, 1, 4, 3, 0, 1), true, Mat3(1, 0, 2, 0, 1, 2, 2, 2, 1)},
  };
  for (const Case& c : cases) {
    // The repair is reported through KOV_ERR, whose text is captured here from standard output.
    testing::internal::CaptureStdout();
    const HomgPoint2DCov C(c.m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Near3x3(C, c.expected, 0.0));
    EXPECT_TRUE(C.IsSymmetric());
    if (c.reported) {
      // rfind from position 0 can only match at the start, so this checks that the output begins
      // with the prefix.
      EXPECT_EQ(out.rfind("Error in ", 0), 0u) << out;
      EXPECT_NE(out.find("TARV::HomgPoint2DCov::HomgPoint2DCov\n  Not a covariance matrix, "
                         "forcing symmetry! 3 3\n"),
                std::string::npos)
          << out;
      // Searching again from position 1 finds no second prefix, so the message was printed once.
      EXPECT_EQ(out.find("Error in ", 1), std::string::npos) << "reported once: " << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST(HomgPoint2DCovTest, FromEuclidean2x2) {
  const HomgPoint2DCov C(Mat(2, 2, {1, 2, 2, 4}));
  EXPECT_TRUE(Near3x3(C, Mat3(1, 2, 0, 2, 4, 0, 0, 0, 0), 0.0));
  const Matrix2x2<double> E = C.GetEuclideanCov();
  EXPECT_EQ(E[0][0], 1);
  EXPECT_EQ(E[0][1], 2);
  EXPECT_EQ(E[1][0], 2);
  EXPECT_EQ(E[1][1], 4);

  // Only the upper-left block of a larger matrix is read.
  const HomgPoint2DCov D(Mat(3, 3, {1, 2, 7, 2, 4, 7, 7, 7, 7}));
  EXPECT_TRUE(Near3x3(D, Mat3(1, 2, 0, 2, 4, 0, 0, 0, 0), 0.0));
}

TEST(HomgPoint2DCovTest, FromEuclideanRefusesBadInput) {
  // The 1x1 and empty matrices fail the size check before any element is read; the asymmetric 2x2
  // fails the symmetry check.
  struct Case {
    Matrix<double> m;
    const char* text;
  } cases[] = {
      {Mat(2, 2, {1, 2, 3, 4}), " : Not a covariance matrix, symmetry check failed: 3 3\n"},
      {Mat(1, 1, {1}), " : wrong matrix size 1x1"},
      {Matrix<double>(), " : wrong matrix size 0x0"},
  };
  for (const Case& c : cases) {
    // Standard error is captured and discarded around the throwing call so it does not reach the
    // test log.
    testing::internal::CaptureStderr();
    try {
      HomgPoint2DCov C(c.m);
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const BaseException& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
    testing::internal::GetCapturedStderr();
  }
}

TEST(HomgPoint2DCovTest, HomogenizePropagatesFirstOrder) {
  HomgPoint2DCov C(Mat3(1, 0, 0, 0, 1, 0, 0, 0, 0));
  // With w = 2 and C = diag(1, 1, 0), J scales x and y by 1/2, so the variances become 1/4 and the
  // point (1, 2, 1).
  HomgPoint2D p(2, 4, 2);
  C.Homogenize(p);
  EXPECT_TRUE(testing_helpers::NearVec(p, {1, 2, 1}, 0.0));
  EXPECT_TRUE(Near3x3(C, Mat3(0.25, 0, 0, 0, 0.25, 0, 0, 0, 0), 0.0));
  EXPECT_TRUE(C.IsHomogenized());

  // With uncertainty in w the point's direction matters: J = [1/w 0 -x/w²; 0 1/w -y/w²; 0 0 0].
  HomgPoint2DCov W(Mat3(0, 0, 0, 0, 0, 0, 0, 0, 4));
  // Only w is uncertain, with variance 4: J's third column (−0.5, −1, 0) gives 4·[0.25 0.5; 0.5 1]
  // = [1 2; 2 4].
  HomgPoint2D q(2, 4, 2);
  W.Homogenize(q);
  EXPECT_TRUE(Near3x3(W, Mat3(1, 2, 0, 2, 4, 0, 0, 0, 0), 1e-15));
  const Matrix2x2<double> E = W.GetEuclideanCov();
  EXPECT_EQ(E[1][1], 4);
}

TEST(HomgPoint2DCovTest, HomogenizeAtInfinityChangesNothing) {
  HomgPoint2DCov C(Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  // w = 1e-13 lies inside the ±1e-12 band, so neither the point nor the covariance may change.
  HomgPoint2D p(3, 4, 1e-13);
  testing::internal::CaptureStdout();
  C.Homogenize(p);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(testing_helpers::NearVec(p, {3, 4, 1e-13}, 0.0));
  EXPECT_TRUE(Near3x3(C, Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0));
  // The message goes to standard output with file and line, not through the error or warning
  // reports.
  EXPECT_NE(out.find("HomgPoint2DCov.cpp:"), std::string::npos) << out;
  EXPECT_NE(out.find(" p [ 3 4 1e-13 ]  at infinity, doing nothing.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos);
  EXPECT_EQ(out.find("Warning"), std::string::npos);
}

TEST(HomgPoint2DCovTest, HomogenizedTestUsesDblEpsilon) {
  // 1e-17 at [2][2] is within DBL_EPSILON of 0, so the matrix counts as homogenised; 1e-15 below
  // is not.
  HomgPoint2DCov C(Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1e-17));
  EXPECT_TRUE(C.IsHomogenized());
  EXPECT_EQ(C.GetEuclideanCov()[0][0], 1);

  HomgPoint2DCov D(Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1e-15));
  EXPECT_FALSE(D.IsHomogenized());
  testing::internal::CaptureStderr();
  try {
    D.GetEuclideanCov();
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(std::string(e.what()).find(
                  " : Euclidean cov matrices can only be returned when homogenized: 3 3\n"),
              std::string::npos)
        << e.what();
  }
  testing::internal::GetCapturedStderr();
  // The failed call leaves D as it was.
  EXPECT_TRUE(Near3x3(D, Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1e-15), 0.0));
}

}  // namespace
}  // namespace TARV
