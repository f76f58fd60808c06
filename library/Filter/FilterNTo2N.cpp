/*
 * Default bodies for FilterNTo2N's filtering entry points, each of which reports "empty" and
 * fails. Also VecLen, which reads gx and gy at the same pixel across their common ROI and writes
 * one length per pixel into out. Only the float instantiation is compiled.
 */
#include "Filter/FilterNTo2N.h"

#include <algorithm>
#include <cmath>

#include "Base/Common/Diagnostics.h"

namespace TARV {

template <class In, class Out>
int FilterNTo2N<In, Out>::Filter(const Source&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo2N<In, Out>::Filter(const Source&, Destination&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo2N<In, Out>::FilterInt(const Source&, Destination&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo2N<In, Out>::FilterInt(const Source&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo2N<In, Out>::FilterFloat(const Source&, Destination&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo2N<In, Out>::FilterFloat(const Source&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo2N<In, Out>::VecLen(const Destination& gx, const Destination& gy,
                                 Destination& out) const {
  // Checked before any pixel is touched, so an unknown type leaves out and its ROI unchanged.
  if (VecLengthType_ < VLT_L1 || VecLengthType_ > VLT_max) {
    KOV_ERR("unknown VecLengthType " << VecLengthType_);
    return -1;
  }
  unsigned ax, ay, bx, by, cx, cy, dx, dy;
  gx.GetROICorners(ax, ay, bx, by);
  gy.GetROICorners(cx, cy, dx, dy);
  // The two ROIs are intersected: for example, (1,1)-(9,9) and (2,0)-(10,8) give (2,1)-(9,8). Out
  // is written only there.
  const unsigned left = std::max(ax, cx), top = std::max(ay, cy);
  const unsigned right = std::min(bx, dx), bottom = std::min(by, dy);
  const Out* const* a = gx.GetImageDataArray();
  const Out* const* b = gy.GetImageDataArray();
  Out* const* o = out.GetImageDataArray();
  // Out is addressed with the same coordinates as gx and gy, so out must reach at least the
  // intersection's lower-right corner.
  for (unsigned y = top; y < bottom; ++y)
    for (unsigned x = left; x < right; ++x) {
      const Out u = a[y][x], v = b[y][x];
      switch (VecLengthType_) {
        case VLT_L1:
          o[y][x] = std::fabs(u) + std::fabs(v);
          break;
        case VLT_L2:
          // For example, u = 3 and v = -4 give 5. The squares are summed in double before the
          // square root.
          o[y][x] =
              static_cast<Out>(std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v));
          break;
        default:
          // VLT_max compares signed values: u = -5 and v = 2 give 2.
          o[y][x] = std::max(u, v);
      }
    }
  out.SetROICorners(left, top, right, bottom);
  return 0;
}

template class FilterNTo2N<float, float>;

}  // namespace TARV
