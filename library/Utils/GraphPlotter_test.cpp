#include "Utils/GraphPlotter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Image/ImageIO.h"

namespace TARV {
namespace {

using testing::HasSubstr;

const unsigned char kRed[3] = {255, 0, 0};
const unsigned char kBlue[3] = {0, 0, 255};

std::vector<int> Pixel(const Image<unsigned char>& image, int x, int y) {
  std::vector<int> p;
  for (unsigned c = 0; c < 3; ++c) p.push_back(image.PixelValue<unsigned char>(x, y, c));
  return p;
}
const std::vector<int> kWhitePixel = {255, 255, 255}, kBlackPixel = {0, 0, 0};

// x = (0, 100), y = (0, 50): x range (−10, 110), y range (−10, 60), steps 12 and 7. With
// 1024 × 768 pixels column(x) = nint(8.5333 x) + 95 and row(y) = 638 − nint(10.9714 y); the
// axes lie at the border, row 748 and column 10.
TEST(GraphPlotterTest, FirstPlotScalesAndDrawsTheAxes) {
  GraphPlotter plot;
  EXPECT_TRUE(plot.GetImage().IsEmpty());
  plot.Plot({0, 100}, {0, 50}, kRed, 6);
  const Image<unsigned char> image = plot.GetImage();
  ASSERT_EQ(image.GetWidth(), 1024u);
  ASSERT_EQ(image.GetHeight(), 768u);
  ASSERT_EQ(image.GetChannelCount(), 3u);
  // x ticks 0, 12, ..., 108 hang below the axis; nothing between them.
  for (int v = 0; v <= 108; v += 12) {
    const int column = static_cast<int>(std::floor(1024.0 / 120 * v + 0.5)) + 95;
    EXPECT_EQ(Pixel(image, column, 755), kBlackPixel) << v;
    EXPECT_EQ(Pixel(image, column + 3, 755), kWhitePixel) << v;
  }
  EXPECT_EQ(Pixel(image, 1023, 755), kWhitePixel);  // 120 lies beyond the range
  // y ticks 0, 7, ..., 56 stick out right of the y axis.
  for (int v = 0; v <= 56; v += 7) {
    const int row = 638 - static_cast<int>(std::floor(768.0 / 70 * v + 0.5));
    EXPECT_EQ(Pixel(image, 20, row), kBlackPixel) << v;
    EXPECT_EQ(Pixel(image, 20, row + 2), kWhitePixel) << v;
  }
  EXPECT_EQ(Pixel(image, 10, 300), kBlackPixel);   // y axis
  EXPECT_EQ(Pixel(image, 600, 748), kBlackPixel);  // x axis at the border
  EXPECT_EQ(Pixel(image, 600, 638), kBlackPixel);  // the line of y = 0
  // The segment from (95, 638) to (948, 89) in red, nothing before its first point.
  bool red = false;
  for (int row = 358; row < 369; ++row)
    red |= Pixel(image, 521, row) == std::vector<int>{255, 0, 0};
  EXPECT_TRUE(red);
  EXPECT_EQ(Pixel(image, 60, 650), kWhitePixel);
}

TEST(GraphPlotterTest, LaterPlotsKeepTheScale) {
  GraphPlotter plot;
  plot.SetXRange(5, 1);  // x from 1 to 5, fixed
  plot.SetYRange(0, 100);
  plot.SetSize(400, 300);
  plot.Plot({1, 3}, {50, 50}, kRed, 3);
  // x = 1 at column 10, x = 3 at column 10 + 200; y = 50 at row 280 − 150.
  EXPECT_EQ(Pixel(plot.GetImage(), 10, 130), std::vector<int>({255, 0, 0}));
  EXPECT_EQ(Pixel(plot.GetImage(), 210, 130), std::vector<int>({255, 0, 0}));
  plot.SetSize(800, 800);  // no effect any more
  plot.Plot({2, 100}, {50, 50}, kBlue, 4);
  const Image<unsigned char> image = plot.GetImage();
  EXPECT_EQ(image.GetWidth(), 400u);
  EXPECT_EQ(Pixel(image, 110, 130), std::vector<int>({0, 0, 255}));
  EXPECT_EQ(Pixel(image, 210, 130), std::vector<int>({255, 0, 0}));  // not overdrawn
}

TEST(GraphPlotterTest, AxesThroughTheOriginWhenNotAtTheBorder) {
  GraphPlotter plot;
  plot.SetAxesAtBorder(false);
  plot.SetSize(200, 200);
  plot.SetXRange(-50, 50);
  plot.SetYRange(-50, 50);
  plot.Plot({}, {}, kRed, 1);
  const Image<unsigned char> image = plot.GetImage();
  // x = 0 at column 110, y = 0 at row 80: both axes cross there.
  EXPECT_EQ(Pixel(image, 150, 80), kBlackPixel);
  EXPECT_EQ(Pixel(image, 150, 180), kWhitePixel);
  EXPECT_EQ(Pixel(image, 110, 40), kBlackPixel);
  EXPECT_EQ(Pixel(image, 10, 40), kWhitePixel);
}

TEST(GraphPlotterTest, NegativeDataReachUpToTheMargin) {
  GraphPlotter plot;
  plot.SetSize(700, 700);
  plot.Plot({-50, -20}, {-30, -40}, kRed, 2);
  // x from −60 to 10 (DBL_MIN plus the margin): 10 pixels per unit, x = 0 at column 610; ticks
  // every 7 from −56 to 7 below the axis at row 680.
  const Image<unsigned char> image = plot.GetImage();
  for (int column : {50, 610, 680}) EXPECT_EQ(Pixel(image, column, 690), kBlackPixel) << column;
  EXPECT_EQ(Pixel(image, 612, 690), kWhitePixel);
}

// A range narrower than half the tick count has a step that rounds to 0: ticks at every
// integer instead of a loop that never ends.
TEST(GraphPlotterTest, NarrowRangesGetUnitTicks) {
  GraphPlotter plot;
  plot.SetXRange(0, 3);
  plot.SetYRange(-2, 2);
  plot.SetSize(310, 100);
  plot.Plot({1}, {0}, kRed, 6);
  const Image<unsigned char> image = plot.GetImage();
  // x = 3 falls on column width + 10, beyond the image like every range's maximum.
  for (int v = 0; v < 3; ++v) {
    const int column = static_cast<int>(std::floor(310.0 / 3 * v + 0.5)) + 10;
    EXPECT_EQ(Pixel(image, column, 90), kBlackPixel) << v;
    EXPECT_EQ(Pixel(image, column + 2, 90), kWhitePixel) << v;
  }
}

TEST(GraphPlotterTest, ErrorBarsAndLabels) {
  GraphPlotter plot;
  plot.SetSize(500, 500);
  const std::vector<std::string> labels = {"first", "second"};
  testing::internal::CaptureStdout();
  plot.PlotWithErrorBars({100, 200, 300}, {50, 100, 150}, {10, 20, 30}, kRed, kBlue, 2, &labels);
  const std::string report = testing::internal::GetCapturedStdout();
  EXPECT_THAT(report, HasSubstr("label names not complete"));
  EXPECT_EQ(report.find("label names not complete"), report.rfind("label names not complete"));
  // x from 90 to 310: column(x) = nint(500 / 220 x) − 195. y symmetric from −200 to 200:
  // row(y) = 230 − nint(1.25 y).
  const auto column = [](double x) { return static_cast<int>(std::floor(x / 0.44 + 0.5)) - 195; };
  const auto nint = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
  const std::vector<int> blue = {0, 0, 255}, red = {255, 0, 0};
  const Image<unsigned char> image = plot.GetImage();
  EXPECT_EQ(Pixel(image, column(200), 90), blue);       // the bar from row 80 to 130
  EXPECT_EQ(Pixel(image, column(200) + 4, 80), blue);   // its upper whisker
  EXPECT_EQ(Pixel(image, column(200) - 4, 130), blue);  // its lower whisker
  EXPECT_EQ(Pixel(image, column(200), 105), red);       // the marker on top of it
  EXPECT_EQ(Pixel(image, column(200), 75), kWhitePixel);
  // Labels right of the feet of the first two bars, none at the third.
  int labelled = 0;
  for (int i = 0; i < 3; ++i) {
    const double y = 50.0 * (i + 1), e = 10.0 * (i + 1);
    const int X = column(100.0 * (i + 1)), bottom = 230 - nint(1.25 * y) + nint(1.25 * e);
    bool found = false;
    for (int row = bottom - 12; row <= bottom; ++row)
      for (int x = X + 6; x < std::min(X + 40, 500); ++x) found |= Pixel(image, x, row) == blue;
    labelled += found;
  }
  EXPECT_EQ(labelled, 2);
  if (const char* keep = getenv("KOV_KEEP_PLOT")) ImageIO::Save(keep, image);
}

}  // namespace
}  // namespace TARV
