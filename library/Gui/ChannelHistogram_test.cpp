/*
 * Tests the channel histograms on byte and float images in both data orders, and their refusal of
 * unusable images. Also tests the expected results of the scale-and-offset mapping and slider
 * helpers. The histogram code reports on standard output, so each histogram test captures it with
 * Quiet, and some compare the exact text.
 */
#include "Gui/ChannelHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Base/Image/Image.h"
#include "Gui/ScaleOffsetMapping.h"

namespace TARV {
namespace {

// Captures standard output for its lifetime; Finish ends the capture once, and later calls return
// the same text. The destructor calls Finish so that the capture also ends when a failed ASSERT
// leaves the test early.
class Quiet {
 public:
  Quiet() { testing::internal::CaptureStdout(); }
  ~Quiet() { Finish(); }
  std::string Finish() {
    if (done_) return text_;
    done_ = true;
    text_ = testing::internal::GetCapturedStdout();
    return text_;
  }

 private:
  bool done_ = false;
  std::string text_;
};

TEST(ChannelHistogram, ConstantByteImageFillsOneBin) {
  Image<unsigned char> image(100, 100, 1);
  image.FillROIWithValue(7);
  ChannelHistograms h;
  Quiet quiet;
  UpdateChannelHistograms(image, h);
  const std::string out = quiet.Finish();
  EXPECT_EQ(out, "UNSIGNED CHAR\nCHANNEL 0:\n\nHISTOGRAMM UPDATED\n");
  ASSERT_EQ(h.type, 0);
  ASSERT_EQ(h.channels, 1);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(h.normalised[0][v], v == 7 ? 1.f : 0.f) << v;
  EXPECT_EQ(h.channelMaximum[0], 1.f);
  EXPECT_EQ(BinText(h, 0, 7), "UnsignedChar (Channel 0) - Value 7 (100% Total)");
  EXPECT_EQ(BinText(h, 0, 256), "");
  EXPECT_EQ(BinText(h, 1, 7), "");
}

TEST(ChannelHistogram, CountsEveryChannelInBothDataOrders) {
  for (bool interleaved : {true, false}) {
    Image<unsigned char> image(4, 2, 3, interleaved);
    const unsigned char fill[3] = {10, 20, 30};
    image.FillROIWithColor(fill);
    // Channel 2 of the last pixel.
    image.GetImageData()[interleaved ? 7 * 3 + 2 : 2 * 8 + 7] = 40;
    ChannelHistograms h;
    Quiet quiet;
    UpdateChannelHistograms(image, h);
    ASSERT_EQ(h.channels, 3);
    EXPECT_EQ(h.normalised[0][10], 1.f);
    EXPECT_EQ(h.normalised[1][20], 1.f);
    EXPECT_EQ(h.normalised[2][30], 7.f / 8);
    EXPECT_EQ(h.normalised[2][40], 1.f / 8);
    EXPECT_EQ(h.channelMaximum[2], 7.f / 8);
  }
}

TEST(ChannelHistogram, RefusesImagesWithoutPixelsOrWithTooManyChannels) {
  ImageBase nine(2, 2, 9, ImageBase::ST_unsignedchar);
  ChannelHistograms h;
  Quiet quiet;
  UpdateChannelHistograms(nine, h);
  UpdateChannelHistograms(ImageBase(), h);
  const std::string out = quiet.Finish();
  EXPECT_NE(out.find("Invalid amount of channels (allowed only 1, 2, 3, ..., 8 channels in the "
                     "image\n"),
            std::string::npos);
  EXPECT_NE(out.find("TARV::UpdateChannelHistograms\n  No image for HISTOGRAMMS presented!\n"),
            std::string::npos);
  EXPECT_EQ(h.type, -1);
  EXPECT_EQ(h.channels, 0);
  EXPECT_EQ(BinText(h, 0, 0), "");
}

TEST(ChannelHistogram, FloatBinsSpanTheValueRangeAndSkipWhatLiesOutside) {
  Image<float> image(16, 16, 1);
  for (int i = 0; i < 256; ++i) image.GetImageData()[i] = 2.f * i;  // 0 .. 510
  ChannelHistograms h;
  {
    Quiet quiet;
    UpdateChannelHistograms(image, h);
    const std::string out = quiet.Finish();
    // Values rise with the index, so every pixel prints a new maximum. The first is 0 at (0, 0),
    // because the running maximum starts far below any value.
    EXPECT_NE(out.find("FLOAT\nmax (0, 0) value: 0\nmax (1, 0) value: 2\n"), std::string::npos);
    EXPECT_NE(out.find("max (15, 15) value: 510\n100% total\n256 steps in float-histogramm "
                       "used\nHISTOGRAMM UPDATED\n"),
              std::string::npos);
  }
  ASSERT_EQ(h.type, 1);
  EXPECT_EQ(h.steps, 256);
  EXPECT_FLOAT_EQ(h.binWidth, 510.f / 256);
  EXPECT_EQ(h.zeroBin, 0);
  int total = 0;
  for (const FloatBin& bin : h.floatBins[0]) total += bin.count;
  EXPECT_EQ(total, 256);
  EXPECT_EQ(h.floatBins[0][255].count, 1);  // 510 falls into the last bin
  // Bin 0 covers 0 to about 1.99 and so holds only the value 0: one pixel of 256, 0.390625 %.
  EXPECT_EQ(BinText(h, 0, 0), "Float (Channel 0) - Value 0 to 1.99219 (0.390625% Total)");

  // A value that is not a number lies in no bin: reported, not counted.
  image.GetImageData()[100] = std::numeric_limits<float>::quiet_NaN();
  Quiet quiet;
  UpdateChannelHistograms(image, h);
  const std::string out = quiet.Finish();
  EXPECT_NE(out.find("BAD pixel for histogramm: data[j]: nan"), std::string::npos);
  EXPECT_NE(out.find("HISTOGRAMM IS WRONG, maybe TOO MANY STEPS/TOO WIDE RANGE"),
            std::string::npos);
  total = 0;
  for (const FloatBin& bin : h.floatBins[0]) total += bin.count;
  // The NaN leaves the minimum and maximum as they were, since every comparison with it is false,
  // so the other 255 values keep their bins.
  EXPECT_EQ(total, 255);
}

// MapScaleOffset is expected to give value * scale + offset clamped to 0 .. 255, with an exact 0
// in the source kept at 0. Examples: 100 * 0.5 = 50, 510 * 0.5 = 255, -40 * 0.5 clamped to 0, 1 +
// 10 = 11, and 300 + 10 clamped to 255.
TEST(ScaleOffsetMapping, MapsThroughScaleAndOffsetAndKeepsZeros) {
  Image<float> image(512, 1, 1);
  for (int i = 0; i < 511; ++i) image.GetImageData()[i] = static_cast<float>(i);  // 0 .. 510
  image.GetImageData()[511] = -40.f;
  Image<float> work;
  MapScaleOffset(image, 0.5, 0.0, work);
  EXPECT_EQ(work.GetImageData()[0], 0.f);
  EXPECT_EQ(work.GetImageData()[100], 50.f);
  EXPECT_EQ(work.GetImageData()[510], 255.f);
  EXPECT_EQ(work.GetImageData()[511], 0.f);  // clamped
  MapScaleOffset(image, 1.0, 10.0, work);
  EXPECT_EQ(work.GetImageData()[0], 0.f);  // exactly 0 in the source stays 0
  EXPECT_EQ(work.GetImageData()[1], 11.f);
  EXPECT_EQ(work.GetImageData()[300], 255.f);

  // SliderValue maps position 50 of 100 halfway between 0.1 and 10.1, to 5.1. SliderPosition is
  // expected to clamp to 0 .. 100 and to give 0 for an empty range.
  EXPECT_DOUBLE_EQ(SliderValue(50, 0.1, 10.1, 100), 5.1);
  const int positions[][2] = {{5, 50}, {-3, 0}, {20, 100}};
  for (const auto& p : positions) EXPECT_EQ(SliderPosition(p[0], 0, 10, 100), p[1]);
  EXPECT_EQ(SliderPosition(3, 2, 2, 100), 0);

  struct Case {
    double value, low, high;
  };
  // AutoRange is expected to give a tenth to ten times the value for 1 and -2, lower end first,
  // and the given limits -50 .. 50 for 0.
  const Case cases[] = {{1, 0.1, 10}, {-2, -20, -0.2}, {0, -50, 50}};
  for (const Case& c : cases) {
    double low = 0, high = 0;
    AutoRange(c.value, -50, 50, low, high);
    EXPECT_DOUBLE_EQ(low, c.low);
    EXPECT_DOUBLE_EQ(high, c.high);
  }
}

}  // namespace
}  // namespace TARV
