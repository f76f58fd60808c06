/*
 * Checks KMatrix against hand-worked values: Invert must return the closed-form inverse of an
 * upper-triangular calibration matrix, read from its upper triangle alone, and the accessors must
 * return the focal lengths and the principal point. The default KMatrix is the identity.
 */
#include "Base/Geometry/KMatrix.h"

#include <gtest/gtest.h>

#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat3;
using testing_helpers::Near3x3;

TEST(KMatrixTest, InvertIsTheAnalyticInverse) {
  struct Case {
    Matrix3x3<double> K, inverse;
  } cases[] = {
      {Mat3(500, 0, 320, 0, 400, 240, 0, 0, 1), Mat3(0.002, 0, -0.64, 0, 0.0025, -0.6, 0, 0, 1)},
      {Mat3(500, 1, 320, 0, 400, 240, 0, 0, 1),
       Mat3(0.002, -1.0 / 200000, 240.0 / 200000 - 0.64, 0, 0.0025, -0.6, 0, 0, 1)},
      // A normalising similarity has the same form.
      {Mat3(0.5, 0, -3, 0, 0.5, 1, 0, 0, 1), Mat3(2, 0, 6, 0, 2, -2, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    const KMatrix K(c.K);
    const KMatrix inv = K.Invert();
    // In the skew case the top-right entry is (s·cy − fy·cx)/(fx·fy) = (1·240 − 400·320)/200000
    // and the top-middle entry is −s/(fx·fy) = −1/200000.
    EXPECT_TRUE(Near3x3(inv, c.inverse, 1e-15));
    EXPECT_TRUE(Near3x3(K * inv, Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1e-12));
  }
}

TEST(KMatrixTest, InvertIgnoresTheLowerTriangle) {
  const KMatrix K(Mat3(500, 0, 320, 7, 400, 240, 8, 9, 1));
  // The lower-triangle values 7, 8 and 9 make no difference: the result is the inverse of the
  // first case above.
  EXPECT_TRUE(Near3x3(K.Invert(), Mat3(0.002, 0, -0.64, 0, 0.0025, -0.6, 0, 0, 1), 1e-15));
}

TEST(KMatrixTest, Accessors) {
  const KMatrix K(Mat3(500, 1, 320, 0, 400, 240, 0, 0, 1));
  EXPECT_EQ(K.GetFx(), 500);
  EXPECT_EQ(K.GetFy(), 400);
  EXPECT_EQ(K.GetPrincipalX(), 320);
  EXPECT_EQ(K.GetPrincipalY(), 240);
  EXPECT_TRUE(Near3x3(KMatrix(), Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0));
}

}  // namespace
}  // namespace TARV
