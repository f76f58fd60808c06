/*
 * Checks ResidualStatistics' mean and sample deviation, then DepthCalibration's residual export on
 * a rendered board scene whose depth file holds 1.01 times the true depth plus 10 mm. The fixture
 * renders the scene's depth image, writes the changed depth back and removes old tables. Each test
 * then drives WriteResiduals: it must refuse before the depth stage and write nothing. After that
 * stage, its two tables must agree row by row with the means row and with the plot ranges it
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"
#include "Tools/calibration/engine/ResidualStatistics.h"

using namespace TARV;

namespace KOV {
namespace {

// The deviation is the sample one, over n - 1. For {-1, -3} that is sqrt(2 / 1) = 1.414. For the
// eight values, the squared distances from 5 sum to 32, and sqrt(32 / 7) = 2.138. A single value
// has deviation 0, and no values at all give mean 0 and deviation 0.
TEST(ResidualStatistics, SampleDeviationAroundTheMean) {
  struct Case {
    std::vector<float> values;
    float mean, deviation;
  } cases[] = {{{-1.0f, -3.0f}, -2.0f, 1.4142135f},
               {{5.0f}, 5.0f, 0.0f},
               {{}, 0.0f, 0.0f},
               {{2.0f, 4.0f, 4.0f, 4.0f, 5.0f, 5.0f, 7.0f, 9.0f}, 5.0f, 2.1380899f}};
  for (const Case& c : cases) {
    ResidualStatistics s;
    for (float v : c.values) s.Add(v);
    EXPECT_FLOAT_EQ(s.Mean(), c.mean);
    EXPECT_FLOAT_EQ(s.StdDev(), c.deviation);
  }
}

// Each line becomes one row of the numbers read from it. Reading stops at the first field that is
// not a number. An empty line gives an empty row, and a missing file gives no rows.
std::vector<std::vector<double>> ReadTable(const char* name) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// Measured depth = 1.01 * true + 10 mm of the board scene; the estimate has no depth model.
class ResidualExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.1, "re-depth.kov", "re-intensity.kov");
    Image<float> depth;
    Image<unsigned char> mask;
    // The depth is rendered from the estimate as it stands, before the file is overwritten. A true
    // depth of 1000 mm is stored as 1020 mm.
    dc.Render_(0, depth, mask, false, true, true);
    for (size_t k = 0; k < depth.GetPixelCount(); ++k)
      depth.GetImageData()[k] = 1.01f * depth.GetImageData()[k] + 10.0f;
    ASSERT_EQ(ImageIO::Save("re-depth.kov", depth), 0);
    // Old tables are removed so that a test never reads those of an earlier export.
    std::remove("residuals.mat");
    std::remove("residualsMean.mat");
  }
  void TearDown() override {
    std::remove("re-depth.kov");
    // The flag is static and outlives the estimator, so it is cleared here to keep later tests
    // from starting past the depth stage.
    DepthCalibration::depthStageReached = false;
  }
  TARV::testsupport::ScopedScratchDirectory scratch;  // files of fixed names
  DepthCalibration dc;
};

TEST_F(ResidualExportTest, NothingBeforeTheDepthStage) {
  // Before the depth stage, the export fails with -1 and neither table appears.
  EXPECT_EQ(dc.WriteResiduals(), -1);
  EXPECT_FALSE(std::ifstream("residuals.mat").good());
  EXPECT_FALSE(std::ifstream("residualsMean.mat").good());
  // Plot ranges before any export.
  EXPECT_EQ(dc.GetDepthErrorPlotRanges_(), std::vector<double>({7300, 200, -200, 200}));
  EXPECT_EQ(dc.GetDepthFunctionPlotRanges_(), std::vector<double>({0, 200, 0, 200}));
  Image<unsigned char> plot;
  // The plot gets its full 1024 x 768 size even with no residuals to draw.
  dc.DrawDepthErrorPlot(plot, true, 7);
  EXPECT_EQ(plot.GetWidth(), 1024u);
  EXPECT_EQ(plot.GetHeight(), 768u);
}

TEST_F(ResidualExportTest, TablesAgreeWithTheirOwnRows) {
  // The static flag is raised directly, standing in for a run that reached the depth stage.
  DepthCalibration::depthStageReached = true;
  dc.paused = true;  // as the worker at convergence: no wait, and the state comes back
  ASSERT_EQ(dc.WriteResiduals(), 0);
  EXPECT_TRUE(dc.paused);
  EXPECT_FALSE(dc.pauseRequest);
  const auto pixels = ReadTable("residuals.mat");
  const auto means = ReadTable("residualsMean.mat");
  ASSERT_GT(pixels.size(), 500u);
  ASSERT_EQ(means.size(), 1u);
  ASSERT_EQ(means[0].size(), 10u);
  ResidualStatistics residual, rest;
  double measured = 0, estimated = 0;
  for (size_t k = 0; k < pixels.size(); ++k) {
    const auto& p = pixels[k];
    // Each pixel row has nine columns. Column 0 is the image, columns 1 and 2 the pixel, 3 the
    // measured depth, 5 the estimated depth and 6 their difference.
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[0], 0.0);
    if (k > 0) {  // column by column, row by row within a column
      const auto& q = pixels[k - 1];
      EXPECT_TRUE(p[1] > q[1] || (p[1] == q[1] && p[2] > q[2]));
    }
    EXPECT_NEAR(p[6], p[3] - p[5], 1e-3 * std::fabs(p[3]));
    // With no depth model in the estimate, the residual is the distortion itself: estimated 1000
    // mm gives measured 1020 mm and a residual of 0.01 * 1000 + 10 = 20.
    EXPECT_NEAR(p[6], 0.01 * p[5] + 10.0, 0.05);
    EXPECT_EQ(p[8], p[7]);  // intensity stage off
    residual.Add(static_cast<float>(p[6]));
    rest.Add(static_cast<float>(p[7]));
    measured += p[3];
    estimated += p[5];
  }
  // The means row has ten columns: 1 and 2 are the mean measured and estimated depths, 3 and 6 the
  // residual's mean and deviation, 7 the deviation of column 7, and 9 the pixel count.
  const auto& m = means[0];
  EXPECT_NEAR(m[1], measured / pixels.size(), 0.05);
  EXPECT_NEAR(m[2], estimated / pixels.size(), 0.05);
  EXPECT_NEAR(m[3], residual.Mean(), 1e-3);
  EXPECT_NEAR(m[6], residual.StdDev(), 1e-3);
  EXPECT_NEAR(m[7], rest.StdDev(), 1e-3);
  EXPECT_EQ(m[9], static_cast<double>(pixels.size()));
  EXPECT_EQ(dc.pixelResidual.size(), pixels.size());
  EXPECT_LT(dc.plotDepthMin, dc.plotDepthMax);
  EXPECT_GT(dc.plotErrorMax, 0.0);
  // The error axis of the residual plot holds the mean with its deviation, zero and little more.
  const std::vector<double> range = dc.GetDepthErrorPlotRanges_(0);
  EXPECT_LE(range[2], std::min(0.0, m[3] - m[6]));
  EXPECT_GE(range[3], m[3] + m[6]);
  // The span stays under 1.5 times the smallest interval that holds zero and the mean plus and
  // minus its deviation.
  EXPECT_LT(range[3] - range[2], 1.5 * (std::max(0.0, m[3] + m[6]) - std::min(0.0, m[3] - m[6])));

  // A second export replaces the files and lists, the ranges keep their extremes.
  const double min = dc.plotDepthMin, errorMax = dc.plotErrorMax;
  // Lowering the minimum before a second export shows that the export does not raise it back.
  dc.plotDepthMin = min - 100.0;
  ASSERT_EQ(dc.WriteResiduals(), 0);
  EXPECT_EQ(ReadTable("residuals.mat").size(), pixels.size());
  EXPECT_EQ(dc.pixelResidual.size(), pixels.size());
  EXPECT_EQ(dc.plotDepthMin, min - 100.0);
  EXPECT_EQ(dc.plotErrorMax, errorMax);

  // Only where gnuplot is installed, the means table must parse for its stats over columns 3 and
  // 4.
  if (std::system("command -v gnuplot > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system("gnuplot -e 'stats \"residualsMean.mat\" using 3:4' > /dev/null 2>&1"),
              0);
  }
  Image<unsigned char> plot;
  // The depth function plot is drawn in colour, three channels.
  dc.DrawDepthFunctionPlot(plot);
  EXPECT_EQ(plot.GetChannelCount(), 3u);
}

}  // namespace
}  // namespace KOV
