#pragma once
// How the software renderers shade the checkerboard at a board point.
//
// Board points are given in squares: (u, v) = (x, y) / squareSize, inner corner (i, j) at
// (i, j). The square containing (u, v) has column K = floor(u) and row H = floor(v) (the square
// left of and above corner (0, 0) is K = H = -1); it is white when |(K + H + c) mod 2| = 1 with
// c = 0 for a board whose top-left square is black, c = 1 otherwise.
//
// A renderer that the rendering stage compares with measured images must change smoothly with
// the camera parameters: a board sampled at pixel centres with sharp edges changes only where an
// edge crosses a centre, so a cost built from it is a staircase and its difference quotients
// are either zero or huge. A pixel is therefore shaded with the part of its area that each
// colour covers, as a camera's pixel integrates light: near an edge the board is taken as the
// affine image of the pixel square (the gradients of u and v over pixel coordinates), and the
// colour's square wave is averaged across the nearest line of each family, u = round(u) and
// v = round(v). The covered colour is N = (1 - (-1)^c E) / 2 with E the pixel's average of
// (-1)^(floor(u) + floor(v)): the product of the averages of each factor where at most one line
// crosses the pixel, and at a corner the exact average over the four parts the two lines cut
// the footprint into. It is the exact area wherever one edge or one corner meets the pixel, and
// continuous in the camera parameters everywhere.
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
  /// The grey value (0 to 255) averaged over a pixel's area; the gradients of u and v over
  /// pixel coordinates (d/dx, d/dy) give the pixel's footprint. A gradient of zero or
  /// non-finite length leaves that family's edges sharp.
  double CoveredGrey(double u, double v, const double uGradient[2],
                     const double vGradient[2]) const;
  /// Grey level (0 to 255) of the intensity stage: black inner squares take the level of their
  /// column and row parity, outer and white squares their plain colour; edges are sharp.
  float IntensityGrey(double u, double v) const;

 private:
  int cornersX_;
  int cornersY_;
  int colourOffset_;
};

}  // namespace KOV
