/*
 * Reflects both endpoints into the first octant, runs the integer error walk there and reflects
 * each point back. The state starts one column before the start so that the first GetNext yields
 * the start point itself.
 */
#include "Base/ImageUtils/BresenhamLine.h"

#include "Base/ImageUtils/EightWaySymmetry.h"

namespace TARV {

BresenhamLine::BresenhamLine(const PixelPoint<int>& start, const PixelPoint<int>& end)
    : octant_(GetOctant(start.x, start.y, end.x, end.y)) {
  int us = 0, vs = 0;
  EightWaySymmetry<int>::Transform(octant_, start.x, start.y, us, vs);
  EightWaySymmetry<int>::Transform(octant_, end.x, end.y, ue_, ve_);
  du_ = static_cast<long long>(ue_) - us;
  dv_ = static_cast<long long>(ve_) - vs;
  u_ = us - 1;
  v_ = vs;
  // The first call adds dv back, leaving e at 0, so v stays at vs for the start point.
  e_ = -dv_;
}

bool BresenhamLine::GetNext(PixelPoint<int>& point) {
  if (u_ > ue_ || v_ > ve_) return false;  // stays over once over
  e_ += dv_;
  u_ += 1;
  // When the points coincide, du is 0, so v passes ve_ on the first call and nothing is yielded.
  if (2 * e_ >= du_) {
    v_ += 1;
    e_ -= du_;
  }
  if (u_ > ue_ || v_ > ve_) return false;
  EightWaySymmetry<int>::InverseTransform(octant_, u_, v_, point.x, point.y);
  return true;
}

int BresenhamLine::GetOctant(int x1, int y1, int x2, int y2) {
  // The differences are taken in double so that far-apart int coordinates cannot overflow.
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  if (dx >= 0) {
    if (dy >= 0) return dx > dy ? 8 : 7;
    return dx > -dy ? 1 : 2;
  }
  if (dy >= 0) return -dx > dy ? 5 : 6;
  return dy > dx ? 4 : 3;
}

}  // namespace TARV
