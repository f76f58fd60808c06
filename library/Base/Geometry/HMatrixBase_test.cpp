/*
 * Checks GetNormalization on a square with known output, on a scattered set through the statistics
 * its output must have, on degenerate sets, and on a point with w ≠ 1, and that KMatrix::Invert
 * undoes the similarity.
 */
#include "Base/Geometry/HMatrixBase.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Base/Geometry/GeometryTestHelpers.h"
#include "Base/Geometry/KMatrix.h"

namespace TARV {
namespace {

using testing_helpers::Mat3;
using testing_helpers::Near3x3;
using testing_helpers::NearVec;

const Matrix3x3<double> kIdentity = Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1);

TEST(HMatrixBaseTest, NormalizationOfASquare) {
  const std::vector<HomgPoint2D> points = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
  std::vector<HomgPoint2D> out = {{9, 9, 9}};  // appended to, not cleared
  Matrix3x3<double> T;
  EXPECT_EQ(HMatrixBase::GetNormalization(points, out, T), 0);
  // Centroid (1, 1) and mean distance √2 give s = 1, hence the translation (−1, −1).
  EXPECT_TRUE(Near3x3(T, Mat3(1, 0, -1, 0, 1, -1, 0, 0, 1), 1e-15));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_TRUE(NearVec(out[0], {9, 9, 9}, 0.0));
  const double expected[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(NearVec(out[i + 1], {expected[i][0], expected[i][1], 1}, 1e-15)) << i;
}

TEST(HMatrixBaseTest, NormalizedPointsHaveZeroMeanAndMeanDistanceSqrt2) {
  // Points given with two values take w = 1 from the default argument.
  const std::vector<HomgPoint2D> points = {{10, 20}, {14, 21}, {-3, 7}, {100, -50}, {0, 0}};
  std::vector<HomgPoint2D> out;
  Matrix3x3<double> T;
  ASSERT_EQ(HMatrixBase::GetNormalization(points, out, T), 0);
  double mx = 0, my = 0, d = 0;
  // Sums x, y and the distance from the origin over the normalised points; the means must be 0, 0
  // and √2.
  for (const HomgPoint2D& p : out) mx += p[0], my += p[1], d += std::hypot(p[0], p[1]);
  EXPECT_NEAR(mx / 5, 0, 1e-15);
  EXPECT_NEAR(my / 5, 0, 1e-15);
  EXPECT_NEAR(d / 5, std::sqrt(2.0), 1e-15);
  // The similarity has the calibration-matrix form, so KMatrix::Invert undoes it.
  const Matrix3x3<double> back = KMatrix(T).Invert() * T;
  EXPECT_TRUE(Near3x3(back, kIdentity, 1e-15));
}

TEST(HMatrixBaseTest, DegenerateSets) {
  struct Case {
    std::vector<HomgPoint2D> points;
    int result;
    size_t appended;
  } cases[] = {
      {{}, -1, 0},
      {{{3, 4, 1}}, -1, 0},
      {{{3, 4, 1}, {3, 4, 1}, {3, 4, 1}, {3, 4, 1}}, -2, 4},
  };
  for (const Case& c : cases) {
    std::vector<HomgPoint2D> out;
    // T starts as the zero matrix, so the identity check below shows the function resets it.
    Matrix3x3<double> T(MatrixZero);
    EXPECT_EQ(HMatrixBase::GetNormalization(c.points, out, T), c.result);
    EXPECT_TRUE(Near3x3(T, kIdentity, 0.0));
    ASSERT_EQ(out.size(), c.appended);
    // For coincident points the identity T leaves (3, 4, 1) unchanged; for the short sets this
    // loop runs zero times.
    for (const HomgPoint2D& p : out) EXPECT_TRUE(NearVec(p, {3, 4, 1}, 0.0));
  }
}

TEST(HMatrixBaseTest, CentroidUsesRawCoordinates) {
  // (4, 0, 2) is the point (2, 0) but is averaged as x = 4, and w goes through T.
  const std::vector<HomgPoint2D> points = {{0, 0, 1}, {4, 0, 2}};
  std::vector<HomgPoint2D> out;
  Matrix3x3<double> T;
  ASSERT_EQ(HMatrixBase::GetNormalization(points, out, T), 0);
  const double s = std::sqrt(2.0) / 2;  // centroid (2, 0), mean distance 2
  EXPECT_TRUE(Near3x3(T, Mat3(s, 0, -2 * s, 0, s, 0, 0, 0, 1), 1e-15));
  // (0, 0, 1) maps to (−2s, 0, 1); (4, 0, 2) maps to (4s − 2s·2, 0, 2) = (0, 0, 2), homogenised to
  // (0, 0, 1).
  EXPECT_TRUE(NearVec(out[0], {-2 * s, 0, 1}, 1e-15));
  EXPECT_TRUE(NearVec(out[1], {0, 0, 1}, 1e-15));
}

}  // namespace
}  // namespace TARV
