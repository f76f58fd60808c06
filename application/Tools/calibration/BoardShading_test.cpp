#include "Tools/calibration/BoardShading.h"

#include <gtest/gtest.h>

#include <limits>

namespace KOV {
namespace {

TEST(BoardShading, ColoursAlternateFromTheTopLeftSquare) {
  const BoardShading black(3, 2, true), white(3, 2, false);
  EXPECT_EQ(black.SquareColour(-0.25, -0.25), 0);
  EXPECT_EQ(white.SquareColour(-0.25, -0.25), 1);
  EXPECT_EQ(black.SquareColour(0.5, -0.25), 1);
  EXPECT_EQ(black.SquareColour(0.5, 0.5), 0);
}

TEST(BoardShading, EdgesAreGreyAndSquareCentresPlain) {
  const BoardShading board(3, 2, true);
  EXPECT_DOUBLE_EQ(board.EdgeGrey(1.0, 0.5), 127.5);
  EXPECT_DOUBLE_EQ(board.EdgeGrey(0.5, 0.5), 0.0);
  EXPECT_NEAR(board.EdgeGrey(1.5, 0.5), 255.0, 1e-9);
  // White square: farther than about 0.018 squares from an edge it is above 250.
  EXPECT_GT(board.EdgeGrey(1.5, 0.03), 250.0);
  EXPECT_LE(board.EdgeGrey(1.5, 0.015), 250.0);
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
