/*
 * Checks Bayer demosaicing through ImageConvert::ToRGB and ToGrey, and the splitting of
 * three-mosaic camera images by DeinterleaveHorizontal. SiteColour, ReferenceRGB and ReferenceGrey
 * form an independent model of the expected neighbour rule. ExpectMatchesReference fills random
 * mosaics and compares the converter against that model pixel by pixel. Hand-worked cases pin down
 * what the model alone would not show: truncation of integer means, fractions in float means,
 * borders, the red and blue symmetry of layouts, a one-row image, and refusals with their return
 * codes and printed text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <type_traits>
#include <vector>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertTestImages.h"

namespace TARV {
namespace {

using namespace ConvertTesting;

// Filter colour of a mosaic site (0 red, 1 green, 2 blue), continued beyond the image.
int SiteColour(ImageBase::ColorModel model, long x, long y) {
  // redX is 1 when red sits in the odd columns (GRBG, BGGR) and redY is 1 when it sits in the odd
  // rows (GBRG, BGGR), so RGGB has red at (0, 0) and BGGR at (1, 1).
  const long redX = model == ImageBase::CM_Bayer_GRBG || model == ImageBase::CM_Bayer_BGGR;
  const long redY = model == ImageBase::CM_Bayer_GBRG || model == ImageBase::CM_Bayer_BGGR;
  // C++ % keeps the sign of the dividend, so adding 2 before the second % maps negative
  // coordinates onto 0 or 1: x = -1 gives -1 % 2 = -1, then 1, which gives neighbours outside the
  // image a colour too.
  const bool xr = ((x % 2 + 2) % 2) == redX, yr = ((y % 2 + 2) % 2) == redY;
  // A site on red's parity in both axes is red, on neither is blue, on exactly one is green; for
  // RGGB (0, 0) is red, (1, 1) blue, (1, 0) and (0, 1) green.
  if (xr && yr) return 0;
  if (!xr && !yr) return 2;
  return 1;
}

// Straightforward demosaicing: a missing colour is the mean of the nearest sites of that
// colour (edge neighbours if any carry it, else diagonal ones) that lie inside the image.
template <class T>
std::vector<std::array<T, 3>> ReferenceRGB(const Image<T>& mosaic) {
  const long w = mosaic.GetWidth(), h = mosaic.GetHeight();
  const ImageBase::ColorModel model = mosaic.GetColorModel();
  const T* m = mosaic.GetImageData();
  const int edge[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  const int diagonal[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  std::vector<std::array<T, 3>> out;
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      std::array<T, 3> rgb{};
      for (int c = 0; c < 3; ++c) {
        if (SiteColour(model, x, y) == c) {
          rgb[c] = m[y * w + x];
          continue;
        }
        // At a red or blue site all edge neighbours carry green, and at a green site two of them
        // carry each other colour, so only red at a blue site or blue at a red site falls back to
        // the diagonals.
        bool edgeCarries = false;
        for (const auto& o : edge) edgeCarries |= SiteColour(model, x + o[0], y + o[1]) == c;
        const auto& offsets = edgeCarries ? edge : diagonal;
        double sum = 0;
        int count = 0;
        for (const auto& o : offsets) {
          const long nx = x + o[0], ny = y + o[1];
          // Colour is tested on the pattern continued outside the image, so the choice between
          // edge and diagonal neighbours is the same at the border as inside; only the sum skips
          // sites beyond the image.
          if (SiteColour(model, nx, ny) != c || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          sum += m[ny * w + nx];
          ++count;
        }
        // Floating-point means divide exactly by 2, 3 or 4; a single neighbour keeps its value and
        // none leaves 0.
        if (std::is_floating_point_v<T>) {
          const double scaled = count == 2   ? sum * 0.5
                                : count == 3 ? sum / 3
                                : count == 4 ? sum * 0.25
                                             : sum;
          rgb[c] = static_cast<T>(scaled);
        } else {
          // Integer division truncates toward zero, so (-3 + -2) / 2 gives -2, where rounding down
          // would give -3.
          rgb[c] = static_cast<T>(static_cast<long>(sum) / count);
        }
      }
      out.push_back(rgb);
    }
  }
  return out;
}

template <class T>
T ReferenceGrey(const std::array<T, 3>& rgb) {
  // Luma weights 0.299, 0.587 and 0.114 on R, G and B, summed in double.
  const double v = 0.587 * rgb[1] + 0.299 * rgb[0] + 0.114 * rgb[2];
  if (std::is_floating_point_v<T>) return static_cast<T>(v);
  // Integer types round half up: 87.92 becomes 88, and 87.5 would as well.
  return static_cast<T>(std::floor(v + 0.5));
}

template <class T>
void ExpectMatchesReference(unsigned w, unsigned h, ImageBase::ColorModel model, int lo, int hi,
                            std::mt19937& random) {
  std::uniform_int_distribution<int> value(lo, hi);
  std::vector<T> values(static_cast<std::size_t>(w) * h);
  for (T& v : values)
    v = static_cast<T>(value(random)) / (std::is_floating_point_v<T> ? T(4) : T(1));
  const Image<T> mosaic = MakeImage<T>(w, h, 1, model, values);
  const auto expected = ReferenceRGB(mosaic);

  Image<T> rgb, grey;
  // Both conversions start from the same mosaic, and the grey result must equal ReferenceGrey of
  // the reference colour, that is demosaicing followed by the luma weights.
  ASSERT_EQ(ImageConvert::ToRGB(mosaic, rgb), 0);
  ASSERT_EQ(ImageConvert::ToGrey(mosaic, grey), 0);
  ASSERT_EQ(rgb.GetChannelCount(), 3u);
  ASSERT_EQ(grey.GetChannelCount(), 1u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(rgb.GetImageData()[3 * i + c], expected[i][c])
          << "pixel " << i << " channel " << c << " of " << w << "x" << h << " " << model;
    ASSERT_EQ(grey.GetImageData()[i], ReferenceGrey(expected[i])) << "pixel " << i;
  }
}

TEST(BayerDemosaic, TwoByTwoRGGBExample) {
  const Image<unsigned char> mosaic =
      MakeImage<unsigned char>(2, 2, 1, ImageBase::CM_Bayer_RGGB, {100, 50, 70, 200});
  Image<unsigned char> rgb, grey;
  ASSERT_EQ(ImageConvert::ToRGB(mosaic, rgb), 0);
  EXPECT_EQ(rgb.GetColorModel(), ImageBase::CM_RGB);
  // R 100 at (0, 0), G 50 and 70, B 200 at (1, 1): the red corner takes green (50 + 70) / 2 = 60
  // from its edges and blue from its one inside diagonal, each green site takes red and blue from
  // single edge neighbours, and the blue corner averages both greens again.
  EXPECT_EQ(AllValues(rgb),
            (std::vector<unsigned char>{100, 60, 200, 100, 50, 200, 100, 70, 200, 100, 60, 200}));
  ASSERT_EQ(ImageConvert::ToGrey(mosaic, grey), 0);
  EXPECT_EQ(grey.GetColorModel(), ImageBase::CM_Grey);
  // 0.299 * 100 + 0.587 * 60 + 0.114 * 200 = 29.9 + 35.22 + 22.8.
  EXPECT_EQ(grey.GetImageData()[0], 88);  // 87.92 rounded half up
}

TEST(BayerDemosaic, IntegerMeansTruncateTowardZeroAndFloatKeepsFractions) {
  // GBRG, 3 x 2: G B G / R G R. The blue site (1, 0) takes red from its two diagonal
  // neighbours and green from three edge neighbours.
  const Image<int> ints = MakeImage<int>(3, 2, 1, ImageBase::CM_Bayer_GBRG, {1, 9, 2, -3, 2, -2});
  // The float mosaic makes the two red sites 3 and 2, so their mean 2.5 shows that fractions
  // survive.
  const Image<float> floats =
      MakeImage<float>(3, 2, 1, ImageBase::CM_Bayer_GBRG, {1, 9, 2, 3, 2, 2});
  const Image<char> chars =
      MakeImage<char>(3, 2, 1, ImageBase::CM_Bayer_GBRG, {1, 9, 2, -3, 2, -2});
  Image<int> intRgb;
  Image<float> floatRgb;
  Image<char> charRgb;
  ASSERT_EQ(ImageConvert::ToRGB(ints, intRgb), 0);
  ASSERT_EQ(ImageConvert::ToRGB(floats, floatRgb), 0);
  ASSERT_EQ(ImageConvert::ToRGB(chars, charRgb), 0);
  EXPECT_EQ(intRgb.GetImageData()[3], -2);  // (-3 + -2) / 2
  EXPECT_EQ(charRgb.GetImageData()[3], -2);
  EXPECT_FLOAT_EQ(floatRgb.GetImageData()[3], 2.5f);
  EXPECT_EQ(intRgb.GetImageData()[4], 1);                                // (1 + 2 + 2) / 3
  EXPECT_EQ(floatRgb.GetImageData()[4], static_cast<float>(5.0 / 3.0));  // a true division
}

TEST(BayerDemosaic, FourByFourBGGRBorderUsesOnlyInsideNeighbours) {
  // Value = 10 * row + column, so every mean shows which neighbours it took.
  std::vector<int> values;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) values.push_back(10 * y + x);
  // In BGGR blue sits at even columns of even rows and red at odd columns of odd rows.
  const Image<int> mosaic = MakeImage<int>(4, 4, 1, ImageBase::CM_Bayer_BGGR, values);
  Image<int> rgb;
  ASSERT_EQ(ImageConvert::ToRGB(mosaic, rgb), 0);
  const int* p = rgb.GetImageData();
  // Blue corner (0, 0): red diagonally below-right, green from right and below.
  EXPECT_EQ(p[0], 11);
  // Green at the blue corner: right neighbour 1 and lower neighbour 10, with the two outside edges
  // skipped, so 11 / 2 truncates to 5.
  EXPECT_EQ(p[1], (1 + 10) / 2);
  // Blue site (0, 2): red from up-right (1, 1) and down-right (1, 3).
  const int* blue = p + 3 * (2 * 4 + 0);
  // The left diagonals (-1, 1) and (-1, 3) lie outside and are skipped.
  EXPECT_EQ(blue[0], (11 + 31) / 2);
  EXPECT_EQ(blue[2], 20);
}

TEST(BayerDemosaic, EveryLayoutSizeAndValueTypeMatchesTheNeighbourRule) {
  // A fixed seed makes each failure repeatable.
  std::mt19937 random(7);
  const ImageBase::ColorModel layouts[] = {ImageBase::CM_Bayer_RGGB, ImageBase::CM_Bayer_GBRG,
                                           ImageBase::CM_Bayer_GRBG, ImageBase::CM_Bayer_BGGR};
  // Odd widths and heights put sites of differing colours on the right and bottom borders; even 2
  // x 2 gives every missing colour at least one inside neighbour.
  const unsigned sizes[][2] = {{2, 2}, {3, 2}, {2, 3}, {3, 3}, {5, 4}, {70, 9}, {131, 6}};
  for (const ImageBase::ColorModel model : layouts) {
    for (const auto& size : sizes) {
      ExpectMatchesReference<unsigned char>(size[0], size[1], model, 0, 255, random);
      ExpectMatchesReference<char>(size[0], size[1], model, -128, 127, random);
      ExpectMatchesReference<int>(size[0], size[1], model, -100000, 100000, random);
      ExpectMatchesReference<float>(size[0], size[1], model, -1000, 1000, random);
    }
  }
}

// RGGB and BGGR put green on the same sites and swap the red and blue ones, so the same values
// must give red and blue exchanged and green equal.
TEST(BayerDemosaic, SwappingRGGBAndBGGRExchangesRedAndBlue) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> value(0, 255);
  std::vector<unsigned char> values(6 * 5);
  for (auto& v : values) v = static_cast<unsigned char>(value(random));
  Image<unsigned char> rggb, bggr;
  ASSERT_EQ(ImageConvert::ToRGB(MakeImage(6, 5, 1, ImageBase::CM_Bayer_RGGB, values), rggb), 0);
  ASSERT_EQ(ImageConvert::ToRGB(MakeImage(6, 5, 1, ImageBase::CM_Bayer_BGGR, values), bggr), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(rggb.GetImageData()[3 * i], bggr.GetImageData()[3 * i + 2]);
    EXPECT_EQ(rggb.GetImageData()[3 * i + 1], bggr.GetImageData()[3 * i + 1]);
    EXPECT_EQ(rggb.GetImageData()[3 * i + 2], bggr.GetImageData()[3 * i]);
  }
}

// R G R G: pixel 0 takes green 20 from its right edge and finds no blue, pixel 1 takes red (10 +
// 30) / 2 = 20 and also no blue, so a missing colour without any inside neighbour comes out as 0.
TEST(BayerDemosaic, SingleRowMosaicDoesNotDivideByZero) {
  // Outside the demosaicing contract, but a file may hold such an image.
  const Image<unsigned char> row =
      MakeImage<unsigned char>(4, 1, 1, ImageBase::CM_Bayer_RGGB, {10, 20, 30, 40});
  Image<unsigned char> rgb;
  ASSERT_EQ(ImageConvert::ToRGB(row, rgb), 0);
  EXPECT_EQ(Values(rgb, 6), (std::vector<unsigned char>{10, 20, 0, 20, 20, 0}));
}

TEST(DeinterleaveHorizontal, MosaicsLieSideBySideInChannelOrder) {
  const Image<unsigned char> packed =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_PGR_XB3_F7M3_GBRG, {1, 2, 3, 4, 5, 6});
  Image<unsigned char> mosaic;
  ASSERT_EQ(ImageConvert::DeinterleaveHorizontal(packed, mosaic), 0);
  EXPECT_EQ(mosaic.GetWidth(), 6u);
  EXPECT_EQ(mosaic.GetColorModel(), ImageBase::CM_Bayer_GBRG);
  EXPECT_EQ(AllValues(mosaic), (std::vector<unsigned char>{1, 4, 2, 5, 3, 6}));

  // The final false makes a planar image whose planes already are the mosaics, so they come out in
  // the same order.
  const Image<unsigned char> planar =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_PGR_XB3_F7M3_GBRG, {1, 4, 2, 5, 3, 6}, false);
  ASSERT_EQ(ImageConvert::DeinterleaveHorizontal(planar, mosaic), 0);
  EXPECT_EQ(AllValues(mosaic), (std::vector<unsigned char>{1, 4, 2, 5, 3, 6}));
}

TEST(DeinterleaveHorizontal, RefusalsLeaveTheDestinationUntouched) {
  const std::vector<unsigned char> six = {1, 2, 3, 4, 5, 6};
  const Image<unsigned char> rgb = MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_RGB, six);
  const Image<unsigned char> twoChannels =
      MakeImage<unsigned char>(3, 1, 2, ImageBase::CM_PGR_XB3_F7M3_GBRG, six);
  Image<float> floats(2, 1, 3);
  floats.SetColorModel(ImageBase::CM_PGR_XB3_F7M3_GBRG);
  Image<unsigned char> destination = MakeImage<unsigned char>(1, 1, 1, ImageBase::CM_Grey, {9});
  Image<char> charDestination;

  // One code per broken rule: -1 for a colour model other than the three-mosaic one, -2 for a
  // channel count other than 3, -3 for values wider than one byte, -4 for a destination of another
  // value type.
  EXPECT_EQ(ImageConvert::DeinterleaveHorizontal(rgb, destination), -1);
  EXPECT_EQ(ImageConvert::DeinterleaveHorizontal(twoChannels, destination), -2);
  const std::string wide = Printed([&] {
    Image<float> floatDestination;
    EXPECT_EQ(ImageConvert::DeinterleaveHorizontal(floats, floatDestination), -3);
  });
  EXPECT_NE(wide.find("TARV::ImageConvert::DeinterleaveHorizontal\n  storagetypes size must be 1 "
                      "for now due to simple pointer arithmetics.\nOther pointer sizes need to be "
                      "implemented."),
            std::string::npos)
      << wide;
  const Image<unsigned char> packed =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_PGR_XB3_F7M3_GBRG, six);
  EXPECT_NE(Printed([&] {
              EXPECT_EQ(ImageConvert::DeinterleaveHorizontal(packed, charDestination), -4);
            }).find("storagetypes must match"),
            std::string::npos);
  // After every refusal the destination keeps its single value 9 and the char destination stays
  // empty.
  EXPECT_EQ(AllValues(destination), std::vector<unsigned char>{9});
  EXPECT_TRUE(charDestination.IsEmpty());
}

TEST(BayerDemosaic, ThreeMosaicCameraImageBecomesThreeTimesAsWide) {
  Image<unsigned char> packed(10, 5, 3);
  packed.SetColorModel(ImageBase::CM_PGR_XB3_F7M3_GBRG);
  // 10 x 5 x 3 = 150 values; a uniform mosaic makes every mean 77, so the expected output is
  // uniform too.
  std::fill_n(packed.GetImageData(), 150, 77);
  Image<unsigned char> rgb;
  ASSERT_EQ(ImageConvert::ToRGB(packed, rgb), 0);
  // Three mosaics of width 10 side by side give 30.
  EXPECT_EQ(rgb.GetWidth(), 30u);
  EXPECT_EQ(rgb.GetHeight(), 5u);
  EXPECT_EQ(rgb.GetColorModel(), ImageBase::CM_RGB);
  EXPECT_EQ(AllValues(rgb), std::vector<unsigned char>(30 * 5 * 3, 77));

  Image<float> floats(10, 5, 3);
  floats.SetColorModel(ImageBase::CM_PGR_XB3_F7M3_GBRG);
  Image<float> floatRgb;
  // Float images of this model are refused with -1.
  const std::string printed =
      Printed([&] { EXPECT_EQ(ImageConvert::ToRGB(floats, floatRgb), -1); });
  EXPECT_NE(printed.find("CM_PGR_XB3_F7M3_GBRG implemented only for unsigned char."),
            std::string::npos);
}

}  // namespace
}  // namespace TARV
