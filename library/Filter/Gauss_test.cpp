#include "Filter/Gauss.h"

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Base/Image/Truncate.h"
#include "Filter/FilterTestSupport.h"

namespace TARV {
namespace {

using filtertest::At;
using filtertest::Corners;
using filtertest::ROIOf;

// One fixed pass written out from its definition: the buffer as one signal horizontally, pair
// sums exact, products and sums in double, the first and last k values and rows copied.
template <class T>
std::vector<T> ReferencePass(const Image<T>& src, const std::vector<double>& w, float threshold,
                             bool protect) {
  const int k = static_cast<int>(w.size()) - 1;
  const int width = src.GetWidth(), height = src.GetHeight(), n = width * height;
  const T* x = src.GetImageData();
  std::vector<float> t(n);
  for (int j = 0; j < n; ++j) {
    if (j < k || j >= n - k) {
      t[j] = x[j];
      continue;
    }
    double a = w[0] * x[j];
    bool keep = threshold >= x[j];
    for (int d = 1; d <= k; ++d) {
      a += w[d] * (static_cast<double>(x[j - d]) + x[j + d]);
      keep = keep || threshold >= x[j - d] || threshold >= x[j + d];
    }
    t[j] = protect && keep ? static_cast<float>(x[j]) : static_cast<float>(a);
  }
  std::vector<T> out(n);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width; ++i) {
      const int j = y * width + i;
      double a = t[j];
      bool keep = true;
      if (y >= k && y < height - k) {
        a = w[0] * t[j];
        keep = threshold >= t[j];
        for (int d = 1; d <= k; ++d) {
          a += w[d] * (static_cast<double>(t[j - d * width]) + t[j + d * width]);
          keep = keep || threshold >= t[j - d * width] || threshold >= t[j + d * width];
        }
        if (!protect) keep = false;
      }
      const double v = keep ? t[j] : a;
      out[j] = std::is_same<T, float>::value ? static_cast<T>(v) : TruncateToLowByte(v);
    }
  return out;
}

template <class T>
std::vector<double> PassTaps(const Gauss<T, T>& g, int k) {
  const Vector<float>& taps = g.Kernel_.KernelH_;
  EXPECT_EQ(taps.size(), 2 * k + 1);
  std::vector<double> w;
  for (int d = 0; d <= k; ++d) w.push_back(taps[k + d]);
  return w;
}

// The fixed pass of half width k.
template <class T>
int RunPass(Gauss<T, T>& g, int k, const Image<T>& src, Image<T>& dst) {
  switch (k) {
    case 1:
      return g.Filter3x3Grey(src, dst);
    case 2:
      return g.Filter5x5Grey(src, dst);
    case 3:
      return g.Filter7x7Grey(src, dst);
    case 4:
      return g.Filter9x9Grey(src, dst);
    case 5:
      return g.Filter11x11Grey(src, dst);
    default:
      return g.Filter13x13Grey(src, dst);
  }
}

template <class T>
void ExpectFixedPassesFollowTheirArithmetic() {
  Image<T> src = filtertest::RandomImage<T>(37, 19);
  src.SetROICorners(2, 1, 30, 18);
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    Gauss<T, T> g;
    g.Sigma_ = 0.4 * k;
    const auto run = [&] {
      Image<T> dst;
      EXPECT_EQ(RunPass(g, k, src, dst), 0);
      EXPECT_EQ(ROIOf(dst), (Corners{2u + k, 1u + k, 30u - k, 18u - k}));
      return filtertest::Values(dst);
    };
    const auto got = filtertest::SameInEveryVectorUnit<std::vector<T>>(run);
    EXPECT_TRUE(got == ReferencePass(src, PassTaps(g, k), 0.0f, false));
  }
  for (int k = 1; k <= 2; ++k) {
    Gauss<T, T> g;
    Image<T> dst;
    const float threshold = 60.0f;
    k == 1 ? g.Filter3x3GreyThreshold(src, dst, threshold)
           : g.Filter5x5GreyThreshold(src, dst, threshold);
    EXPECT_TRUE(filtertest::Values(dst) == ReferencePass(src, PassTaps(g, k), threshold, true))
        << k;
  }
}

TEST(Gauss, FixedPassesFollowTheirArithmeticInEveryVectorBuild) {
  ExpectFixedPassesFollowTheirArithmetic<unsigned char>();
  ExpectFixedPassesFollowTheirArithmetic<float>();
}

