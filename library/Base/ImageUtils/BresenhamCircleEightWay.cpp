/*
 * Expands each first-octant offset from an inner BresenhamCircle into its eight reflections, one
 * per call. phase_ chooses the reflection and x_, y_ keep the offset between calls, so a new
 * offset is fetched only in phase 0.
 */
#include "Base/ImageUtils/BresenhamCircleEightWay.h"

namespace TARV {

BresenhamCircleEightWay::BresenhamCircleEightWay(int cx, int cy, int radius)
    : octant_(0, 0, radius), cx_(cx), cy_(cy) {}

bool BresenhamCircleEightWay::GetNext(PixelPoint<int>& point) {
  if (done_) return false;
  int dx = 0, dy = 0;
  switch (phase_) {
    case 0: {
      PixelPoint<int> offset;
      if (!octant_.GetNext(offset)) {
        done_ = true;
        return false;
      }
      x_ = offset.x;
      y_ = offset.y;
      dx = x_, dy = y_;
      break;
    }
    case 1:
      dx = y_, dy = x_;
      break;
    case 2:
      dx = x_, dy = -y_;
      break;
    case 3:
      dx = y_, dy = -x_;
      break;
    case 4:
      dx = -x_, dy = -y_;
      break;
    case 5:
      dx = -y_, dy = -x_;
      break;
    case 6:
      dx = -x_, dy = y_;
      break;
    default:
      dx = -y_, dy = x_;
      break;
  }
  point = {cx_ + dx, cy_ + dy};
  if (phase_ == 7) {
    phase_ = 0;
    // The walk ends after the eighth reflection of an offset on or past the diagonal. Radius 3
    // ends after (2, 1), and radius 0 ends after its single offset (0, 0).
    done_ = y_ <= x_;
  } else {
    ++phase_;
  }
  return true;
}

}  // namespace TARV
