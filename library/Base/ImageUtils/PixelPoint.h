#pragma once
// PixelPoint: integer pixel coordinates (x along a row, y down the rows) of the rasterisers.

namespace TARV {

template <class T>
struct PixelPoint {
  T x;
  T y;

  bool operator==(const PixelPoint& other) const { return x == other.x && y == other.y; }
  bool operator!=(const PixelPoint& other) const { return !(*this == other); }
};

}  // namespace TARV