TEST(Gauss, DefaultsOnGreyAndColourImages) {
  const Image<unsigned char> grey = filtertest::RandomImage<unsigned char>(40, 30);
  Gauss<unsigned char, unsigned char> g;
  EXPECT_EQ(g.BorderHandling_, TBH_valid);
  Image<unsigned char> dst;
  ASSERT_EQ(g.Filter(grey, dst), 0);
  EXPECT_EQ(ROIOf(dst), (Corners{3, 3, 37, 27}));
  EXPECT_EQ(g.Kernel_.KernelH_.size(), 5);  // the filter's own kernel stays the 5-tap one
  // One 7x7 pass with sigma 0.7, whose ratio makes the half width exactly 3.
  Gauss<unsigned char, unsigned char> pass;
  Image<unsigned char> expected;
  pass.Filter7x7Grey(grey, expected);
  EXPECT_NEAR(pass.Ratio_, 5.1392e-05, 1e-8);
  EXPECT_TRUE(filtertest::Values(dst) == filtertest::Values(expected));

  // Three channels: the convolution with the 5-tap kernel, ROI shrunk by 2.
  const Image<unsigned char> rgb = filtertest::RandomImage<unsigned char>(40, 30, 3);
  Image<unsigned char> colour, viaConvolution;
  ASSERT_EQ(g.Filter(rgb, colour), 0);
  EXPECT_EQ(ROIOf(colour), (Corners{2, 2, 38, 28}));
  g.Convolution<unsigned char, unsigned char>::FilterInt(rgb, viaConvolution);
  EXPECT_TRUE(filtertest::Values(colour) == filtertest::Values(viaConvolution));

  // Under TBH_same a grey image goes to the convolution too.
  g.BorderHandling_ = TBH_same;
  Image<unsigned char> same;
  g.Filter(grey, same);
  EXPECT_EQ(ROIOf(same), (Corners{0, 0, 40, 30}));
  g.Convolution<unsigned char, unsigned char>::FilterInt(grey, viaConvolution);
  EXPECT_TRUE(filtertest::Values(same) == filtertest::Values(viaConvolution));
}

TEST(Gauss, SigmaChoosesCopyPassOrIteration) {
  struct Case {
    double sigma, ratio;
    int channels;
    int taps;          // kernel length of the filter itself
    unsigned shrink;   // ROI shrink without reset
    double passSigma;  // 0: the image is copied
  };
  const double e = std::exp(1.0);
  const Case cases[] = {
      {0.2, (1 + std::pow(e, -12.5)) / 2, 1, 1, 0, 0.0},
      {0.0, 0.01, 3, 1, 0, 0.0},
      {0.5, (std::pow(e, -2.0) + std::pow(e, -8.0)) / 2, 1, 3, 2, 0.5},
      {3.0, 0.01, 1, 19, 12, 2.12132},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigma);
    Image<float> src = filtertest::RandomImage<float>(60, 50, c.channels);
    src.SetROICorners(1, 2, 59, 49);
    Gauss<float, float> g;
    g.Sigma_ = c.sigma;
    g.Ratio_ = c.ratio;
    Image<float> dst;
    ASSERT_EQ(g.Filter(src, dst), 0);
    EXPECT_EQ(g.Kernel_.KernelH_.size(), c.taps);
    EXPECT_EQ(ROIOf(dst), (Corners{1 + c.shrink, 2 + c.shrink, 59 - c.shrink, 49 - c.shrink}));
    if (c.passSigma == 0.0) {
      EXPECT_TRUE(filtertest::Values(dst) == filtertest::Values(src));
      continue;
    }
    // The same passes by hand.
    Gauss<float, float> pass;
    pass.Sigma_ = c.sigma > 2 ? c.sigma / static_cast<float>(std::sqrt(2.0)) : c.sigma;
    EXPECT_NEAR(pass.Sigma_, c.passSigma, 1e-5);
    Image<float> expected;
    if (c.shrink == 2) {
      pass.Filter5x5Grey(src, expected);
    } else {
      pass.Filter13x13Grey(src, expected);
      pass.Filter13x13Grey(expected, expected);
    }
    EXPECT_TRUE(filtertest::Values(dst) == filtertest::Values(expected));
    Image<float> reset;
    g.IterativeFilterGrey(src, reset, true);
    EXPECT_EQ(ROIOf(reset), (Corners{0, 0, 60, 50}));
  }
}

