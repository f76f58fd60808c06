#pragma once
// BresenhamCircle: the integer midpoint iteration over the first octant of a circle outline,
// from the top (0, r) clockwise to the diagonal, relative to the centre.
//
// With the decision value d tracking the sign of the circle equation at the midpoint between
// the two candidate pixels, each step moves one column right and, when d >= 0, one row in:
//
//   d < 0:  d += dE,  dE += 2, dSE += 2
//   else:   d += dSE, dE += 2, dSE += 4, y -= 1
//
// starting from x = -1, y = r, d = 1 - r, dE = 3, dSE = 5 - 2r. The decision is made before
// the move, so radius 3 gives (0, 3), (1, 2), (2, 1). Radii 0 and 1 start one row further out
// (y = r + 1) to give the centre, respectively (0, 1), (1, 0).
//
//   BresenhamCircle circle(cx, cy, r);
//   for (PixelPoint<int> p; circle.GetNext(p);) ...

#include "Base/ImageUtils/PixelPoint.h"

namespace TARV {

class BresenhamCircle {
 public:
  BresenhamCircle(int cx, int cy, int radius);

  /// The next point of the first octant around the centre; false when the octant is done.
  bool GetNext(PixelPoint<int>& point);

 private:
  int cx_, cy_;
  int x_, y_;
  int d_, dE_, dSE_;
};

}  // namespace TARV
