#pragma once
// Quaternion: a rotation quaternion stored as (x, y, z, w), the vector part first and the scalar
// part last, so that it has the layout of Vector4. The identity rotation is (0, 0, 0, 1).
//
// Rotations are active: the unit quaternion q = (sin(a/2) n, cos(a/2)) rotates a vector by the
// angle a (radians) about the unit axis n, and its matrix is
//
//   [ 1 - 2(y² + z²)   2(xy - wz)       2(xz + wy)     ]
//   [ 2(xy + wz)       1 - 2(x² + z²)   2(yz - wx)     ]
//   [ 2(xz - wy)       2(yz + wx)       1 - 2(x² + y²) ]
//
// Products follow Hamilton's rule; p * q rotates by q first, then by p. Nothing here normalises:
// an operation that needs a unit quaternion says so, and RotateVector applied with a quaternion
// of norm k scales its result by k².
//
// These operations sit in per-point loops of the calibration, so they are inline and allocate
// nothing.

#include <cmath>

#include "Base/Math/Vector3.h"
#include "Base/Math/Vector4.h"

namespace TARV {

class Quaternion : public Vector4 {
 public:
  /// Leaves the elements unset.
  Quaternion() = default;
  Quaternion(double x, double y, double z, double w) : Vector4(x, y, z, w) {}

  /// this := this * p (Hamilton product, p on the right), in eight multiplications. The result
  /// is not normalised.
  void Mult(const Quaternion& p) {
    const Quaternion& q = *this;
    const double x1 = q[0], y1 = q[1], z1 = q[2], w1 = q[3];
    const double x2 = p[0], y2 = p[1], z2 = p[2], w2 = p[3];
    const double m1 = (y1 + w1) * (w2 - z2);
    const double m2 = (z1 + x1) * (y2 + x2);
    const double m3 = (w1 - y1) * (z2 + w2);
    const double m4 = (z1 - x1) * (x2 - y2);
    const double e = (m4 + m1 + m2 + m3) / 2.0;
    const double w = (y2 - z2) * (z1 - y1) + e - m2;
    const double x = e + (x1 + w1) * (x2 + w2) - (m1 + m2 + m3);
    const double y = e + (w1 - x1) * (y2 + z2) - m3;
    const double z = e + (w2 - x2) * (y1 + z1) - m1;
    Quaternion& r = *this;
    r[0] = x;
    r[1] = y;
    r[2] = z;
    r[3] = w;
  }

  /// (-x, -y, -z, w): the inverse rotation of a unit quaternion.
  Quaternion GetConjugate() const {
    const Quaternion& q = *this;
    return Quaternion(-q[0], -q[1], -q[2], q[3]);
  }

  /// dst := src rotated by this quaternion (scaled by its squared norm unless it is a unit
  /// quaternion). dst may be src. Returns 0.
  int RotateVector(const Vector3& src, Vector3& dst) const {
    const Quaternion& q = *this;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double vx = src[0], vy = src[1], vz = src[2];
    const double xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    dst[0] = (ww + xx - yy - zz) * vx + 2.0 * (x * y - w * z) * vy + 2.0 * (x * z + w * y) * vz;
    dst[1] = 2.0 * (x * y + w * z) * vx + (ww - xx + yy - zz) * vy + 2.0 * (y * z - w * x) * vz;
    dst[2] = 2.0 * (x * z - w * y) * vx + 2.0 * (y * z + w * x) * vy + (ww - xx - yy + zz) * vz;
    return 0;
  }
  Vector3 RotateVector(const Vector3& src) const {
    Vector3 dst;
    RotateVector(src, dst);
    return dst;
  }

  /// The unit quaternion of the rotation by angle about (ax, ay, az), which need not be of unit
  /// length. An axis shorter than 1e-10 gives the identity.
  void SetFromAxisAngle(double ax, double ay, double az, double angle) {
    Quaternion& q = *this;
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    if (n > 1e-10) {
      const double s = std::sin(angle / 2.0) / n;
      q[0] = s * ax;
      q[1] = s * ay;
      q[2] = s * az;
      q[3] = std::cos(angle / 2.0);
    } else {
      q[0] = q[1] = q[2] = 0.0;
      q[3] = 1.0;
    }
  }

  /// Unit axis and angle in [0, 2π] of a unit quaternion; a vector part shorter than 1e-10 gives
  /// the axis (0, 0, 1) and the angle 0. Returns 0.
  int GetAxisAngle(Vector3& axis, double& angle) const {
    const Quaternion& q = *this;
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (n > 1e-10) {
      axis[0] = q[0] / n;
      axis[1] = q[1] / n;
      axis[2] = q[2] / n;
      // Not 2·acos(w): near w = 1 acos loses all digits of a small angle (it gives 0 below
      // about 1.5e-8 rad), while |v| = sin(angle/2) keeps them.
      angle = 2.0 * std::atan2(n, q[3]);
    } else {
      axis[0] = axis[1] = 0.0;
      axis[2] = 1.0;
      angle = 0.0;
    }
    return 0;
  }
};

/// p * q: rotates by q first, then by p.
inline Quaternion operator*(const Quaternion& p, const Quaternion& q) {
  Quaternion r(p);
  r.Mult(q);
  return r;
}

}  // namespace TARV
