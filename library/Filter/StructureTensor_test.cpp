/*
 * Checks the window sums against a direct double-precision sum on every summation path, including
 * the split vertical stretches. It also checks exact values for constant gradients, the output
 * ROIs, reuse of one tensor across image sizes, the borders and cloning. A death test confirms
 * that the unprovided operations abort.
 */
#include "Filter/StructureTensor.h"

#include <gtest/gtest.h>

#include "Filter/FilterTestSupport.h"

namespace TARV {
namespace {

using filtertest::At;
using filtertest::Corners;
using filtertest::ROIOf;
using FloatTensor = StructureTensor<float, float>;

// Window sums written out directly, in double.
double DirectSum(const Image<float>& a, const Image<float>& b, int x, int y, int h) {
  // The reference accumulates in double, so the float paths are compared within 1e-3 rather than
  // exactly.
  double s = 0;
  for (int j = -h; j <= h; ++j)
    for (int i = -h; i <= h; ++i)
      s += static_cast<double>(At(a, x + i, y + j)) * At(b, x + i, y + j);
  return s;
}

TEST(StructureTensor, WindowSumsOfEveryPath) {
  struct Case {
    unsigned width, height;
    int h;
    Corners gxROI, gyROI, out;
  };
  // Cases with h 0, 1 and 4 take the row-major path, h 2 the separable one, and h 3 the running
  // sums. In the second case the ROIs intersect in (2,3)-(38,29), which h = 1 shrinks to
  // (3,4)-(37,28).
  const Case cases[] = {
      {40, 30, 0, {0, 0, 40, 30}, {0, 0, 40, 30}, {0, 0, 40, 30}},
      {40, 30, 1, {2, 3, 38, 30}, {0, 0, 40, 29}, {3, 4, 37, 28}},
      {40, 30, 2, {0, 0, 40, 30}, {0, 0, 40, 30}, {2, 2, 38, 28}},
      {40, 30, 3, {3, 3, 37, 27}, {3, 3, 37, 27}, {6, 6, 34, 24}},
      {640, 480, 3, {3, 3, 637, 477}, {3, 3, 637, 477}, {6, 6, 634, 474}},  // split stretches
      {40, 30, 4, {0, 0, 40, 30}, {0, 0, 40, 30}, {4, 4, 36, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " h " << c.h);
    Image<float> gx = filtertest::RandomImage<float>(c.width, c.height, 1, true, 3);
    Image<float> gy = filtertest::RandomImage<float>(c.width, c.height, 1, true, 4);
    gx.ScaleShift(0.01, -128.0);
    gy.ScaleShift(0.01, -128.0);
    gx.SetROICorners(c.gxROI.ulx, c.gxROI.uly, c.gxROI.lrx, c.gxROI.lry);
    gy.SetROICorners(c.gyROI.ulx, c.gyROI.uly, c.gyROI.lrx, c.gyROI.lry);
    FloatTensor t;
    t.HalfWindowSize_ = c.h;
    Image<float> gxx, gxy, gyy;
    ASSERT_EQ(t.ComputeFromGradients(gx, gy, gxx, gxy, gyy), 0);
    for (const Image<float>* out : {&gxx, &gxy, &gyy}) EXPECT_EQ(ROIOf(*out), c.out);
    // On the 640x480 image only every 37th row and column is compared; the sampled rows still fall
    // in both vertical stretches.
    const int step = c.width > 100 ? 37 : 1;
    for (unsigned y = c.out.uly; y < c.out.lry; y += step)
      for (unsigned x = c.out.ulx; x < c.out.lrx; x += step) {
        ASSERT_NEAR(At(gxx, x, y), DirectSum(gx, gx, x, y, c.h), 1e-3) << x << "," << y;
        ASSERT_NEAR(At(gxy, x, y), DirectSum(gx, gy, x, y, c.h), 1e-3) << x << "," << y;
        ASSERT_NEAR(At(gyy, x, y), DirectSum(gy, gy, x, y, c.h), 1e-3) << x << "," << y;
      }
    // A one-term sum is the float product itself, so it must match exactly.
    if (c.h == 0) {
      EXPECT_EQ(At(gxy, 7, 7), At(gx, 7, 7) * At(gy, 7, 7));
    }
  }
}

TEST(StructureTensor, ConstantGradientsSizesAndBorders) {
  struct Case {
    int h;
    float gx, gy, xx, xy, yy;
  };
  // Constant gradients make each sum the window area times the product: 7x7 of 1·1 gives 49, and
  // 3x3 of 2·2, 2·3 and 3·3 gives 36, 54 and 81.
  const Case cases[] = {{3, 1, 0, 49, 0, 0}, {1, 2, 3, 36, 54, 81}};
  for (const Case& c : cases) {
    FloatTensor t;
    t.HalfWindowSize_ = c.h;
    Image<float> gx = filtertest::ConstantImage<float>(30, 20, c.gx);
    Image<float> gy = filtertest::ConstantImage<float>(30, 20, c.gy);
    Image<float> gxx, gxy, gyy;
    t.ComputeFromGradients(gx, gy, gxx, gxy, gyy);
    EXPECT_EQ(At(gxx, 10, 10), c.xx);
    EXPECT_EQ(At(gxy, 10, 10), c.xy);
    EXPECT_EQ(At(gyy, 10, 10), c.yy);
  }

  // A second, smaller image gives what a fresh tensor gives.
  FloatTensor used, fresh;
  // Running the larger image first leaves larger work images and outputs behind. Equality with a
  // fresh tensor shows that the buffers follow the new size and that pixels outside the sums are
  // cleared.
  Image<float> big = filtertest::RandomImage<float>(64, 48),
               small = filtertest::RandomImage<float>(32, 24, 1, true, 9);
  Image<float> a[3], b[3];
  used.ComputeFromImage(big, a[0], a[1], a[2]);
  ASSERT_EQ(used.ComputeFromImage(small, a[0], a[1], a[2]), 0);
  fresh.ComputeFromImage(small, b[0], b[1], b[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(filtertest::Values(a[i]) == filtertest::Values(b[i]));
    EXPECT_EQ(ROIOf(a[i]), (Corners{6, 6, 26, 18}));
  }
  int x = 0, y = 0;
  used.GetBorders(x, y);
  // The expected border is 7 plus the half window of 3.
  EXPECT_EQ(x, 7 + 3);
  std::unique_ptr<FloatTensor> clone(used.Clone());
  EXPECT_EQ(clone->HalfWindowSize_, 3);
}

}  // namespace
}  // namespace TARV

namespace TARV {
namespace {

// The operations the filters do not provide take the fatal path (the abort line names the
// reporting file on standard error).
TEST(FilterDeathTest, UnprovidedOperationsStopTheProcess) {
  // The threadsafe style re-executes the test binary for each death check instead of forking the
  // running process.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  StructureTensor<float, float> tensor;
  Image<float> image(8, 8, 1), out;
  EXPECT_DEATH(tensor.Filter(image, out), "StructureTensor\\.cpp\\([0-9]+\\) : aborting");
  EXPECT_DEATH(tensor.FilterInt(image, out, out, out),
               "StructureTensor\\.cpp\\([0-9]+\\) : aborting");
  Convolution<float, float> conv;
  conv.BorderHandling_ = TBH_full;
  int x = 0, y = 0;
  EXPECT_DEATH(conv.GetBorders(x, y), "FilterBase\\.cpp\\([0-9]+\\) : aborting");
  conv.BorderHandling_ = static_cast<BorderHandling>(7);
  EXPECT_DEATH(conv.GetBorders(x, y), "FilterBase\\.cpp\\([0-9]+\\) : aborting");
}

}  // namespace
}  // namespace TARV
