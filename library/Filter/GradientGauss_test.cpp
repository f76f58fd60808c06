/*
 * Checks VecLen's length types and output region, then GradientGauss: kernel sizes and taps, unit
 * response to ramps, impulse responses, zero gradient on constant images, two-channel packing,
 * vector length and agreement with OpenCV's separable filtering inside the border.
 */
#include "Filter/GradientGauss.h"

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Filter/FilterTestSupport.h"

namespace TARV {
namespace {

using filtertest::At;
using filtertest::Corners;
using filtertest::ROIOf;
using FloatGradient = GradientGauss<float, float>;

TEST(VecLen, LengthTypesAndRegions) {
  struct Case {
    int type;
    float a, b, expected;
  };
  // VLT_max takes the signed maximum (-3 for -5 and -3), not the larger magnitude. The 1e20 case
  // expects a finite L2 length although 1e20 squared exceeds the float range.
  const Case cases[] = {{VLT_L1, 3, -4, 7},
                        {VLT_L2, 3, -4, 5},
                        {VLT_max, 3, -4, 3},
                        {VLT_max, -5, -3, -3},
                        {VLT_L2, 1e20f, 1e20f, 1.41421356e20f}};
  FloatGradient f;
  EXPECT_EQ(f.VecLengthType_, VLT_L2);
  for (const Case& c : cases) {
    Image<float> gx = filtertest::ConstantImage<float>(12, 12, c.a);
    Image<float> gy = filtertest::ConstantImage<float>(12, 12, c.b);
    gx.SetROICorners(2, 2, 10, 10);
    gy.SetROICorners(3, 1, 12, 9);
    Image<float> out = filtertest::ConstantImage<float>(12, 12, -99.0f);
    f.VecLengthType_ = c.type;
    ASSERT_EQ(f.VecLen(gx, gy, out), 0);
    // The output ROI is the intersection of the inputs' ROIs, (3,2)-(10,9); pixel (2,5) lies
    // outside it and keeps its -99.
    EXPECT_EQ(ROIOf(out), (Corners{3, 2, 10, 9}));
    EXPECT_FLOAT_EQ(At(out, 5, 5), c.expected);
    EXPECT_EQ(At(out, 2, 5), -99.0f);
  }
  Image<float> g(4, 4, 1), out(4, 4, 1);
  // An unrecognised type makes VecLen print a diagnostic to stdout and fail with -1.
  f.VecLengthType_ = 3;
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.VecLen(g, g, out), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unknown VecLengthType 3"),
            std::string::npos);

