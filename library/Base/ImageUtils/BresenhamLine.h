#pragma once
// BresenhamLine: the integer iteration over the pixels of a line segment, from its start point
// to its end point inclusive.
//
// The segment is reflected into the first octant (EightWaySymmetry, 0 <= dv <= du), walked
// there one column at a time with the error term e (v advances when 2e >= du), and every point
// is reflected back. A segment of du > 0 gives du + 1 points, the first its start and the last
// its end; a segment whose two points coincide gives none.
//
// Coordinates must lie within -(2^31 - 2) .. 2^31 - 2; the error arithmetic is 64-bit.
//
//   BresenhamLine line(start, end);
//   for (PixelPoint<int> p; line.GetNext(p);) ...

#include "Base/ImageUtils/PixelPoint.h"

namespace TARV {

class BresenhamLine {
 public:
  BresenhamLine(const PixelPoint<int>& start, const PixelPoint<int>& end);

  /// The next point; false past the end.
  bool GetNext(PixelPoint<int>& point);

  /// The octant 1..8 of the direction from (x1, y1) to (x2, y2), y down:
  ///   dx >= 0, dy >= 0:  8 when dx > dy, else 7
  ///   dx >= 0, dy <  0:  1 when dx > -dy, else 2
  ///   dx <  0, dy >= 0:  5 when -dx > dy, else 6
  ///   dx <  0, dy <  0:  4 when dy > dx, else 3
  static int GetOctant(int x1, int y1, int x2, int y2);

 private:
  int octant_;
  int ue_, ve_;  // the end point in the first octant
  int u_, v_;    // the current point in the first octant
  long long du_, dv_, e_;
};

}  // namespace TARV
