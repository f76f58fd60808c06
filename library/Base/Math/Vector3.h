#pragma once
// Vector3: three doubles by value, the point and direction type of the geometry code.
//
// Spherical coordinates are held as (radius, phi, theta): theta is measured from the z axis
// (0 .. pi) and phi from the x axis toward the y axis, so that
//   x = r sin(theta) cos(phi),  y = r sin(theta) sin(phi),  z = r cos(theta).
// CartesianToSpherical computes phi as pi/2 - atan2(x, y), which lies in [-pi/2, 3pi/2].
//
// Division by 0 and normalisation of a vector not longer than DBL_EPSILON throw BaseException
// and leave the vector unchanged.
//
// Print form: on the console "[ x y z ] " at precision 10; elsewhere "3\r\n" then each element
// at precision 53 followed by " \r\n". The precision stays at the last value set.

#include <cfloat>
#include <cmath>
#include <iosfwd>

#include "Base/Common/Diagnostics.h"

namespace TARV {

template <class T>
class Vector;
template <class T>
class Matrix3x3;

class Vector3 {
 public:
  /// Leaves the elements unset.
  Vector3() = default;
  Vector3(double x, double y, double z) : data_{x, y, z} {}
  /// The first three elements of v, which must have at least three.
  explicit Vector3(const Vector<double>& v);

  double& operator[](int i) { return data_[i]; }
  const double& operator[](int i) const { return data_[i]; }
  double* begin() { return data_; }
  double* end() { return data_ + 3; }
  const double* begin() const { return data_; }
  const double* end() const { return data_ + 3; }

  Vector3 operator+(const Vector3& b) const {
    return Vector3(data_[0] + b[0], data_[1] + b[1], data_[2] + b[2]);
  }
  Vector3 operator-(const Vector3& b) const {
    return Vector3(data_[0] - b[0], data_[1] - b[1], data_[2] - b[2]);
  }
  Vector3 operator*(double s) const { return Vector3(data_[0] * s, data_[1] * s, data_[2] * s); }
  friend Vector3 operator*(double s, const Vector3& v) { return v * s; }

  /// result := this / scalar; throws "Division by Zero!" for a scalar of 0.
  void Divide(double scalar, Vector3& result) const {
    if (scalar == 0.0) KOV_THROW("Division by Zero!");
    result[0] = data_[0] / scalar;
    result[1] = data_[1] / scalar;
    result[2] = data_[2] / scalar;
  }
  Vector3 operator/(double scalar) const {
    Vector3 result;
    Divide(scalar, result);
    return result;
  }
  Vector3& operator/=(double scalar) {
    Divide(scalar, *this);
    return *this;
  }

  /// The dot product.
  double ScalarProduct(const Vector3& b) const {
    return data_[0] * b[0] + data_[1] * b[1] + data_[2] * b[2];
  }
  /// The Euclidean length.
  double NormL2() const { return std::sqrt(ScalarProduct(*this)); }

  /// Scales to unit length; throws when the length is not above DBL_EPSILON.
  void Normalize() {
    const double length = NormL2();
    if (!(length > DBL_EPSILON))
      KOV_THROW("no normalization possible because act_length=" << length);
    data_[0] /= length;
    data_[1] /= length;
    data_[2] /= length;
  }

  /// result := this x b. result may be this vector or b.
  void CrossProduct(const Vector3& b, Vector3& result) const {
    const double x = data_[1] * b[2] - data_[2] * b[1];
    const double y = data_[2] * b[0] - data_[0] * b[2];
    const double z = data_[0] * b[1] - data_[1] * b[0];
    result[0] = x;
    result[1] = y;
    result[2] = z;
  }
  /// result[i][j] := this[i] * b[j].
  void OuterProduct(const Vector3& b, Matrix3x3<double>& result) const;

  /// (radius, phi, theta) to (x, y, z); a radius of exactly 0 gives (0, 0, 0).
  Vector3 SphericalToCartesian() const {
    const double r = data_[0];
    if (r == 0.0) return Vector3(0.0, 0.0, 0.0);
    const double phi = data_[1], theta = data_[2];
    return Vector3(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                   r * std::cos(theta));
  }
  /// (x, y, z) to (radius, phi, theta); the origin gives (0, 0, 0).
  Vector3 CartesianToSpherical() const {
    const double x = data_[0], y = data_[1], z = data_[2];
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r == 0.0) return Vector3(0.0, 0.0, 0.0);
    return Vector3(r, kHalfPi - std::atan2(x, y), std::atan2(std::sqrt(x * x + y * y), z));
  }

 private:
  static constexpr double kHalfPi = 1.57079632679489661923;
  double data_[3];
};

std::ostream& operator<<(std::ostream& os, const Vector3& v);

}  // namespace TARV
