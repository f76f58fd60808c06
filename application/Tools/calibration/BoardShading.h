#pragma once
// How the software renderers shade the checkerboard at a board point.
//
// Board points are given in squares: (u, v) = (x, y) / squareSize, inner corner (i, j) at
// (i, j). The square containing (u, v) has column K = floor(u) and row H = floor(v) (the square
// left of and above corner (0, 0) is K = H = -1); it is white when |(K + H + c) mod 2| = 1 with
// c = 0 for a board whose top-left square is black, c = 1 otherwise.
//
// Square edges are anti-aliased with the weight G = 0.5 exp(-(0.5 - m)^2 / 0.0001), where
// m = max(|u - K - 0.5|, |v - H - 0.5|) and 0.5 - m is the distance to the nearest edge: the
// grey value ((1 - G) N + (1 - N) G) 255 is 127.5 on an edge and within 5 of the square's colour
// farther than about 0.018 squares from it.
//
// The valid area, the only part of the board the comparisons count, reaches half a square
// beyond the outer inner corners: -0.5 <= u <= cornersX - 0.5, -0.5 <= v <= cornersY - 0.5.

namespace KOV {

class BoardShading {
 public:
  BoardShading(int cornersX, int cornersY, bool topLeftBlack)
      : cornersX_(cornersX), cornersY_(cornersY), colourOffset_(topLeftBlack ? 0 : 1) {}

  /// Inside the valid area; never for a non-finite point.
  bool InsideValidArea(double u, double v) const;
  /// 1 for a white square, 0 for a black one.
  int SquareColour(double u, double v) const;
  /// The anti-aliased grey value (0 to 255).
  double EdgeGrey(double u, double v) const;
  /// Grey level (0 to 255) of the intensity stage: black inner squares take the level of their
  /// column and row parity, outer and white squares their plain colour; edges are sharp.
  float IntensityGrey(double u, double v) const;

 private:
  int cornersX_;
  int cornersY_;
  int colourOffset_;
};

}  // namespace KOV
