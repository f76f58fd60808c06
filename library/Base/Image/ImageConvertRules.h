#pragma once
// How the colour kernels compute for each value type. The kernels are written once over the
// value type T; what differs between unsigned char, char, int and float lives here:
//
//  - Means of neighbour values (demosaicing): the integer types sum as integers and divide with
//    truncation toward zero (for unsigned char a plain shift); float sums in double and scales
//    by 0.5, 1/3 (a true division) or 0.25 before it stores the float.
//  - Weighted sums (grey values) are formed in double. Two roundings exist: AddHalfTruncate
//    (integers truncate v + 0.5 toward zero) and Round (integers take floor(v + 0.5), Cast<int>);
//    float stores the double as float in both. They differ for negative char values only.
//  - Low8: the 8-bit reading of a value that the packed YUV decoder works on.
//
// Sums of int images use 64 bits so that large values cannot overflow; the result equals the
// 32-bit sum whenever that one does not overflow.

#include <cmath>
#include <cstdint>

#include "Base/Common/NumericHelpers.h"
#include "Base/Image/Truncate.h"

namespace TARV {
namespace ImageConvertDetail {

template <class T, class S>
struct IntegerRules {
  using Sum = S;

  template <int N>
  static T Mean(Sum sum) {
    return static_cast<T>(sum / N);
  }
  static T AddHalfTruncate(double v) { return static_cast<T>(TruncateToInt(v + 0.5)); }
  static T Round(double v) { return static_cast<T>(TruncateToInt(std::floor(v + 0.5))); }
  static int Low8(T v) { return static_cast<unsigned char>(v); }
};

template <class T>
struct ValueRules;

template <>
struct ValueRules<unsigned char> : IntegerRules<unsigned char, unsigned> {};
template <>
struct ValueRules<char> : IntegerRules<char, int> {};
template <>
struct ValueRules<int> : IntegerRules<int, std::int64_t> {};

template <>
struct ValueRules<float> {
  using Sum = double;

  template <int N>
  static float Mean(double sum) {
    static_assert(N >= 1 && N <= 4, "means of one to four neighbours");
    if constexpr (N == 1) return static_cast<float>(sum);
    if constexpr (N == 2) return static_cast<float>(sum * 0.5);
    if constexpr (N == 3) return static_cast<float>(sum / 3.0);
    if constexpr (N == 4) return static_cast<float>(sum * 0.25);
  }
  static float AddHalfTruncate(double v) { return static_cast<float>(v); }
  static float Round(double v) { return Cast<float>(v); }
  static int Low8(float v) { return TruncateToLowByte(v); }
};

/// Mean of `count` (1..4) neighbours, for the border code where the count varies.
template <class T>
T MeanOf(typename ValueRules<T>::Sum sum, int count) {
  using R = ValueRules<T>;
  switch (count) {
    case 1:
      return R::template Mean<1>(sum);
    case 2:
      return R::template Mean<2>(sum);
    case 3:
      return R::template Mean<3>(sum);
    default:
      return R::template Mean<4>(sum);
  }
}

/// The luminance weights in the two summation orders the conversions use; the order changes
/// only the last bit of the double sum.
inline double GreenFirstSum(double r, double g, double b) {
  return 0.587 * g + 0.299 * r + 0.114 * b;
}
inline double RedFirstSum(double r, double g, double b) {
  return 0.299 * r + 0.587 * g + 0.114 * b;
}

}  // namespace ImageConvertDetail
}  // namespace TARV
