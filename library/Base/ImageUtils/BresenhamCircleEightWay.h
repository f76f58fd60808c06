#pragma once
// BresenhamCircleEightWay: the whole circle outline from the first-octant iteration of
// BresenhamCircle and the circle's eight symmetries. Each first-octant offset (x, y) gives, in
// this order,
//
//   (x, y), (y, x), (x, -y), (y, -x), (-x, -y), (-y, -x), (-x, y), (-y, x)
//
// around the centre; the iteration ends after the eighth when y <= x. Points on the axes and
// the diagonals come more than once (radius 3: each of its 12 pixels twice), which matters to
// callers that invert pixels.

#include "Base/ImageUtils/BresenhamCircle.h"
#include "Base/ImageUtils/PixelPoint.h"

namespace TARV {

class BresenhamCircleEightWay {
 public:
  BresenhamCircleEightWay(int cx, int cy, int radius);

  /// The next point of the outline; false after the last.
  bool GetNext(PixelPoint<int>& point);

 private:
  BresenhamCircle octant_;  // around (0, 0): it yields the offsets
  int cx_, cy_;
  int x_ = 0, y_ = 0;  // the current first-octant offset
  int phase_ = 0;      // 0..7, the symmetry the next call gives
  bool done_ = false;
};

}  // namespace TARV
