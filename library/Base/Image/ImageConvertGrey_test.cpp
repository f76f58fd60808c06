/*
 * Tests the grey conversions of ImageConvert and several of its RGB conversions by building small
 * images with MakeImage and checking return codes, labels, layout and values. The grey tests cover
 * the two weighted-sum routes and their rounding, and compare the unsigned char fast route
 * exhaustively against the double formulas. They also cover copying luminance and lightness from
 * YUV and HSL layouts, in-place conversion, and refusals. Refusal tests capture the error output
 * with Printed and search it for the expected message text. The RGB tests cover YUV decoding,
 * channel reordering, alpha handling, grey expansion and converting an image into itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertTestImages.h"

namespace TARV {
namespace {

using namespace ConvertTesting;

// Builds the same colour (R 10, G 20, B 30) as interleaved RGB, interleaved BGR and planar RGB, so
// the expected value must not depend on channel order or layout. Each result must be a one-channel
// grey image whose row is one value wide.
template <class T>
void ExpectGreyOf102030(T expected) {
  const Image<T> rgb = MakeImage<T>(1, 1, 3, ImageBase::CM_RGB, {10, 20, 30});
  const Image<T> bgr = MakeImage<T>(1, 1, 3, ImageBase::CM_BGR, {30, 20, 10});
  const Image<T> planar = MakeImage<T>(1, 1, 3, ImageBase::CM_RGB, {10, 20, 30}, false);
  for (const Image<T>* source : {&rgb, &bgr, &planar}) {
    Image<T> grey;
    ASSERT_EQ(ImageConvert::ToGrey(*source, grey), 0);
    EXPECT_EQ(grey.GetColorModel(), ImageBase::CM_Grey);
    EXPECT_EQ(grey.GetChannelCount(), 1u);
    EXPECT_EQ(grey.GetWidthStep(), static_cast<int>(sizeof(T)));
    EXPECT_EQ(grey.GetImageData()[0], expected);
  }
}

TEST(GreyConversion, WeightedSumOfOnePixelForEveryValueType) {
  ExpectGreyOf102030<unsigned char>(18);  // 18.15
  ExpectGreyOf102030<char>(18);
  ExpectGreyOf102030<int>(18);
  // For float the expected value is the unrounded weighted sum, 11.74 + 2.99 + 3.42 = 18.15. The
  // integer types instead get 18.15 + 0.5 = 18.65, cut to 18.
  ExpectGreyOf102030<float>(static_cast<float>(0.587 * 20 + 0.299 * 10 + 0.114 * 30));
}

// ToGrey sends RGB through RGBToGrey_, which adds a half and truncates, and sends BGRA through
// BGRAToGrey_, which rounds. For non-negative sums both give the same result, so only a negative
// pixel separates them.
TEST(GreyConversion, NegativeCharsShowTheTwoRoundings) {
  // -3 - 3 - 3 weighted is -3; +0.5 gives -2.5: truncation gives -2, floor -3.
  const Image<char> rgb = MakeImage<char>(1, 1, 3, ImageBase::CM_RGB, {-3, -3, -3});
  const Image<char> bgra = MakeImage<char>(1, 1, 4, ImageBase::CM_BGRA, {-3, -3, -3, 0});
  Image<char> grey;
  ASSERT_EQ(ImageConvert::ToGrey(rgb, grey), 0);
  EXPECT_EQ(grey.GetImageData()[0], -2);
  ASSERT_EQ(ImageConvert::ToGrey(bgra, grey), 0);
  EXPECT_EQ(grey.GetImageData()[0], -3);
}

// Every one of the 2^24 colours: the unsigned char route must give exactly the double formula
// of each operation, ties included.
TEST(GreyConversion, UnsignedCharIsExactForEveryColour) {
  // Mirrors RGBToGrey_: it sums green first, then adds 0.5 and truncates through int.
  auto greenFirst = [](int r, int g, int b) {
    return static_cast<unsigned char>(static_cast<int>(0.587 * g + 0.299 * r + 0.114 * b + 0.5));
  };
  // Mirrors the red-first summation of the in-place route. For these non-negative sums, floor and
  // truncation agree, so the two lambdas differ only in summation order, which can change the last
  // bit of the double at exact ties.
  auto redFirst = [](int r, int g, int b) {
    return static_cast<unsigned char>(std::floor(0.299 * r + 0.587 * g + 0.114 * b + 0.5));
  };
  const Image<unsigned char> rgb = EveryColour(true);
  Image<unsigned char> grey;
  ASSERT_EQ(ImageConvert::ToGrey(rgb, grey), 0);
  Image<unsigned char> planar = EveryColour(false);
  // Here IP_ToGrey takes IP_RGBToGrey_, which uses RedFirstSum, so its result is checked against
  // redFirst rather than greenFirst.
  ASSERT_EQ(ImageConvert::IP_ToGrey(planar), 0);  // in place, reading planes
  // Plain comparisons (a gtest assertion per colour would dominate the run time).
  std::size_t wrong = 0, wrongInPlace = 0;
  // Counts mismatches instead of stopping at the first, so a failure reports how many colours
  // differ.
  for (std::size_t i = 0; i < rgb.GetPixelCount(); ++i) {
    const int r = EveryColourValue(i, 0), g = EveryColourValue(i, 1), b = EveryColourValue(i, 2);
    wrong += grey.GetImageData()[i] != greenFirst(r, g, b);
    wrongInPlace += planar.GetImageData()[i] != redFirst(r, g, b);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(wrongInPlace, 0u);
}

TEST(GreyConversion, FourValuePixelsInPlaceAndIntoANewImage) {
  // Pixel one is B 30, G 20, R 10, giving grey 18 as above. Pixel two is pure red 255, giving
  // 0.299 × 255 + 0.5 = 76.745, so 76. The fourth value of each pixel (99 and 7) must not affect
  // the grey.
  const std::vector<unsigned char> bgraValues = {30, 20, 10, 99, 0, 0, 255, 7};
  Image<unsigned char> bgra = MakeImage<unsigned char>(2, 1, 4, ImageBase::CM_BGRA, bgraValues);
  Image<unsigned char> grey;
  ASSERT_EQ(ImageConvert::ToGrey(bgra, grey), 0);
  EXPECT_EQ(AllValues(grey), (std::vector<unsigned char>{18, 76}));
  ASSERT_EQ(ImageConvert::IP_ToGrey(bgra), 0);
  EXPECT_EQ(bgra.GetChannelCount(), 1u);
  EXPECT_EQ(bgra.GetColorModel(), ImageBase::CM_Grey);
  // After the in-place conversion, a row of two pixels is two bytes wide, one value per pixel.
  EXPECT_EQ(bgra.GetWidthStep(), 2);
  EXPECT_EQ(Values(bgra, 2), (std::vector<unsigned char>{18, 76}));
}

TEST(GreyConversion, LuminanceAndLightnessAreCopied) {
  struct Case {
    ImageBase::ColorModel model;
    unsigned channels;
    bool interleaved;
    std::vector<float> values;  // a 2 x 2 image
    std::vector<float> grey;
  };
  // Each case puts the grey values 1 to 4 where the conversion reads them and fills the rest with
  // 9 or 0. The reads are every second value from 0 (YUYV, YUV411) or from 1 (UYVY), and the first
  // four values of a planar image. For interleaved HSL it is every third value from 2, and for
  // planar hsL the third plane, which starts at 2 × 4 = 8.
  const std::vector<Case> cases = {
      {ImageBase::CM_YUYV422, 2, true, {1, 9, 2, 9, 3, 9, 4, 9}, {1, 2, 3, 4}},
      {ImageBase::CM_UYVY422, 2, true, {9, 1, 9, 2, 9, 3, 9, 4}, {1, 2, 3, 4}},
      {ImageBase::CM_YUYV422, 2, false, {1, 2, 3, 4, 9, 9, 9, 9}, {1, 2, 3, 4}},
      {ImageBase::CM_YUV420P, 2, true, {1, 2, 3, 4, 9, 9, 0, 0}, {1, 2, 3, 4}},
      {ImageBase::CM_YUV411, 2, true, {1, 9, 2, 9, 3, 9, 4, 9}, {1, 2, 3, 4}},
      {ImageBase::CM_HSL, 3, true, {9, 9, 1, 9, 9, 2, 9, 9, 3, 9, 9, 4}, {1, 2, 3, 4}},
      {ImageBase::CM_hsL, 3, false, {9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const Image<float> source = MakeImage(2, 2, c.channels, c.model, c.values, c.interleaved);
    Image<float> grey;
    ASSERT_EQ(ImageConvert::ToGrey(source, grey), 0) << c.model;
    EXPECT_EQ(AllValues(grey), c.grey) << c.model << " interleaved " << c.interleaved;
  }
}

TEST(GreyConversion, InPlaceLuminance) {
  // Interleaved YUYV is compacted in place by picking every second value, which gives 5 and 6.
  Image<int> yuyv = MakeImage<int>(2, 1, 2, ImageBase::CM_YUYV422, {5, 1, 6, 2});
  ASSERT_EQ(ImageConvert::IP_ToGrey(yuyv), 0);
  EXPECT_EQ(Values(yuyv, 2), (std::vector<int>{5, 6}));
  EXPECT_EQ(yuyv.GetChannelCount(), 1u);

  // Planar YUYV already holds the Y plane first, so only the channel count drops to 1 and no value
  // moves.
  Image<int> planar = MakeImage<int>(2, 1, 2, ImageBase::CM_YUYV422, {5, 6, 1, 2}, false);
  ASSERT_EQ(ImageConvert::IP_ToGrey(planar), 0);
  EXPECT_EQ(Values(planar, 2), (std::vector<int>{5, 6}));
  EXPECT_EQ(planar.GetChannelCount(), 1u);

  const std::vector<int> uyvyValues = {1, 5, 2, 6};
  // Planar UYVY is refused. The checks after the call confirm that the values, channel count and
  // model stay as they were.
  Image<int> uyvyPlanar = MakeImage<int>(2, 1, 2, ImageBase::CM_UYVY422, uyvyValues, false);
  const std::string printed = Printed([&] { EXPECT_EQ(ImageConvert::IP_ToGrey(uyvyPlanar), -1); });
  EXPECT_NE(printed.find("TARV::ImageConvert::IP_YUV422ToGrey_\n  ImageConvert::IP_YUV422ToGrey_()"
                         "  color model not yet implemented"),
            std::string::npos)
      << printed;
  EXPECT_EQ(AllValues(uyvyPlanar), uyvyValues);
  EXPECT_EQ(uyvyPlanar.GetChannelCount(), 2u);
  EXPECT_EQ(uyvyPlanar.GetColorModel(), ImageBase::CM_UYVY422);
}

TEST(GreyConversion, RefusalsAndTheirMessages) {
  struct Case {
    ImageBase::ColorModel model;
    bool inPlace;
    const char* text;
  };
  // ToGrey and IP_ToGrey both refuse CM_HSV through their default branch. ToGrey also refuses
  // CM_DV, and IP_ToGrey refuses an image that is already grey.
  const Case cases[] = {
      {ImageBase::CM_HSV, false,
       "TARV::ImageConvert::ToGrey\n  ImageConvert::ToGrey(): unknown "
       "color model:CM_HSV"},
      {ImageBase::CM_DV, false, "CM_DV not supported because TARV_HAVE_DV not defined!"},
      {ImageBase::CM_Grey, true, "TARV::ImageConvert::IP_ToGrey\n  already in grey"},
      {ImageBase::CM_HSV, true, "Image::IP_ToGrey(): unknown color model"},
  };
  for (const Case& c : cases) {
    Image<unsigned char> image = MakeImage<unsigned char>(1, 1, 3, c.model, {1, 2, 3});
    Image<unsigned char> grey;
    const std::string printed = Printed([&] {
      EXPECT_EQ(c.inPlace ? ImageConvert::IP_ToGrey(image) : ImageConvert::ToGrey(image, grey), -1);
    });
    EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
    // A refusal must leave the source values untouched.
    EXPECT_EQ(AllValues(image), (std::vector<unsigned char>{1, 2, 3}));
  }
}

TEST(GreyConversion, AnImageWithFewerValuesThanItsModelIsRefused) {
  // Labelled RGB but holding one value per pixel: reading three would leave the buffer.
  const Image<unsigned char> mislabelled =
      MakeImage<unsigned char>(4, 4, 1, ImageBase::CM_RGB, std::vector<unsigned char>(16, 1));
  Image<unsigned char> out;
  const std::string printed = Printed([&] {
    EXPECT_EQ(ImageConvert::ToGrey(mislabelled, out), -1);
    EXPECT_EQ(ImageConvert::ToRGB(mislabelled, out), -1);
    EXPECT_EQ(ImageConvert::ToHSV(mislabelled, out), -1);
  });
  EXPECT_NE(printed.find("holds fewer values than CM_RGB needs"), std::string::npos) << printed;
}

TEST(RGBConversion, PackedYUVFixedPoint) {
  // u = 72, v = -78: R = 100 - 110 clamps to 0.
  const Image<unsigned char> yuyv =
      MakeImage<unsigned char>(2, 1, 2, ImageBase::CM_YUYV422, {100, 200, 100, 50});
  const Image<unsigned char> uyvy =
      MakeImage<unsigned char>(2, 1, 2, ImageBase::CM_UYVY422, {200, 100, 50, 100});
  // Float values are truncated first; ints keep their low 8 bits (356 reads as 100).
  const Image<float> floats =
      MakeImage<float>(2, 1, 2, ImageBase::CM_YUYV422, {100.9f, 200.2f, 100.f, 50.7f});
  const Image<int> ints = MakeImage<int>(2, 1, 2, ImageBase::CM_YUYV422, {356, 200, 100, 50});
  // Both pixels have Y 100 and share the one U, V pair, so each gives the same triple. The UYVY
  // image holds the same values in its own order.
  const std::vector<int> expected = {0, 131, 227, 0, 131, 227};
  Image<unsigned char> a, b;
  Image<float> f;
  Image<int> i;
  ASSERT_EQ(ImageConvert::ToRGB(yuyv, a), 0);
  ASSERT_EQ(ImageConvert::ToRGB(uyvy, b), 0);
  ASSERT_EQ(ImageConvert::ToRGB(floats, f), 0);
  ASSERT_EQ(ImageConvert::ToRGB(ints, i), 0);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(a.GetImageData()[k], expected[k]);
    EXPECT_EQ(b.GetImageData()[k], expected[k]);
    EXPECT_EQ(f.GetImageData()[k], expected[k]);
    EXPECT_EQ(i.GetImageData()[k], expected[k]);
  }
}

TEST(RGBConversion, PlanarYUV420Studio) {
  struct Case {
    unsigned char y, u, v;
    std::vector<unsigned char> rgb;
  };
  // Y 235 with neutral chroma 128 gives white, and Y 16 gives black.
  const Case cases[] = {
      {235, 128, 128, {255, 255, 255}},
      {81, 90, 240, {254, 0, 0}},  // G and B come out as -1 and clamp
      {16, 128, 128, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // 2 x 2: four Y, one U, one V (the buffer of a 2 x 2 x 2 image holds them).
    const Image<unsigned char> yuv =
        MakeImage<unsigned char>(2, 2, 2, ImageBase::CM_YUV420P, {c.y, c.y, c.y, c.y, c.u, c.v});
    Image<unsigned char> rgb;
    ASSERT_EQ(ImageConvert::ToRGB(yuv, rgb), 0);
    // All four pixels share the one U, V pair, so the red of each must be the same. The full
    // triple is then checked on the first pixel.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Values(rgb, 12)[3 * p], c.rgb[0]);
    EXPECT_EQ(Values(rgb, 3), c.rgb) << int(c.y);
  }
}

TEST(RGBConversion, ChannelOrdersAndGreyExpansion) {
  struct Case {
    ImageBase::ColorModel model;
    unsigned channels;
    std::vector<int> values;  // two pixels
    std::vector<int> rgb;
  };
  // Grey and depth values are copied into all three channels, BGR orders are reversed, and the
  // fourth value of RGBA and BGRA pixels (9) is dropped.
  const Case cases[] = {
      {ImageBase::CM_Grey, 1, {4, 7}, {4, 4, 4, 7, 7, 7}},
      {ImageBase::CM_Depth, 1, {4, 7}, {4, 4, 4, 7, 7, 7}},
      {ImageBase::CM_RGB, 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {ImageBase::CM_BGR, 3, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {ImageBase::CM_RGBA, 4, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
      {ImageBase::CM_BGRA, 4, {1, 2, 3, 9, 4, 5, 6, 9}, {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    const Image<int> source = MakeImage<int>(2, 1, c.channels, c.model, c.values);
    Image<int> rgb;
    ASSERT_EQ(ImageConvert::ToRGB(source, rgb), 0);
    EXPECT_EQ(rgb.GetColorModel(), ImageBase::CM_RGB);
    EXPECT_TRUE(rgb.IsInterleaved());
    EXPECT_EQ(AllValues(rgb), c.rgb) << c.model;
    // Only three-channel sources take the planar round trip, which must give back the same RGB
    // values.
    if (c.channels == 3) {
      Image<int> planar;
      ASSERT_EQ(ImageConvert::ToPlanar(source, planar), 0);
      Image<int> fromPlanar;
      ASSERT_EQ(ImageConvert::ToRGB(planar, fromPlanar), 0);
      EXPECT_EQ(AllValues(fromPlanar), c.rgb) << "planar " << c.model;
    }

    Image<int> rgba;
    ASSERT_EQ(ImageConvert::ToRGBA(source, rgba), 0);
    EXPECT_EQ(rgba.GetColorModel(), ImageBase::CM_RGBA);
    // ToRGBA appends a 0 as the fourth value of each pixel.
    EXPECT_EQ(AllValues(rgba),
              (std::vector<int>{c.rgb[0], c.rgb[1], c.rgb[2], 0, c.rgb[3], c.rgb[4], c.rgb[5], 0}))
        << c.model;
  }
}

TEST(RGBConversion, IntoItself) {
  Image<unsigned char> image =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_BGR, {1, 2, 3, 4, 5, 6});
  // Source and destination are the same image: the BGR values are swapped in place and the label
  // changes to RGB.
  ASSERT_EQ(ImageConvert::ToRGB(image, image), 0);
  EXPECT_EQ(image.GetColorModel(), ImageBase::CM_RGB);
  EXPECT_EQ(AllValues(image), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));

  Image<unsigned char> grey = MakeImage<unsigned char>(2, 1, 1, ImageBase::CM_Grey, {8, 9});
  // A two-value grey image grows to six values while converting into itself.
  ASSERT_EQ(ImageConvert::ToRGB(grey, grey), 0);
  EXPECT_EQ(AllValues(grey), (std::vector<unsigned char>{8, 8, 8, 9, 9, 9}));

  ASSERT_EQ(ImageConvert::ToRGBA(image, image), 0);
  EXPECT_EQ(AllValues(image), (std::vector<unsigned char>{3, 2, 1, 0, 6, 5, 4, 0}));
}

TEST(RGBConversion, UnknownModelLabelsTheDestinationRGB) {
  const Image<unsigned char> hsv = MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_HSV, {1, 2, 3});
  Image<unsigned char> rgb, rgba;
  std::string printed = Printed([&] { EXPECT_EQ(ImageConvert::ToRGB(hsv, rgb), -1); });
  EXPECT_NE(printed.find("TARV::ImageConvert::ToRGB\n  ImageConvert::ToRGB(): unknown color "
                         "model:CM_HSV"),
            std::string::npos)
      << printed;
  // Even when ToRGB refuses the model, the destination is already labelled RGB with three
  // channels. The refused ToRGBA, by contrast, leaves its destination empty.
  EXPECT_EQ(rgb.GetColorModel(), ImageBase::CM_RGB);
  EXPECT_EQ(rgb.GetChannelCount(), 3u);

  Printed([&] { EXPECT_EQ(ImageConvert::ToRGBA(hsv, rgba), -1); });
  EXPECT_TRUE(rgba.IsEmpty());

  const Image<unsigned char> dv = MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_DV, {1, 2, 3});
  Image<unsigned char> fromDv;
  printed = Printed([&] { EXPECT_EQ(ImageConvert::ToRGB(dv, fromDv), -1); });
  EXPECT_NE(printed.find("TARV_HAVE_DV not defined!!!"), std::string::npos) << printed;
}

}  // namespace
}  // namespace TARV
