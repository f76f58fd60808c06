/*
 * Tests the homogenisation of image points on both sides of the ±1e-12 band, the Euclidean form of
 * scene points including points at infinity and negative w, and that the normalised direction
 * ignores w.
 */
#include <gtest/gtest.h>

#include "Base/Geometry/GeometryTestHelpers.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Geometry/HomgPoint3D.h"

namespace TARV {
namespace {

using testing_helpers::NearVec;

TEST(HomgPointTest, Homogenize2D) {
  // −1e-12 lies outside the strict band, so it divides: 4 / −1e-12 = −4e12, and the tolerance of
  // 1e-3 allows for rounding at that size.
  struct Case {
    HomgPoint2D p;
    HomgPoint2D expected;
  } cases[] = {
      {{4, 6, 2}, {2, 3, 1}},      {{4, 6, 1e-13}, {4, 6, 0}},  // at infinity: direction kept
      {{4, 6, -1e-13}, {4, 6, 0}}, {{4, 6, -1e-12}, {-4e12, -6e12, 1}},  // the bound is strict
      {{4, 6, 0}, {4, 6, 0}},
  };
  for (Case& c : cases) {
    c.p.Homogenize();
    EXPECT_TRUE(NearVec(c.p, {c.expected[0], c.expected[1], c.expected[2]}, 1e-3)) << c.p;
  }
}

TEST(HomgPointTest, Euclidean3D) {
  struct Case {
    HomgPoint3D p;
    Vector3 expected;
  } cases[] = {
      {{2, 4, 6, 2}, {1, 2, 3}},
      {{2, 4, 6, 0}, {2, 4, 6}},
      {{2, 4, 6, 5e-13}, {2, 4, 6}},
      {{2, 4, 6, -0.5}, {-4, -8, -12}},
  };
  for (const Case& c : cases) {
    // out starts as (9, 9, 9), so each case shows that every element is written.
    Vector3 out(9, 9, 9);
    c.p.GetEuclidean(out);
    EXPECT_TRUE(NearVec(out, {c.expected[0], c.expected[1], c.expected[2]}, 0.0)) << c.p;
    EXPECT_TRUE(NearVec(c.p.GetEuclidean(), {c.expected[0], c.expected[1], c.expected[2]}, 0.0));
  }
}

TEST(HomgPointTest, NormalizedDirectionIgnoresW) {
  // (3, 0, 4) has length 5, giving (0.6, 0, 0.8) whatever w is.
  EXPECT_TRUE(NearVec(HomgPoint3D(3, 0, 4, 7).GetNormalizedDirection(), {0.6, 0, 0.8}, 1e-16));
  EXPECT_TRUE(NearVec(HomgPoint3D(0, -2, 0, 0).GetNormalizedDirection(), {0, -1, 0}, 0.0));
}

}  // namespace
}  // namespace TARV
