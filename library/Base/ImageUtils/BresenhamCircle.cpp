/*
 * Steps the integer midpoint decision values over the first octant of a circle, moving one column
 * per call and offsetting each point by the centre. A negative radius yields nothing, since x_ >=
 * y_ already holds at the start.
 */
#include "Base/ImageUtils/BresenhamCircle.h"

namespace TARV {

BresenhamCircle::BresenhamCircle(int cx, int cy, int radius)
    : cx_(cx),
      cy_(cy),
      x_(-1),
      y_(radius <= 1 ? radius + 1 : radius),
      d_(1 - radius),
      dE_(3),
      dSE_(5 - 2 * radius) {}

bool BresenhamCircle::GetNext(PixelPoint<int>& point) {
  if (x_ >= y_) return false;
  if (d_ < 0) {
    d_ += dE_;
    dE_ += 2;
    dSE_ += 2;
  } else {
    d_ += dSE_;
    dE_ += 2;
    dSE_ += 4;
    y_ -= 1;
  }
  x_ += 1;
  point = {cx_ + x_, cy_ + y_};
  return true;
}

}  // namespace TARV
