/*
 * Checks Rescale's routes and the PixelOffset_ each one leaves. These are shift-based halving and
 * quartering, power-of-two block means (in place as well), and general downsampling to a size or
 * by a factor with Mean and Gauss low-passes. Edge sampling when the new size is not smaller is
 * covered too, along with upsampling, its planar error and the fixed-point grey interpolation.
 */
#include "Filter/Rescale.h"

#include <gtest/gtest.h>

#include "Filter/FilterTestSupport.h"
#include "Filter/Gauss.h"
#include "Filter/Mean.h"

namespace TARV {
namespace {

using filtertest::At;
using filtertest::Corners;
using filtertest::ROIOf;
using ByteRescale = Rescale<unsigned char, unsigned char>;
using ByteMean = Mean<unsigned char, unsigned char>;
using ByteGauss = Gauss<unsigned char, unsigned char>;

TEST(Rescale, HalvingQuarteringAndPowersOfTwo) {
  const Image<unsigned char> grey = filtertest::RandomImage<unsigned char>(8, 6);
  ByteRescale r;
  EXPECT_EQ(r.BorderHandling_, TBH_valid);
  Image<unsigned char> dst;
  // The default factor 2 with a Mean low-pass takes DownsampleBy2.
  ASSERT_EQ(r.Filter(grey, dst), 0);
  ASSERT_EQ(dst.GetWidth(), 4u);
  ASSERT_EQ(dst.GetHeight(), 3u);
  EXPECT_EQ(At(dst, 0, 0),
            (At(grey, 0, 0) + At(grey, 1, 0) + At(grey, 0, 1) + At(grey, 1, 1)) >> 2);
  EXPECT_EQ(r.PixelOffset_, 0.5);

  Image<unsigned char> odd = filtertest::RandomImage<unsigned char>(7, 5);
  odd.SetROICorners(1, 1, 7, 5);
  r.DownsampleBy2(odd, dst);
  EXPECT_EQ(dst.GetWidth(), 3u);
  EXPECT_EQ(dst.GetHeight(), 2u);
  // The image becomes 7 >> 1 = 3 by 5 >> 1 = 2, and only blocks fully inside ROI (1, 1, 7, 5)
  // remain.
  EXPECT_EQ(ROIOf(dst), (Corners{1, 1, 3, 2}));

  const Image<unsigned char> rgb = filtertest::RandomImage<unsigned char>(5, 4, 3);
  Image<unsigned char> half;
  r.DownsampleBy2(rgb, half);
  ASSERT_EQ(half.GetWidth(), 2u);
  for (unsigned c = 0; c < 3; ++c)
    EXPECT_EQ(At(half, 1, 1, c),
              (At(rgb, 2, 2, c) + At(rgb, 3, 2, c) + At(rgb, 2, 3, c) + At(rgb, 3, 3, c)) >> 2);

  // Factor 4 on grey: 4x4 block sums, shifted by 4.
  const Image<unsigned char> big = filtertest::RandomImage<unsigned char>(16, 12);
  r.Factor_ = 4.0;
  r.Filter(big, dst);
  ASSERT_EQ(dst.GetWidth(), 4u);
  int sum = 0;
  for (unsigned y = 4; y < 8; ++y)
    for (unsigned x = 8; x < 12; ++x) sum += At(big, x, y);
  // Output (2, 1) covers source columns 8 to 11 and rows 4 to 7, and >> 4 divides by 16.
  EXPECT_EQ(At(dst, 2, 1), sum >> 4);
  EXPECT_EQ(r.PixelOffset_, 1.5);

  // Factor 8: block means rounded half up, over the whole image, in place as well.
  r.Factor_ = 8.0;
  Image<unsigned char> rgbBig = filtertest::RandomImage<unsigned char>(17, 9, 3);
  const Image<unsigned char> original = rgbBig;
  // Passing one image as both source and destination uses the in-place branch. log2 8 is exactly
  // 3, so DownsampleBPoT uses 8 x 8 blocks and gives 17 >> 3 = 2 by 9 >> 3 = 1.
  ASSERT_EQ(r.Filter(rgbBig, rgbBig), 0);
  ASSERT_EQ(rgbBig.GetWidth(), 2u);
  ASSERT_EQ(rgbBig.GetHeight(), 1u);
  for (unsigned c = 0; c < 3; ++c) {
    double s = 0;
    for (unsigned y = 0; y < 8; ++y)
      for (unsigned x = 8; x < 16; ++x) s += At(original, x, y, c);
    EXPECT_EQ(At(rgbBig, 1, 0, c), static_cast<int>(std::floor(s / 64 + 0.5)));
  }
  // The offset is 2^(3 - 1) - 0.5 = 3.5.
  EXPECT_EQ(r.PixelOffset_, 3.5);

  r.Factor_ = 1.0;
  r.Filter(big, dst);
  EXPECT_TRUE(filtertest::Values(dst) == filtertest::Values(big));
  // Factor 1 copies the values and resets the offset.
  EXPECT_EQ(r.PixelOffset_, 0.0);
}

TEST(Rescale, DownsampleToSizeAndByFactor) {
  const Image<unsigned char> grey = filtertest::RandomImage<unsigned char>(100, 50);
  ByteRescale r;
  Image<unsigned char> dst;
  ASSERT_EQ(r.Downsample(grey, dst, 40u, 20u), 0);
  // 100 / 40 = 50 / 20 = 2.5, and ceil(2.5) gives a Mean of size 3. Size 3 is odd, so the offset
  // is 0.
  EXPECT_EQ(dynamic_cast<ByteMean&>(*r.LowPass_).Size_, 3);
  EXPECT_EQ(ROIOf(dst), (Corners{1, 1, 39, 19}));
  EXPECT_EQ(r.PixelOffset_, 0.0);
  int x = 0, y = 0;
  r.GetBorders(x, y);
  // Factor_ is still 2, so GetBorders reports the low-pass border, 3 / 2 = 1.
  EXPECT_EQ(x, 1);
  // Sample (10, 4) lies at (25, 10) of the 3x3 mean: a whole pixel, so the mean itself.
  Mean<unsigned char, unsigned char> mean;
  mean.Size_ = 3;
  Image<unsigned char> smoothed;
  mean.Filter(grey, smoothed);
  // The source position is 10 · 2.5 = 25 and 4 · 2.5 = 10. Both are integers, so the fixed-point
  // weights are zero and the sample equals the smoothed pixel.
  EXPECT_EQ(At(dst, 10, 4), At(smoothed, 25, 10));

  // Factor 3: samples at 3x + 1, offset 1.
  r.Factor_ = 3.0;
  // Factor 3 is neither 2, 4 nor a power of two, so Filter resamples by the factor and gives
  // floor(100 / 3) = 33 columns.
  ASSERT_EQ(r.Filter(grey, dst), 0);
  EXPECT_EQ(dst.GetWidth(), 33u);
  // Both axes sample at 5.5 · 3 - 0.5 = 16, and ceil(3) keeps the same size-3 mean.
  EXPECT_EQ(At(dst, 5, 5), At(smoothed, 16, 16));
  EXPECT_EQ(r.PixelOffset_, 1.0);

  // A Gaussian low-pass: sigma 0.9 x 2, offset 0.
  ByteRescale g;
  g.LowPass_.reset(new Gauss<unsigned char, unsigned char>());
  ASSERT_EQ(g.Downsample(grey, dst, 50u, 25u), 0);
  // sigma = 0.9 · max(2, 2).
  EXPECT_DOUBLE_EQ(dynamic_cast<ByteGauss&>(*g.LowPass_).Sigma_, 1.8);
  // A Gauss is not a Mean, so Smooth_ stores 0.
  EXPECT_EQ(g.PixelOffset_, 0.0);
}

// Sampling stays inside the image when the new size is not smaller (the address sanitizer
// watches the reads).
TEST(Rescale, DownsampleToALargerSizeClampsItsNeighbours) {
  for (const unsigned channels : {1u, 3u}) {
    Image<unsigned char> src = filtertest::RandomImage<unsigned char>(9, 7, channels);
    ByteRescale r;
    r.LowPass_->BorderHandling_ = TBH_same;
    Image<unsigned char> dst;
    // At the same size the ratio 1 gives a Mean of size 1, a copy with the full ROI. The last
    // pixel (8, 6) samples itself, with its right and lower neighbours clamped onto it.
    ASSERT_EQ(r.Downsample(src, dst, 9u, 7u), 0);
    EXPECT_EQ(ROIOf(dst), (Corners{0, 0, 9, 7}));
    for (unsigned c = 0; c < channels; ++c) EXPECT_EQ(At(dst, 8, 6, c), At(src, 8, 6, c));
    // When doubling, fx = 0.5, so x = 17 samples 8.5. Its right neighbour is clamped to column 8,
    // which gives src(8, 6).
    ASSERT_EQ(r.Downsample(src, dst, 18u, 14u), 0);
    EXPECT_EQ(At(dst, 17, 13), At(src, 8, 6));
    // floor(9 / 0.5) = 18. The positions for x = 0 are negative and get clamped.
    ASSERT_EQ(r.Downsample(src, dst, 0.5), 0);
    EXPECT_EQ(dst.GetWidth(), 18u);
  }
}

TEST(Rescale, UpsampleAndFixedPointInterpolation) {
  Image<unsigned char> src(2, 2, 1);
  const unsigned char values[] = {0, 255, 0, 255};
  std::copy(values, values + 4, src.GetImageData());
  ByteRescale r;
  r.Factor_ = 0.5;
  Image<unsigned char> dst;
  // Factor 0.5 upsamples to floor(2 / 0.5) = 4 by 4 with a step of (2 - 1) / 4 = 0.25, so 63.75
  // and 191.25 come out truncated.
  ASSERT_EQ(r.Filter(src, dst), 0);
  ASSERT_EQ(dst.GetWidth(), 4u);
  EXPECT_EQ(At(dst, 1, 0), 63);   // x = 0.25
  EXPECT_EQ(At(dst, 3, 0), 191);  // x = 0.75
  // Upsample leaves PixelOffset_ at its default.
  EXPECT_EQ(r.PixelOffset_, 0.5);

  Image<unsigned char> planar(4, 4, 3, false);
  testing::internal::CaptureStdout();
  // The destination is fitted before the planar check, and the error text goes to stdout.
  EXPECT_EQ(r.Upsample(planar, dst, 8u, 8u), -1);
  EXPECT_NE(
      testing::internal::GetCapturedStdout().find("Upscale only implemented on interleaved images"),
      std::string::npos);

  // Midway between 0 and 255 in the grey fixed-point path.
  Image<unsigned char> ramp(4, 2, 1);
  const unsigned char rampValues[] = {0, 255, 0, 255, 0, 255, 0, 255};
  std::copy(rampValues, rampValues + 8, ramp.GetImageData());
  ByteRescale identity;  // no smaller: the mean gets size 1 and copies
  // A ratio of max(0.5, 1) = 1 gives size 1. Grey x = 1 samples 0.5, so tx = 128, and 256 · 128 ·
  // 255 >> 16 = 127.5 is truncated to 127.
  ASSERT_EQ(identity.Downsample(ramp, dst, 8u, 2u), 0);
  EXPECT_EQ(At(dst, 1, 0), 127);
}

}  // namespace
}  // namespace TARV
