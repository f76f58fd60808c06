#pragma once
// Truncation toward zero into int, defined for every input.
//
// The image kernels store floating-point results into integer values by truncating and, for
// unsigned char, keeping the low eight bits (300.7 -> 300 -> 44). A plain cast is undefined
// for values outside the int range and for NaN. These helpers give such values INT_MIN, the
// answer of the x86 truncating conversions (cvttss2si, cvttps2dq), so that the vector kernels,
// which use those instructions directly, and the scalar code agree on every input.

#include <climits>

namespace TARV {

inline int TruncateToInt(float value) {
  return value >= -2147483648.0f && value < 2147483648.0f ? static_cast<int>(value) : INT_MIN;
}

inline int TruncateToInt(double value) {
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value) : INT_MIN;
}

/// Truncated toward zero, then its low eight bits.
template <class F>
inline unsigned char TruncateToLowByte(F value) {
  return static_cast<unsigned char>(static_cast<unsigned>(TruncateToInt(value)));
}

}  // namespace TARV