  // What the gradient does not provide reports "empty" and fails.
  testing::internal::CaptureStdout();
  // Single-output FilterInt and two-output FilterFloat come from the FilterNTo2N base, which
  // prints its function name and "empty".
  EXPECT_EQ(f.FilterInt(g, out), -1);
  EXPECT_EQ(f.FilterFloat(g, out, out), -1);
  const std::string empty = testing::internal::GetCapturedStdout();
  EXPECT_NE(empty.find("TARV::FilterNTo2N<float, float>::FilterInt\n  empty\n"), std::string::npos)
      << empty;
  EXPECT_NE(empty.find("TARV::FilterNTo2N<float, float>::FilterFloat\n  empty\n"),
            std::string::npos);
}

TEST(GradientGauss, KernelTaps) {
  struct Case {
    double sigma;
    std::vector<float> d, g;
  };
  const Case cases[] = {
      {1.0,
       {0.013354f, 0.108455f, 0.243030f, 0.0f, -0.243030f, -0.108455f, -0.013354f},
       {0.004433f, 0.054006f, 0.242036f, 0.399050f, 0.242036f, 0.054006f, 0.004433f}},
      {2.0, std::vector<float>(13), std::vector<float>(13)},
  };
  for (const Case& c : cases) {
    FloatGradient f;
    f.Sigma_ = c.sigma;
    Image<float> src = filtertest::RandomImage<float>(30, 30), gx, gy;
    f.Filter(src, gx, gy);
    int x = 0, y = 0;
    f.GetBorders(x, y);
    // The borders equal the kernel lengths: 7 for sigma 1, and 13 for sigma 2, where floor(sqrt(-8
    // ln 0.01)) = floor(6.07) = 6. The zero vectors of that case only carry the length.
    ASSERT_EQ(x, static_cast<int>(c.d.size()));
    ASSERT_EQ(y, static_cast<int>(c.g.size()));
    // Both against the definition: the Gaussian sums to 1, the derivative answers a unit ramp
    // with 1 (sum of -offset * tap with offset hw - k).
    std::unique_ptr<FloatGradient> clone(f.Clone());
    Image<float> ramp(30, 30, 1), rx, ry;
    for (unsigned yy = 0; yy < 30; ++yy)
      for (unsigned xx = 0; xx < 30; ++xx) ramp.GetImageDataArray()[yy][xx] = 2.0f * xx + 3.0f * yy;
    // The clone filters the ramp 2x + 3y; at (15,15), well inside the 6-pixel border, gx and gy
    // must return the slopes 2 and 3.
    clone->Filter(ramp, rx, ry);
    EXPECT_NEAR(At(rx, 15, 15), 2.0f, 1e-5);
    EXPECT_NEAR(At(ry, 15, 15), 3.0f, 1e-5);
    if (c.sigma != 1.0) continue;
    Image<float> impulse(15, 15, 1);
    impulse.FillROIWithValue(0.0f);
    impulse.GetImageDataArray()[7][7] = 1.0f;
    f.Filter(impulse, gx, gy);
    for (int k = 0; k < 7; ++k) {
      // out(x) = sum_k h[k] src(x + 3 - k): the impulse at 7 appears at x = 4 + k.
      EXPECT_NEAR(At(gx, 4 + k, 7), c.d[k] * c.g[3], 1e-6);
      EXPECT_NEAR(At(gy, 7, 4 + k), c.d[k] * c.g[3], 1e-6);
    }
  }
}

TEST(GradientGauss, ConstantImagesTwoChannelsLengthAndOpenCV) {
  FloatGradient f;
  Image<float> flat = filtertest::ConstantImage<float>(20, 16, 42.0f), gx, gy;
  ASSERT_EQ(f.Filter(flat, gx, gy), 0);
  // The ROI shrinks by hw = 3 on each side of the 20x16 image.
  EXPECT_EQ(ROIOf(gx), (Corners{3, 3, 17, 13}));
  for (unsigned y = 3; y < 13; ++y)
    for (unsigned x = 3; x < 17; ++x) {
      ASSERT_NEAR(At(gx, x, y), 0.0f, 1e-5);
      ASSERT_NEAR(At(gy, x, y), 0.0f, 1e-5);
    }

  Image<float> src = filtertest::RandomImage<float>(40, 30), both, length;
  f.Filter(src, gx, gy);
  // Channel 0 must be gx and channel 1 gy over the whole image, borders included.
  ASSERT_EQ(f.Filter(src, both), 0);
  ASSERT_EQ(both.GetChannelCount(), 2u);
  for (unsigned y = 0; y < 30; ++y)
    for (unsigned x = 0; x < 40; ++x) {
      ASSERT_EQ(At(both, x, y, 0), At(gx, x, y));
      ASSERT_EQ(At(both, x, y, 1), At(gy, x, y));
    }
  ASSERT_EQ(f.Filter(src, gx, gy, length), 0);
  // The default length type is L2, so the length equals hypot(gx, gy).
  EXPECT_FLOAT_EQ(At(length, 10, 10), std::hypot(At(gx, 10, 10), At(gy, 10, 10)));

  // OpenCV with the documented default taps, reversed since OpenCV correlates.
  const float d[] = {0.013354f, 0.108455f, 0.243030f, 0.0f, -0.243030f, -0.108455f, -0.013354f};
  const float g[] = {0.004433f, 0.054006f, 0.242036f, 0.399050f, 0.242036f, 0.054006f, 0.004433f};
  cv::Mat kd(7, 1, CV_32F), kg(7, 1, CV_32F);
  for (int k = 0; k < 7; ++k) {
    kd.at<float>(6 - k) = d[k];
    kg.at<float>(6 - k) = g[k];
  }
  cv::Mat ex, ey;
  // sepFilter2D takes the x kernel first, so D runs across columns for gx, and the two kernels
  // swap for gy.
  cv::sepFilter2D(filtertest::AsMat(src), ex, CV_32F, kd, kg);
  cv::sepFilter2D(filtertest::AsMat(src), ey, CV_32F, kg, kd);
  // Compared only where the 7-tap window fits, 3 pixels in from each edge.
  for (int y = 3; y < 27; ++y)
    for (int x = 3; x < 37; ++x) {
      ASSERT_NEAR(At(gx, x, y), ex.at<float>(y, x), 2e-3) << x << "," << y;
      ASSERT_NEAR(At(gy, x, y), ey.at<float>(y, x), 2e-3) << x << "," << y;
    }
}

}  // namespace
}  // namespace TARV