TEST(Gauss, ConstantImagesNarrowROIsThresholdsAndCopies) {
  // A constant image stays constant inside the ROI (bytes may lose one by truncation).
  for (const double sigma : {0.7, 1.0, 2.0, 3.0}) {
    Gauss<unsigned char, unsigned char> g;
    g.Sigma_ = sigma;
    Image<unsigned char> dst;
    g.Filter(filtertest::ConstantImage<unsigned char>(50, 40, 200), dst);
    const Corners r = ROIOf(dst);
    for (unsigned y = r.uly; y < r.lry; ++y)
      for (unsigned x = r.ulx; x < r.lrx; ++x) ASSERT_NEAR(At(dst, x, y), 199.5, 0.5) << sigma;
  }
  // A ROI two pixels wide under a 5x5 pass: both x corners become the midpoint.
  Image<unsigned char> narrow = filtertest::RandomImage<unsigned char>(20, 20);
  narrow.SetROICorners(6, 0, 8, 20);
  Gauss<unsigned char, unsigned char> g;
  Image<unsigned char> dst;
  g.Filter5x5Grey(narrow, dst);
  EXPECT_EQ(ROIOf(dst), (Corners{7, 2, 7, 18}));

  // Threshold 0 and one 0 pixel: it and its neighbours along each pass keep their input.
  Image<float> spot = filtertest::ConstantImage<float>(9, 9, 10.0f);
  spot.GetImageDataArray()[4][4] = 0.0f;
  spot.GetImageDataArray()[0][8] = 50.0f;
  Gauss<float, float> t;
  t.Sigma_ = 1.0;
  Image<float> protectedDst;
  t.Filter3x3GreyThreshold(spot, protectedDst, 0.0f);
  EXPECT_EQ(At(protectedDst, 4, 4), 0.0f);
  EXPECT_EQ(At(protectedDst, 3, 4), 10.0f);
  EXPECT_EQ(At(protectedDst, 4, 5), 10.0f);
  // The last pixel of row 0 is the left neighbour of the first of row 1 in the signal.
  EXPECT_GT(At(protectedDst, 0, 1), 10.0f);

  // A copy of a filter that has filtered gives the same output.
  Image<unsigned char> big = filtertest::RandomImage<unsigned char>(80, 60);
  Gauss<unsigned char, unsigned char> iterated;
  iterated.Sigma_ = 3.0;
  Image<unsigned char> first, second;
  iterated.Filter(big, first);
  std::unique_ptr<Gauss<unsigned char, unsigned char>> copy(iterated.Clone());
  copy->Filter(big, second);
  EXPECT_TRUE(filtertest::Values(first) == filtertest::Values(second));
  EXPECT_EQ(ROIOf(first), ROIOf(second));
}

TEST(Gauss, FloatSmoothingAgreesWithOpenCVAwayFromTheBorder) {
  for (const double sigma : {0.7, 1.0, 2.0}) {
    SCOPED_TRACE(sigma);
    Image<float> src = filtertest::RandomImage<float>(64, 48);
    for (const BorderHandling handling : {TBH_valid, TBH_same}) {
      Gauss<float, float> g;
      g.Sigma_ = sigma;
      g.BorderHandling_ = handling;
      Image<float> dst;
      ASSERT_EQ(g.Filter(src, dst), 0);
      // The taps actually used: the fixed pass's for TBH_valid, the filter's own otherwise.
      Gauss<float, float> pass;
      pass.Sigma_ = sigma;
      Image<float> scratch;
      if (handling == TBH_valid) {
        const double c = 1.0 / std::sqrt(-2.0 * std::log(0.01));
        const int k = std::min(6, static_cast<int>(sigma / c) + 1);
        RunPass(pass, k, src, scratch);
      } else {
        pass.FilterFloat(src, scratch);
      }
      const Vector<float>& taps = pass.Kernel_.KernelH_;
      cv::Mat kernel(taps.size(), 1, CV_32F, const_cast<float*>(&taps[0]));
      cv::Mat expected;
      cv::sepFilter2D(filtertest::AsMat(src), expected, CV_32F, kernel, kernel);
      const int border = taps.size() / 2;
      for (int y = border; y < 48 - border; ++y)
        for (int x = border; x < 64 - border; ++x)
          ASSERT_NEAR(At(dst, x, y), expected.at<float>(y, x), 1e-4) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace TARV
