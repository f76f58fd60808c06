#pragma once
// Vectorised loops over the values of an image, for the conversions and mappings that run on
// every frame (display, filters, texture upload).
//
// Each kernel picks at run time the widest instruction set the processor offers (AVX-512 VBMI
// for byte tables, AVX2, then SSE2, then plain C++) and gives the same result on every path.
// The byte tables follow the cap of ImageConvertDetail::LimitVectorUnit.
// Truncations follow TruncateToInt: values outside the int range and NaN become INT_MIN, whose
// low byte is 0.

#include <cstddef>
#include <cstdint>

namespace TARV {
namespace ValueKernels {

/// d[i] = s[i] as float.
void UCharToFloat(const std::uint8_t* s, float* d, std::size_t count);
/// d[i] = low byte of s[i] truncated toward zero (300.7 -> 44, -1.5 -> 255).
void FloatToLowByte(const float* s, std::uint8_t* d, std::size_t count);
/// d[i] = s[i] truncated toward zero.
void FloatToInt(const float* s, std::int32_t* d, std::size_t count);
/// d[i] = (d[i] + shift) * scale in float arithmetic.
void ScaleShiftFloat(float* d, std::size_t count, float scale, float shift);
/// d[i] = table[d[i]]: any mapping of one-byte values, computed once per possible value.
void MapBytes(std::uint8_t* d, std::size_t count, const std::uint8_t table[256]);
/// MapBytes for a table that stands for v -> low byte of (v + shift) * scale: runs the float
/// form instead where it gives every entry of the table, so the result is the table's.
void MapBytesAffine(std::uint8_t* d, std::size_t count, const std::uint8_t table[256], float scale,
                    float shift);

}  // namespace ValueKernels
}  // namespace TARV
