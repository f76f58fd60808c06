/*
 * Checks the hue conversions of ImageConvert against fixed single-pixel tables, against integer
 * reference formulas for every pixel of the EveryColour images, and on the float, BGR, BGRA, int
 * and refusal paths. Pixels are built with MakeImage and read back through AllValues or the raw
 * data. Printed captures diagnostic output, which the float and refusal tests inspect.
 * Destinations start empty, so the first conversion creates them; the scaling and refusal loops
 * reuse theirs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertTestImages.h"

namespace TARV {
namespace {

using namespace ConvertTesting;

using Operation = int (*)(const Image<unsigned char>&, Image<unsigned char>&);

// One case: the input pixel in R, G, B order and all three output values expected from the
// conversion.
struct ByteCase {
  std::vector<unsigned char> rgb;
  std::vector<unsigned char> expected;
};

// Each case becomes a 1x1 three-channel RGB image converted into an empty destination; a non-zero
// result stops the helper, and a value mismatch reports the input pixel.
void ExpectPixels(Operation op, ImageBase::ColorModel target, const std::vector<ByteCase>& cases) {
  for (const ByteCase& c : cases) {
    const Image<unsigned char> source = MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_RGB, c.rgb);
    Image<unsigned char> out;
    ASSERT_EQ(op(source, out), 0);
    EXPECT_EQ(out.GetColorModel(), target);
    EXPECT_EQ(AllValues(out), c.expected)
        << int(c.rgb[0]) << " " << int(c.rgb[1]) << " " << int(c.rgb[2]);
  }
}

TEST(HueModels, UnsignedCharTables) {
  // Magenta's hue is (0 - 255) * 256 / 255 = -256 in sector 0, divided by 6 toward zero. Its value
  // is the rounded weighted sum 0.299 * 255 + 0.114 * 255 + 0.5 = 105.8, so 105. Grey and black
  // both get hue 171 and saturation 0.
  ExpectPixels(ImageConvert::ToHSV<unsigned char>, ImageBase::CM_HSV,
               {{{255, 0, 0}, {0, 255, 76}},
                {{0, 0, 255}, {170, 255, 29}},
                {{255, 0, 255}, {214, 255, 105}},  // hue -42 wraps to 214
                {{0, 255, 0}, {85, 255, 150}},
                {{100, 100, 100}, {171, 0, 100}},
                {{0, 0, 0}, {171, 0, 0}}});
  // For (255, 128, 128) the lightness is 191 > 127, so saturation is 127 * 255 / 383 = 84. Pure
  // red has lightness 127, so it divides by 510 - d = 255 and gets 255.
  ExpectPixels(ImageConvert::ToHSL<unsigned char>, ImageBase::CM_HSL,
               {{{255, 0, 0}, {0, 255, 127}},
                {{255, 128, 128}, {0, 84, 191}},
                {{255, 0, 255}, {213, 255, 127}},  // hue -42 is stored as -43
                {{0, 255, 0}, {85, 255, 127}},
                {{10, 10, 10}, {171, 0, 10}}});
  // Byte hsL is centred on 127 with radius 127. Red has x = 0 and y = 510, so the components are 0
  // + 127.5 and 127 + 127.5, truncated to 127 and 254. Green has x = 255 and y = -255 over length
  // 360.6, giving 217 and 37. Grey returns the centre twice with its lightness.
  ExpectPixels(ImageConvert::TohsL<unsigned char>, ImageBase::CM_hsL,
               {{{255, 0, 0}, {127, 254, 127}},
                {{0, 255, 0}, {217, 37, 127}},
                {{128, 128, 128}, {127, 127, 128}}});
}

// Integer arithmetic with truncating divisions, as the byte kernels are specified.
std::array<unsigned char, 3> HsvReference(int r, int g, int b, bool planar) {
  const int max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  // Black returns before saturation divides by max.
  if (max == 0) return {171, 0, 0};
  int hue = 171;
  if (d != 0) {
    const int h = r == max   ? ((g - b) * 256) / d
                  : g == max ? ((b - r) * 256) / d + 512
                             : ((r - g) * 256) / d + 1024;
    hue = static_cast<unsigned char>(h / 6);
  }
  // The planar variant subtracts the truncated min share from 255, so it comes out one higher
  // whenever that share is not whole.
  const int saturation =
      planar ? 255 - static_cast<int>(255.0 * min / max) : static_cast<int>(255.0 * d / max);
  const int value = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
  return {static_cast<unsigned char>(hue), static_cast<unsigned char>(saturation),
          static_cast<unsigned char>(value)};
}

std::array<unsigned char, 3> HslReference(int r, int g, int b) {
  const int max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  const int lightness = (max + min) / 2;
  if (d == 0) return {171, 0, static_cast<unsigned char>(lightness)};
  const int saturation = lightness > 127 ? d * 255 / (max + min) : d * 255 / (510 - d);
  int h = r == max   ? ((g - b) * 255) / d
          : g == max ? ((b - r) * 255) / d + 510
                     : ((r - g) * 255) / d + 1020;
  h /= 6;
  // Negative hues move one step lower before the byte cast, as HslBytes does.
  return {static_cast<unsigned char>(h < 0 ? h - 1 : h), static_cast<unsigned char>(saturation),
          static_cast<unsigned char>(lightness)};
}

// Compares interleaved HSV, planar HSV and interleaved HSL byte output with the integer references
// for every pixel. This checks that the float-division quotients and the unconditional selects of
// the kernels match exact integer division.
TEST(HueModels, UnsignedCharKernelsAreExactForEveryColour) {
  const Image<unsigned char> interleaved = EveryColour(true);
  const Image<unsigned char> planar = EveryColour(false);
  Image<unsigned char> hsv, planarHsv, hsl;
  ASSERT_EQ(ImageConvert::ToHSV(interleaved, hsv), 0);
  ASSERT_EQ(ImageConvert::ToHSV(planar, planarHsv), 0);
  ASSERT_EQ(ImageConvert::ToHSL(interleaved, hsl), 0);
  const std::size_t n = interleaved.GetPixelCount();
  // Plain comparisons (a gtest assertion per colour would dominate the run time).
  std::size_t wrong[3] = {0, 0, 0}, firstWrong[3] = {0, 0, 0};
  // Planar output holds three planes of n values each, so pixel i's channels are at i, n + i and
  // 2n + i.
  const unsigned char* p = planarHsv.GetImageData();
  for (std::size_t i = 0; i < n; ++i) {
    const int r = EveryColourValue(i, 0), g = EveryColourValue(i, 1), b = EveryColourValue(i, 2);
    const std::array<unsigned char, 3> got[3] = {
        {hsv.GetImageData()[3 * i], hsv.GetImageData()[3 * i + 1], hsv.GetImageData()[3 * i + 2]},
        {p[i], p[n + i], p[2 * n + i]},
        {hsl.GetImageData()[3 * i], hsl.GetImageData()[3 * i + 1], hsl.GetImageData()[3 * i + 2]}};
    const std::array<unsigned char, 3> expected[3] = {
        HsvReference(r, g, b, false), HsvReference(r, g, b, true), HslReference(r, g, b)};
    for (int k = 0; k < 3; ++k) {
      if (got[k] == expected[k]) continue;
      // Counts mismatches per kernel and keeps the index of the first, which the final
      // expectations report.
      if (wrong[k]++ == 0) firstWrong[k] = i;
    }
  }
  const char* names[3] = {"HSV", "planar HSV", "HSL"};
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(wrong[k], 0u) << names[k] << ", first at colour " << firstWrong[k];
}

// Converts the same pixel in both data orders. Saturation differs by one, and each destination
// keeps its source's data order.
TEST(HueModels, PlanarHSVSaturationRoundsFromTheOtherSide) {
  const Image<unsigned char> interleaved =
      MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_RGB, {7, 1, 1});
  const Image<unsigned char> planar =
      MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_RGB, {7, 1, 1}, false);
  Image<unsigned char> a, b;
  ASSERT_EQ(ImageConvert::ToHSV(interleaved, a), 0);
  ASSERT_EQ(ImageConvert::ToHSV(planar, b), 0);
  EXPECT_EQ(a.GetImageData()[1], 218);  // 255 * 6 / 7 = 218.57
  EXPECT_EQ(b.GetImageData()[1], 219);  // 255 - 255 * 1 / 7 = 255 - 36.43
  EXPECT_TRUE(a.IsInterleaved());
  EXPECT_FALSE(b.IsInterleaved());
  EXPECT_EQ(b.GetWidthStep(), 1);
}

// These inputs already lie in 0..1, so they are not scaled. HSL greys always get hue 240, while
// HSV greys get 0 interleaved and 240 planar; planar black also gets 240 with value 0. Printed
// captures the copy warning that each float HSV and HSL call prints.
TEST(HueModels, FloatTablesAndGreyHues) {
  struct Case {
    std::vector<float> rgb;
    bool interleaved;
    std::vector<float> hsv, hsl;
  };
  const std::vector<Case> cases = {
      {{1, 0, 0}, true, {0, 1, 0.299f}, {0, 1, 0.5f}},
      {{1, 0.5f, 0.5f}, true, {0, 0.5f, 0.5f + 0.299f * 0.5f}, {0, 1.0f / 3, 0.75f}},
      {{0, 0, 1}, true, {240, 1, 0.114f}, {240, 1, 0.5f}},
      {{1, 0, 1}, true, {300, 1, 0.413f}, {300, 1, 0.5f}},
      {{0.5f, 0.5f, 0.5f}, true, {0, 0, 0.5f}, {240, 0, 0.5f}},
      {{0.5f, 0.5f, 0.5f}, false, {240, 0, 0.5f}, {240, 0, 0.5f}},
      {{0, 0, 0}, false, {240, 0, 0}, {240, 0, 0}},
  };
  for (const Case& c : cases) {
    const Image<float> source = MakeImage<float>(1, 1, 3, ImageBase::CM_RGB, c.rgb, c.interleaved);
    Image<float> hsv, hsl;
    Printed([&] {
      ASSERT_EQ(ImageConvert::ToHSV(source, hsv), 0);
      ASSERT_EQ(ImageConvert::ToHSL(source, hsl), 0);
    });
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(hsv.GetImageData()[k], c.hsv[k], 1e-6) << k << " interleaved " << c.interleaved;
      EXPECT_NEAR(hsl.GetImageData()[k], c.hsl[k], 1e-6) << k << " interleaved " << c.interleaved;
    }
  }
}

// Both calls print the warning, because the working copy is made on every call whatever the value
// range; the range check only decides whether the copy is scaled.
TEST(HueModels, FloatImagesAreScaledIntoUnitRangeWithAWarningEveryCall) {
  // 0..255 spans the whole image: scaled by 1/255, so (255, 0, 0) reads as (1, 0, 0).
  const Image<float> source = MakeImage<float>(2, 1, 3, ImageBase::CM_RGB, {255, 0, 0, 51, 51, 51});
  Image<float> hsv;
  for (int call = 0; call < 2; ++call) {
    const std::string printed = Printed([&] { ASSERT_EQ(ImageConvert::ToHSV(source, hsv), 0); });
    EXPECT_NE(printed.find("Warning in "), std::string::npos);
    EXPECT_NE(printed.find("\t  Unneccessary image copy operation. This may hurt performance."),
              std::string::npos)
        << printed;
  }
  EXPECT_NEAR(hsv.GetImageData()[2], 0.299, 1e-6);
  // Grey (51, 51, 51) scales to 0.2 in each channel, and the value weights sum to 1, so its value
  // is 0.2.
  EXPECT_NEAR(hsv.GetImageData()[5], 0.2, 1e-6);
  EXPECT_EQ(source.GetImageData()[0], 255);  // the source itself is not scaled
}

// BGR and BGRA store the RGB image's pixels in reversed channel order, BGRA with an extra fourth
// value. All three must give identical HSL, and ToHSL prepares a three-channel destination even
// for four-channel input.
TEST(HueModels, BGRAndBGRAReadTheSamePixelsReversed) {
  const Image<unsigned char> rgb =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_RGB, {255, 128, 128, 9, 200, 40});
  const Image<unsigned char> bgr =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_BGR, {128, 128, 255, 40, 200, 9});
  const Image<unsigned char> bgra =
      MakeImage<unsigned char>(2, 1, 4, ImageBase::CM_BGRA, {128, 128, 255, 0, 40, 200, 9, 0});
  Image<unsigned char> a, b, c;
  ASSERT_EQ(ImageConvert::ToHSL(rgb, a), 0);
  ASSERT_EQ(ImageConvert::ToHSL(bgr, b), 0);
  ASSERT_EQ(ImageConvert::ToHSL(bgra, c), 0);
  EXPECT_EQ(AllValues(b), AllValues(a));
  EXPECT_EQ(AllValues(c), AllValues(a));
  EXPECT_EQ(c.GetChannelCount(), 3u);
}

// Int hsL has centre 0 and radius 255. Green gives 255 * 255 / 360.6 = 180.3 for x and -180.3 for
// y; each gets 0.5 added and is truncated, giving 180 and -179. Grey gives 0, 0 and its lightness.
TEST(HueModels, IntHueVectorConvertsEveryPixel) {
  const Image<int> source =
      MakeImage<int>(3, 1, 3, ImageBase::CM_RGB, {255, 0, 0, 0, 255, 0, 40, 40, 40});
  Image<int> hsl;
  ASSERT_EQ(ImageConvert::TohsL(source, hsl), 0);
  EXPECT_EQ(AllValues(hsl), (std::vector<int>{0, 255, 127, 180, -179, 127, 0, 0, 40}));

  // The hsL path does no unit-range scaling, so 255 stays 255. Red gives s = 255 and components 0
  // + 0.5 and 255 + 0.5, and float lightness is 127.5 without integer halving.
  const Image<float> floats = MakeImage<float>(1, 1, 3, ImageBase::CM_RGB, {255, 0, 0});
  Image<float> floatHsl;
  ASSERT_EQ(ImageConvert::TohsL(floats, floatHsl), 0);
  EXPECT_FLOAT_EQ(floatHsl.GetImageData()[0], 0.5f);
  EXPECT_FLOAT_EQ(floatHsl.GetImageData()[1], 255.5f);
  EXPECT_FLOAT_EQ(floatHsl.GetImageData()[2], 127.5f);
}

// Each refused conversion returns its error code and prints its message. The destination still
// gets the target colour model and three channels, because it is prepared before dispatch and
// labelled after it.
TEST(HueModels, RefusalsLabelTheDestination) {
  const Image<float> floatBgr = MakeImage<float>(1, 1, 3, ImageBase::CM_BGR, {1, 2, 3});
  const Image<unsigned char> planarBgra =
      MakeImage<unsigned char>(1, 1, 4, ImageBase::CM_BGRA, {1, 2, 3, 4}, false);
  const Image<char> chars = MakeImage<char>(1, 1, 3, ImageBase::CM_RGB, {1, 2, 3});
  const Image<unsigned char> planarRgb =
      MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_RGB, {1, 2, 3}, false);
  const Image<unsigned char> bgr = MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_BGR, {1, 2, 3});
  const Image<unsigned char> hsv = MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_HSV, {1, 2, 3});
  Image<float> floatOut;
  Image<unsigned char> byteOut;
  Image<char> charOut;

  struct Case {
    std::function<int()> run;
    const ImageBase* destination;
    ImageBase::ColorModel label;
    int result;
    const char* text;
  };
  // Planar BGRA is the only case returning -2; all others return -1. The reused 1x1 three-channel
  // byteOut and charOut keep their size once prepared.
  const Case cases[] = {
      {[&] { return ImageConvert::ToHSL(floatBgr, floatOut); }, &floatOut, ImageBase::CM_HSL, -1,
       "ImageConvert::BGRToHSL only for <unsgined char> not ST_float"},
      {[&] { return ImageConvert::ToHSL(planarBgra, byteOut); }, &byteOut, ImageBase::CM_HSL, -2,
       "BGRAToHSL_() not for planar images"},
      {[&] { return ImageConvert::TohsL(chars, charOut); }, &charOut, ImageBase::CM_hsL, -1,
       "ImageConvert::RGBTohsL only for <int> and <unsigned char> and <float> (bit depth 8 for "
       "each type) so far, not ST_char"},
      {[&] { return ImageConvert::TohsL(planarRgb, byteOut); }, &byteOut, ImageBase::CM_hsL, -1,
       "TARV::ImageConvert::RGBTohsL_\n  not yet implemented"},
      {[&] { return ImageConvert::ToHSL(chars, charOut); }, &charOut, ImageBase::CM_HSL, -1,
       "ImageConvert::RGBToHSL only for <float> and <unsgined char> not ST_char"},
      {[&] { return ImageConvert::ToHSV(bgr, byteOut); }, &byteOut, ImageBase::CM_HSV, -1,
       "TARV::ImageConvert::ToHSV\n  Image::ToHSV(): color model not implemented"},
      {[&] { return ImageConvert::ToHSL(hsv, byteOut); }, &byteOut, ImageBase::CM_HSL, -1,
       "Image::ToHSL(): color model not implemented for CM_HSV"},
  };
  // The result is set inside the Printed lambda, so the captured output and the return value come
  // from the same single call.
  for (const Case& c : cases) {
    int result = 0;
    const std::string printed = Printed([&] { result = c.run(); });
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
    EXPECT_EQ(c.destination->GetColorModel(), c.label) << c.text;
    EXPECT_EQ(c.destination->GetChannelCount(), 3u) << c.text;
  }
}

}  // namespace
}  // namespace TARV
