#include "Tools/calibration/engine/BoardShading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace KOV {
namespace {

TEST(BoardShading, ColoursAlternateFromTheTopLeftSquare) {
  const BoardShading black(3, 2, true), white(3, 2, false);
  EXPECT_EQ(black.SquareColour(-0.25, -0.25), 0);
  EXPECT_EQ(white.SquareColour(-0.25, -0.25), 1);
  EXPECT_EQ(black.SquareColour(0.5, -0.25), 1);
  EXPECT_EQ(black.SquareColour(0.5, 0.5), 0);
}

// The grey value a pixel integrates: its square footprint, mapped to the board by the affine
// map of the gradients, sampled 400 x 400 times.
double AreaOracle(const BoardShading& board, double u, double v, const double du[2],
                  const double dv[2]) {
  constexpr int kSamples = 400;
  double sum = 0.0;
  for (int j = 0; j < kSamples; ++j)
    for (int i = 0; i < kSamples; ++i) {
      const double x = (i + 0.5) / kSamples - 0.5, y = (j + 0.5) / kSamples - 0.5;
      sum += board.SquareColour(u + du[0] * x + du[1] * y, v + dv[0] * x + dv[1] * y);
    }
  return 255.0 * sum / (kSamples * kSamples);
}

// A pixel: its board point, the gradients of u and v over pixel coordinates (squares per pixel).
struct Pixel {
  double u, v;
  double du[2], dv[2];
  const char* what;
};

// Every pixel's covered grey on boards of either colour order within 0.3 of the area oracle.
void ExpectTheArea(const std::vector<Pixel>& pixels) {
  const BoardShading black(5, 4, true), white(5, 4, false);
  for (const Pixel& k : pixels)
    for (const BoardShading* board : {&black, &white})
      EXPECT_NEAR(board->CoveredGrey(k.u, k.v, k.du, k.dv),
                  AreaOracle(*board, k.u, k.v, k.du, k.dv), 0.3)
          << k.what;
}

TEST(BoardShading, CoveredGreyIsThePixelsAreaOfEachColour) {
  const double c = std::cos(0.5), s = std::sin(0.5);
  ExpectTheArea({
      {1.5, 1.5, {0.05, 0.0}, {0.0, 0.05}, "square centre"},
      {2.01, 1.5, {0.05, 0.0}, {0.0, 0.05}, "0.2 px right of a vertical edge"},
      {1.97, 1.5, {0.05, 0.0}, {0.0, 0.05}, "0.6 px left of it: outside the pixel"},
      {2.0, 1.5, {0.05, 0.0}, {0.0, 0.05}, "centre on the edge"},
      {1.5, 2.012, {0.05, 0.0}, {0.0, 0.05}, "below a horizontal edge"},
      {2.01, 1.5, {0.05 * c, 0.05 * s}, {-0.05 * s, 0.05 * c}, "turned board"},
      {2.004, 1.5, {0.03 * c, 0.03 * s}, {-0.05 * s, 0.08 * c}, "sheared, turned board"},
      {2.02, 1.5, {0.1 * c, 0.04}, {0.0, 0.3}, "foreshortened board"},
      {2.0, 1.5, {0.0707, 0.0707}, {-0.0707, 0.0707}, "edge along the pixel's diagonal"},
  });
}

// A corner inside the pixel: the two edges cut the footprint into four parts whose areas its
// shape sets. A sharp lens shows these pixels as they are; taken as the product of the two edges'
// coverages they were off by up to 30 grey levels on a fisheye's sheared footprints.
TEST(BoardShading, CoveredGreyAtACornerIsThePixelsAreaOfEachColour) {
  const double c = std::cos(0.5), s = std::sin(0.5);
  ExpectTheArea({
      {2.01, 2.01, {0.05, 0.0}, {0.0, 0.05}, "upright footprint"},
      {1.995, 2.012, {0.05 * c, 0.05 * s}, {-0.05 * s, 0.05 * c}, "turned footprint"},
      {2.004, 1.99, {0.06, 0.05}, {-0.02, 0.07}, "sheared footprint"},
      {2.0, 2.0, {0.07, 0.06}, {0.065, 0.075}, "nearly parallel edges through the centre"},
      {2.03, 1.98, {0.1, 0.04}, {0.0, 0.3}, "foreshortened footprint"},
  });
}

TEST(BoardShading, CoveredGreyFollowsTheBoardContinuously) {
  // The rendering stage differentiates renderings by tiny steps: a shift of a thousandth of a
  // pixel must change the value by about a thousandth of the edge's slope, never jump.
  const BoardShading board(5, 4, true);
  const double du[2] = {0.04, 0.01}, dv[2] = {-0.01, 0.04};
  double previous = board.CoveredGrey(1.97, 1.3, du, dv);
  for (double u = 1.97; u <= 2.03; u += 0.00004) {
    const double value = board.CoveredGrey(u, 1.3, du, dv);
    EXPECT_LT(std::fabs(value - previous), 0.5) << u;
    previous = value;
  }
  // Sharp when no footprint is known.
  const double none[2] = {0.0, 0.0};
  EXPECT_DOUBLE_EQ(board.CoveredGrey(2.001, 1.5, none, none), 255.0);
  EXPECT_DOUBLE_EQ(board.CoveredGrey(1.999, 1.5, none, none), 0.0);
}

TEST(BoardShading, ValidAreaIsHalfASquareBeyondTheCorners) {
  const BoardShading board(3, 2, true);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double u, v;
    bool inside;
  } cases[] = {{-0.5, -0.5, true}, {2.5, 1.5, true},  {2.51, 1.0, false},
               {1.0, -0.6, false}, {nan, 0.0, false}, {0.0, nan, false}};
  for (const Case& c : cases)
    EXPECT_EQ(board.InsideValidArea(c.u, c.v), c.inside) << c.u << " " << c.v;
}

TEST(BoardShading, IntensityLevelsOfBlackInnerSquares) {
  // Top-left black: square (K, H) is black when K + H is even.
  const BoardShading board(14, 6, true);
  EXPECT_FLOAT_EQ(board.IntensityGrey(4.5, 0.5), 0.4f * 255.0f);   // K = 4, even row
  EXPECT_FLOAT_EQ(board.IntensityGrey(12.5, 0.5), 0.0f);           // beyond the table
  EXPECT_FLOAT_EQ(board.IntensityGrey(11.5, 1.5), 1.0f * 255.0f);  // K = 11, odd row
  EXPECT_FLOAT_EQ(board.IntensityGrey(3.5, 0.5), 255.0f);          // white
  EXPECT_FLOAT_EQ(board.IntensityGrey(-0.25, -0.25), 0.0f);        // outer half square
  EXPECT_FLOAT_EQ(board.IntensityGrey(2.0, 0.5), 0.2f * 255.0f);   // no smoothing of edges
}

}  // namespace
}  // namespace KOV
