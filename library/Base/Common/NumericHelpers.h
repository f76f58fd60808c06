#pragma once

#include <cfloat>
#include <cmath>

namespace TARV {

/// Floating-point equality with a tolerance: absolute when either value is 0, else relative to
/// either operand. NaN is equal to nothing.
inline bool Equal(double a, double b, double eps = DBL_EPSILON) {
  if (a == b) return true;
  const double diff = std::fabs(a - b);
  if (a == 0.0 || b == 0.0) return diff <= eps;
  return diff <= eps * std::fabs(b) || diff <= eps * std::fabs(a);
}

/// Value conversion of the image kernels: int rounds half up by floor(x + 0.5), float rounds
/// to the nearest float. Values outside the target's range are the caller's to clamp.
template <class T>
T Cast(double value);

template <>
inline int Cast<int>(double value) {
  return static_cast<int>(std::floor(value + 0.5));
}

template <>
inline float Cast<float>(double value) {
  return static_cast<float>(value);
}

}  // namespace TARV
