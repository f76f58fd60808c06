#pragma once
// HomgPoint2D: an image point in homogeneous form (x, y, w), with the layout of Vector3.
//
// A point is homogenised when w = 1. Points with |w| < 1e-12 count as lying at infinity: they
// keep their direction (x, y) and get w = 0 instead of being divided by a vanishing w.

#include "Base/Math/Vector3.h"

namespace TARV {

class HomgPoint2D : public Vector3 {
 public:
  /// Leaves the elements unset.
  HomgPoint2D() = default;
  HomgPoint2D(double x, double y, double w = 1.0) : Vector3(x, y, w) {}
  explicit HomgPoint2D(const Vector3& v) : Vector3(v) {}

  /// (x/w, y/w, 1); for -1e-12 < w < 1e-12 only w becomes 0.
  void Homogenize() {
    HomgPoint2D& p = *this;
    const double w = p[2];
    if (w > -1e-12 && w < 1e-12) {
      p[2] = 0.0;
    } else {
      p[0] /= w;
      p[1] /= w;
      p[2] = 1.0;
    }
  }
};

}  // namespace TARV
