/*
 * Tests the 4x4 scene-point covariance: its zero default, silent averaging from a Euclidean block,
 * the DBL_EPSILON bounds of both checks, the exception for unhomogenised input, and that clearing
 * through the general Matrix base keeps the 4x4 shape.
 */
#include "Base/Geometry/HomgPoint3DCov.h"

#include <gtest/gtest.h>

#include <string>

#include "Base/Common/BaseException.h"
#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat3;
using testing_helpers::Near3x3;

TEST(HomgPoint3DCovTest, DefaultIsZeroAndHomogenized) {
  HomgPoint3DCov C;
  for (double e : C) EXPECT_EQ(e, 0);
  EXPECT_TRUE(C.IsSymmetric());
  EXPECT_TRUE(C.IsHomogenized());
}

TEST(HomgPoint3DCovTest, FromEuclideanAveragesSilently) {
  testing::internal::CaptureStdout();
  const HomgPoint3DCov C(Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(C[k][3], 0);
    EXPECT_EQ(C[3][k], 0);
  }
  EXPECT_TRUE(C.IsSymmetric());
  EXPECT_TRUE(Near3x3(C.GetEuclideanCov(), Mat3(1, 3, 5, 3, 5, 7, 5, 7, 9), 0.0));
}

TEST(HomgPoint3DCovTest, ChecksWithinDblEpsilon) {
  // Each case sets one element of a homogenised identity block: 1e-17 is within DBL_EPSILON of
  // zero and 1e-15 is not; an unmatched (0, 3) breaks both checks, an unmatched (1, 2) only
  // symmetry.
  struct Case {
    int i, j;
    double value;
    bool symmetric, homogenized;
  } cases[] = {
      {3, 3, 1e-17, true, true}, {3, 3, 1e-15, true, false}, {0, 3, 1e-15, false, false},
      {3, 1, 1e-17, true, true}, {1, 2, 1e-15, false, true},
  };
  for (const Case& c : cases) {
    HomgPoint3DCov C(Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    C[c.i][c.j] = c.value;
    EXPECT_EQ(C.IsSymmetric(), c.symmetric) << c.i << c.j << " " << c.value;
    EXPECT_EQ(C.IsHomogenized(), c.homogenized) << c.i << c.j << " " << c.value;
  }
}

TEST(HomgPoint3DCovTest, EuclideanCovOfUnhomogenizedThrowsAndKeepsIt) {
  HomgPoint3DCov C(Mat3(2, 0, 0, 0, 2, 0, 0, 0, 2));
  // A nonzero [3][3] keeps the matrix symmetric but makes it unhomogenised.
  C[3][3] = 1;
  testing::internal::CaptureStderr();
  try {
    C.GetEuclideanCov();
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    const std::string text = e.what();
    const std::string tail = " : euclidean cov matrices can only be returned when homogenized";
    ASSERT_GE(text.size(), tail.size());
    // Only the end of the message is compared, since the text before it comes from KOV_THROW.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(C[3][3], 1);
  EXPECT_EQ(C[0][0], 2);
}

TEST(HomgPoint3DCovTest, ClearZeroesAndKeepsTheShape) {
  HomgPoint3DCov C(Mat3(1, 2, 3, 2, 5, 6, 3, 6, 9));
  // Clear is called through a Matrix<double> reference to show the derived object stays 4x4 and is
  // zeroed.
  Matrix<double>& general = C;
  general.Clear();
  ASSERT_EQ(C.num_rows(), 4);
  ASSERT_EQ(C.num_cols(), 4);
  for (double e : C) EXPECT_EQ(e, 0);
}

}  // namespace
}  // namespace TARV
