/*
 * Tests Convolution against a plain per-pixel reference for both arithmetics, against
 * hand-computed border and path results, and against OpenCV away from the border.
 * ReferenceSeparable recomputes the integer and float sums from the kernel definitions, and
 * ByChannel lays the filter's output out in the same channel, row, column order, so the two
 * vectors compare with ==. Further cases cover the destination's shape and buffer reuse, the
 * output ROI under each border handling, the refusal of TBH_full and channel separation in the 2-D
 * pass.
 */
#include "Filter/Convolution.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Base/Image/Truncate.h"
#include "Filter/FilterTestSupport.h"

namespace TARV {
namespace {

using filtertest::At;
using filtertest::Corners;
using filtertest::ROIOf;

Vector<float> Taps(std::initializer_list<float> taps) {
  Vector<float> v(static_cast<int>(taps.size()));
  int i = 0;
  for (float t : taps) v[i++] = t;
  return v;
}

template <class T>
void SetSeparable(Convolution<T, T>& conv, const Vector<float>& h, const Vector<float>& v,
                  int inputBits) {
  // Sets the float taps, then derives integer taps and one shift, shared by the horizontal,
  // vertical and 2-D kernels, from the input bit depth.
  conv.Kernel_.SetSeparable(h, v, true);
  const int s = conv.Kernel_.ComputeIntShift(inputBits, 31);
  conv.Kernel_.CreateIntKernels(s, s, s);
}

// The sums written out pixel by pixel, straight from their definition: the oracle of the
// vectorised passes.
int IntValue(unsigned char v) {
  return v;
}
int IntValue(float v) {
  return TruncateToInt(v);
}
// A right shift, or a left shift for a negative shift, matching IntStore.
int Shifted(int sum, int shift) {
  return shift >= 0 ? sum >> shift : sum << -shift;
}
// Keeps the low eight bits, matching IntStore for unsigned char.
unsigned char StoreInt(int v, unsigned char) {
  return static_cast<unsigned char>(v);
}
float StoreInt(int v, float) {
  return static_cast<float>(v);
}
unsigned char StoreFloat(float v, unsigned char) {
  return TruncateToLowByte(v);
}
float StoreFloat(float v, float) {
  return v;
}

template <class T>
std::vector<T> ReferenceSeparable(const Image<T>& src, const FilterKernel& k, bool integer) {
  const int w = src.GetWidth(), h = src.GetHeight(), ch = src.GetChannelCount();
  const int hwH = (k.KernelH_.size() - 1) >> 1, hwV = (k.KernelV_.size() - 1) >> 1;
  std::vector<T> out;
  // Holds one channel's horizontal result, either the shifted integer sum or the float sum; a
  // double represents both exactly.
  std::vector<double> t(static_cast<std::size_t>(w) * h);
  for (int c = 0; c < ch; ++c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Both sums are formed on every pixel, and only the one for the requested path is kept.
        int si = 0;
        float sf = 0.0f;
        for (int i = 0; i < k.KernelH_.size(); ++i) {
          const int xx = x + hwH - i;
          if (xx < 0 || xx >= w) continue;
          const T p = At(src, xx, y, c);
          si += k.KernelHInt_[i] * IntValue(p);
          // Each product is formed in double and the sum is rounded back to float after every tap,
          // matching FloatAdd.
          sf = static_cast<float>(sf + static_cast<double>(k.KernelH_[i]) * p);
        }
        t[y * w + x] = integer ? Shifted(si, k.ShiftH_) : sf;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int si = 0;
        float sf = 0.0f;
        for (int i = 0; i < k.KernelV_.size(); ++i) {
          const int yy = y + hwV - i;
          if (yy < 0 || yy >= h) continue;
          // The integer path reads the shifted horizontal sum back as an int, and the float path
          // below reads it as a float.
          si += k.KernelVInt_[i] * static_cast<int>(t[yy * w + x]);
          sf = static_cast<float>(sf + static_cast<double>(k.KernelV_[i]) *
                                           static_cast<float>(t[yy * w + x]));
        }
        // Values are appended by channel, then row, then column.
        out.push_back(integer ? StoreInt(Shifted(si, k.ShiftV_), T()) : StoreFloat(sf, T()));
      }
  }
  return out;
}

// The destination's values channel by channel, in the reference's order.
template <class T>
std::vector<T> ByChannel(const Image<T>& image) {
  std::vector<T> out;
  for (unsigned c = 0; c < image.GetChannelCount(); ++c)
    for (unsigned y = 0; y < image.GetHeight(); ++y)
      for (unsigned x = 0; x < image.GetWidth(); ++x) out.push_back(At(image, x, y, c));
  return out;
}

template <class T>
void ExpectBothPathsFollowTheirArithmetic(int inputBits) {
  struct Case {
    unsigned channels;
    bool interleaved;
    Vector<float> h, v;
  };
  // An odd 5 x 3 kernel on one channel; even 2 x 4 taps on interleaved pixels, where the centre
  // sits at the lower middle tap; and a planar 7-tap kernel with negative taps, which exercises
  // signed sums and shifts. With 11 rows, each plane fits in one strip of 32.
  const Case cases[] = {
      {1, true, Taps({0.05f, 0.25f, 0.4f, 0.25f, 0.05f}), Taps({0.25f, 0.5f, 0.25f})},
      {3, true, Taps({0.3f, 0.7f}), Taps({0.1f, 0.2f, 0.3f, 0.4f})},
      {3, false, Taps({0.013354f, 0.108455f, 0.24303f, 0.f, -0.24303f, -0.108455f, -0.013354f}),
       Taps({0.2f, 0.6f, 0.2f})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, interleaved " << c.interleaved);
    const Image<T> src = filtertest::RandomImage<T>(23, 11, c.channels, c.interleaved);
    Convolution<T, T> conv;
    SetSeparable(conv, c.h, c.v, inputBits);
    for (const bool integer : {false, true}) {
      const auto run = [&] {
        Image<T> dst;
        EXPECT_EQ(integer ? conv.FilterInt(src, dst) : conv.FilterFloat(src, dst), 0);
        return ByChannel(dst);
      };
      const std::vector<T> got = filtertest::SameInEveryVectorUnit<std::vector<T>>(run);
      // Exact equality: each path must reproduce the reference bit for bit.
      EXPECT_TRUE(got == ReferenceSeparable(src, conv.Kernel_, integer)) << "integer " << integer;
    }
  }
}

TEST(Convolution, SeparablePathsFollowTheirArithmeticInEveryVectorBuild) {
  ExpectBothPathsFollowTheirArithmetic<unsigned char>(8);
  ExpectBothPathsFollowTheirArithmetic<float>(8);
}

TEST(Convolution, ConstantImageLosesWeightAtTheBorder) {
  Convolution<unsigned char, unsigned char> conv;
  SetSeparable(conv, Taps({0.25f, 0.5f, 0.25f}), Taps({0.25f, 0.5f, 0.25f}), 8);
  const Image<unsigned char> src = filtertest::ConstantImage<unsigned char>(6, 5, 100);
  Image<unsigned char> dst;
  ASSERT_EQ(conv.FilterFloat(src, dst), 0);
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 0; x < 6; ++x) {
      // [0.25, 0.5, 0.25] on a constant 100: an edge pixel loses one 0.25 tap, giving 100 * 0.75 =
      // 75; a corner loses one tap in each direction, giving 100 * 0.75 * 0.75 = 56.25, truncated
      // to 56.
      const int edges = (x == 0 || x == 5) + (y == 0 || y == 4);
      EXPECT_EQ(At(dst, x, y), edges == 0 ? 100 : edges == 1 ? 75 : 56) << x << "," << y;
    }
}

TEST(Convolution, PathChoiceAndDestinationShape) {
  // The box of 3 floors twice in integers (90 -> 89 -> 88) and keeps 90 in floats.
  const Vector<float> box = Taps({1 / 3.f, 1 / 3.f, 1 / 3.f});
  Convolution<unsigned char, unsigned char> bytes;
  SetSeparable(bytes, box, box, 8);
  Image<unsigned char> b;
  // Both storage types are unsigned char, so Filter takes the integer path; the float filter below
  // takes the float path.
  bytes.Filter(filtertest::ConstantImage<unsigned char>(5, 5, 90), b);
  EXPECT_EQ(At(b, 2, 2), 88);
  Convolution<float, float> floats;
  SetSeparable(floats, box, box, 32);
  Image<float> f;
  floats.Filter(filtertest::ConstantImage<float>(5, 5, 90.0f), f);
  EXPECT_NEAR(At(f, 2, 2), 90.0f, 1e-4);

  // A destination of the right shape keeps its buffer; one of equal pixel count does not.
  const Image<unsigned char> src = filtertest::RandomImage<unsigned char>(8, 4);
  Image<unsigned char> same(8, 4, 1);
  const unsigned char* buffer = same.GetImageData();
  bytes.Filter(src, same);
  EXPECT_EQ(same.GetImageData(), buffer);
  // A 4 x 8 destination has the same pixel count as the 8 x 4 source but is refitted to the
  // source's shape.
  Image<unsigned char> other(4, 8, 1);
  bytes.Filter(src, other);
  EXPECT_EQ(other.GetWidth(), 8u);
  EXPECT_EQ(other.GetHeight(), 4u);
}

TEST(Convolution, OneAndTwoTapKernels) {
  const Image<unsigned char> src = filtertest::RandomImage<unsigned char>(9, 6, 3);
  Convolution<unsigned char, unsigned char> one;
  SetSeparable(one, Taps({1.0f}), Taps({1.0f}), 8);
  // A product v * 16384 shifted right by 14 gives v back, so the filter copies the image.
  EXPECT_EQ(one.Kernel_.KernelHInt_[0], 16384);
  EXPECT_EQ(one.Kernel_.ShiftH_, 14);
  for (const bool integer : {false, true}) {
    Image<unsigned char> dst;
    integer ? one.FilterInt(src, dst) : one.FilterFloat(src, dst);
    EXPECT_TRUE(filtertest::Values(dst) == filtertest::Values(src));
    // The half width is (1 - 1) >> 1 = 0, so the default TBH_valid leaves the ROI whole.
    EXPECT_EQ(ROIOf(dst), (Corners{0, 0, 9, 6}));
  }

  const Image<float> f = filtertest::RandomImage<float>(9, 1);
  Convolution<float, float> two;
  SetSeparable(two, Taps({0.25f, 0.75f}), Taps({1.0f}), 32);
  Image<float> out;
  two.Filter(f, out);
  // With two taps the centre is tap 0 (hw = 0): tap 0 weighs x and tap 1 weighs x - 1, so at x = 0
  // only 0.25 of the pixel's own value remains.
  EXPECT_FLOAT_EQ(At(out, 0, 0), 0.25f * At(f, 0, 0));
  for (unsigned x = 1; x < 9; ++x)
    EXPECT_FLOAT_EQ(At(out, x, 0), 0.25f * At(f, x, 0) + 0.75f * At(f, x - 1, 0));
  EXPECT_EQ(ROIOf(out), (Corners{0, 0, 9, 1}));
}

TEST(Convolution, OutputROIFollowsTheBorderHandling) {
  struct Case {
    BorderHandling handling;
    Corners source, expected;
  };
  // Five taps give h = 2: (0, 0, 20, 10) shrinks to (2, 2, 18, 8), the small ROI (5, 5, 7, 7)
  // crosses to (7, 7, 5, 5) and is stored as computed, and TBH_same copies the source ROI.
  const Case cases[] = {
      {TBH_valid, {0, 0, 20, 10}, {2, 2, 18, 8}},
      {TBH_valid, {5, 5, 7, 7}, {7, 7, 5, 5}},
      {TBH_same, {3, 1, 17, 9}, {3, 1, 17, 9}},
  };
  Convolution<unsigned char, unsigned char> conv;
  const Vector<float> five = Taps({0.1f, 0.2f, 0.4f, 0.2f, 0.1f});
  SetSeparable(conv, five, five, 8);
  for (const Case& c : cases) {
    Image<unsigned char> src = filtertest::RandomImage<unsigned char>(20, 10);
    src.SetROICorners(c.source.ulx, c.source.uly, c.source.lrx, c.source.lry);
    conv.BorderHandling_ = c.handling;
    // The clone carries the kernel and the border handling, so it must give the same ROI.
    std::unique_ptr<Convolution<unsigned char, unsigned char>> clone(conv.Clone());
    for (auto* filter : {&conv, clone.get()}) {
      Image<unsigned char> dst;
      EXPECT_EQ(filter->Filter(src, dst), 0);
      EXPECT_EQ(ROIOf(dst), c.expected) << c.source;
    }
  }
  int x = 0, y = 0;
  conv.BorderHandling_ = TBH_valid;
  // Under TBH_valid GetBorders reports the kernel lengths, 5 and 5; under TBH_same both values are
  // 0.
  conv.GetBorders(x, y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  conv.BorderHandling_ = TBH_same;
  conv.GetBorders(x, y);
  EXPECT_EQ(x + y, 0);
  EXPECT_EQ((Convolution<float, float>().BorderHandling_), TBH_valid);
}

TEST(Convolution, FullBorderHandlingIsRefused) {
  Convolution<float, float> conv;
  SetSeparable(conv, Taps({0.5f, 0.5f}), Taps({0.5f, 0.5f}), 32);
  conv.BorderHandling_ = TBH_full;
  const Image<float> src = filtertest::RandomImage<float>(7, 3);
  Image<float> dst;
  testing::internal::CaptureStdout();
  EXPECT_EQ(conv.FilterFloat(src, dst), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("::FilterFloat\n  BorderHandling TBH_full not implemented\n"),
            std::string::npos)
      << out;
  // The destination was fitted before the refusal.
  EXPECT_EQ(dst.GetWidth(), 7u);
  EXPECT_EQ(dst.GetHeight(), 3u);
}

TEST(Convolution, TwoDimensionalKernelKeepsChannelsApart) {
  const Image<unsigned char> src = filtertest::RandomImage<unsigned char>(6, 3, 3);
  Convolution<unsigned char, unsigned char> conv;
  // A 1 x 3 kernel whose only nonzero tap is K[0][2] = 1: hw_c = 1, so column 2 weighs src(x - 1).
  // At x = 0 that tap falls outside the image and the output is 0, and each channel must read its
  // own left neighbour.
  conv.Kernel_.Kernel2D_ = Matrix<float>(1, 3);
  conv.Kernel_.Kernel2D_[0][2] = 1.0f;
  const int s = conv.Kernel_.ComputeIntShift(8, 31);
  conv.Kernel_.CreateIntKernels(s, s, s);
  for (const bool integer : {false, true}) {
    Image<unsigned char> dst;
    integer ? conv.FilterInt(src, dst) : conv.FilterFloat(src, dst);
    for (unsigned c = 0; c < 3; ++c)
      for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 6; ++x)
          EXPECT_EQ(At(dst, x, y, c), (x == 0 ? 0 : At(src, x - 1, y, c)));
  }
}

TEST(Convolution, FloatPathAgreesWithOpenCVAwayFromTheBorder) {
  Image<float> src = filtertest::RandomImage<float>(64, 48);
  const Vector<float> h =
      Taps({0.004433f, 0.054006f, 0.242036f, 0.39905f, 0.242036f, 0.054006f, 0.004433f});
  const Vector<float> v = Taps({0.2f, 0.5f, 0.3f});
  Convolution<float, float> conv;
  SetSeparable(conv, h, v, 32);
  Image<float> dst;
  ASSERT_EQ(conv.Filter(src, dst), 0);
  // OpenCV correlates: our tap k weighs offset hw - k, so its kernels are ours reversed.
  cv::Mat kx(1, h.size(), CV_32F), ky(v.size(), 1, CV_32F);
  for (int i = 0; i < h.size(); ++i) kx.at<float>(0, i) = h[h.size() - 1 - i];
  for (int i = 0; i < v.size(); ++i) ky.at<float>(i, 0) = v[v.size() - 1 - i];
  cv::Mat expected;
  // sepFilter2D applies its own border rule, so only pixels at least 3 from every edge are
  // compared: the 7-tap horizontal kernel reaches 3 pixels and the 3-tap vertical kernel reaches
  // 1.
  cv::sepFilter2D(filtertest::AsMat(src), expected, CV_32F, kx, ky);
  for (int y = 3; y < 45; ++y)
    for (int x = 3; x < 61; ++x)
      ASSERT_NEAR(At(dst, x, y), expected.at<float>(y, x), 2e-4) << x << "," << y;
}

}  // namespace
}  // namespace TARV
