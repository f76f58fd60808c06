#pragma once
// HomgPoint3D: a scene point (or plane-like 4-vector) in homogeneous form (x, y, z, w), with the
// layout of Vector4. As for image points, |w| < 1e-12 counts as a point at infinity, whose
// Euclidean form is its direction (x, y, z) undivided.

#include <cmath>

#include "Base/Math/Vector3.h"
#include "Base/Math/Vector4.h"

namespace TARV {

class HomgPoint3D : public Vector4 {
 public:
  /// Leaves the elements unset.
  HomgPoint3D() = default;
  HomgPoint3D(double x, double y, double z, double w = 1.0) : Vector4(x, y, z, w) {}
  explicit HomgPoint3D(const Vector4& v) : Vector4(v) {}

  /// (x/w, y/w, z/w), or (x, y, z) for -1e-12 < w < 1e-12.
  void GetEuclidean(Vector3& out) const {
    const HomgPoint3D& p = *this;
    const double w = p[3];
    if (w > -1e-12 && w < 1e-12) {
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
    } else {
      out[0] = p[0] / w, out[1] = p[1] / w, out[2] = p[2] / w;
    }
  }
  Vector3 GetEuclidean() const {
    Vector3 out;
    GetEuclidean(out);
    return out;
  }

  /// (x, y, z) scaled to unit length; w is ignored and a zero vector part is not guarded.
  Vector3 GetNormalizedDirection() const {
    const HomgPoint3D& p = *this;
    const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return Vector3(p[0] / n, p[1] / n, p[2] / n);
  }
};

}  // namespace TARV
