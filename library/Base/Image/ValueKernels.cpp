#include "Base/Image/ValueKernels.h"

#include "Base/Image/ImageConvertVector.h"
#include "Base/Image/Truncate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KOV_X86 1
#endif

namespace TARV {
namespace ValueKernels {

namespace {

#if KOV_X86
bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Each vector loop returns how many values it handled; the scalar loops do the rest.

__attribute__((target("avx2"))) std::size_t UCharToFloatAVX2(const std::uint8_t* s, float* d,
                                                             std::size_t count) {
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    for (int k = 0; k < 32; k += 8) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i + k));
      _mm256_storeu_ps(d + i + k, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
    }
  }
  return i;
}

std::size_t UCharToFloatSSE2(const std::uint8_t* s, float* d, std::size_t count) {
  std::size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
    const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_ps(d + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_ps(d + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_ps(d + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_ps(d + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
  }
  return i;
}

// The truncating conversions answer 0x80000000 outside the int range, as TruncateToInt does.
__attribute__((target("avx2"))) std::size_t FloatToLowByteAVX2(const float* s, std::uint8_t* d,
                                                               std::size_t count) {
  std::size_t i = 0;
  const __m256i low = _mm256_set1_epi32(0xff);
  // packs and packus work per 128-bit lane; this puts the four quarters back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (; i + 32 <= count; i += 32) {
    const __m256i a = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_loadu_ps(s + i)), low);
    const __m256i b = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_loadu_ps(s + i + 8)), low);
    const __m256i c = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_loadu_ps(s + i + 16)), low);
    const __m256i e = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_loadu_ps(s + i + 24)), low);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, e));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_permutevar8x32_epi32(bytes, order));
  }
  return i;
}

std::size_t FloatToLowByteSSE2(const float* s, std::uint8_t* d, std::size_t count) {
  std::size_t i = 0;
  const __m128i low = _mm_set1_epi32(0xff);
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(s + i)), low);
    const __m128i b = _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(s + i + 4)), low);
    const __m128i c = _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(s + i + 8)), low);
    const __m128i e = _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(s + i + 12)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e)));
  }
  return i;
}

__attribute__((target("avx2"))) std::size_t FloatToIntAVX2(const float* s, std::int32_t* d,
                                                           std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_cvttps_epi32(_mm256_loadu_ps(s + i)));
  return i;
}

std::size_t FloatToIntSSE2(const float* s, std::int32_t* d, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_cvttps_epi32(_mm_loadu_ps(s + i)));
  return i;
}

__attribute__((target("avx2"))) std::size_t ScaleShiftFloatAVX2(float* d, std::size_t count,
                                                                float scale, float shift) {
  std::size_t i = 0;
  const __m256 s = _mm256_set1_ps(scale), t = _mm256_set1_ps(shift);
  for (; i + 16 <= count; i += 16) {
    _mm256_storeu_ps(d + i, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(d + i), t), s));
    _mm256_storeu_ps(d + i + 8, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(d + i + 8), t), s));
  }
  return i;
}

// A 256-byte table fills four registers; two-table byte permutes look up the low seven bits in
// each half and bit 7 chooses between them.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t MapBytesVBMI(
    std::uint8_t* d, std::size_t count, const std::uint8_t table[256]) {
  std::size_t i = 0;
  const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
  for (; i + 64 <= count; i += 64) {
    const __m512i index = _mm512_loadu_si512(d + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, index, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, index, t3);
    _mm512_storeu_si512(d + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high));
  }
  return i;
}
#endif

#if KOV_X86
// Sixteen in-lane byte shuffles, one per 16-entry slice of the table: a value's high nibble
// picks the slice, its low nibble the entry. XOR with the slice number clears the high nibble
// only in the matching slice; adding 0x70 with saturation sets bit 7, which makes the shuffle
// give 0, in all the others.
__attribute__((target("avx2"))) std::size_t MapBytesAVX2(std::uint8_t* d, std::size_t count,
                                                         const std::uint8_t table[256]) {
  std::size_t i = 0;
  const __m256i bias = _mm256_set1_epi8(0x70);
  for (; i + 32 <= count; i += 32) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    __m256i result = _mm256_setzero_si256();
    for (int k = 0; k < 16; ++k) {
      const __m256i slice = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
      const __m256i local = _mm256_adds_epu8(
          _mm256_xor_si256(index, _mm256_set1_epi8(static_cast<char>(k << 4))), bias);
      result = _mm256_or_si256(result, _mm256_shuffle_epi8(slice, local));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), result);
  }
  return i;
}

// d[i] = low byte of (d[i] + shift) * scale truncated, in float arithmetic, 32 bytes at a time.
__attribute__((target("avx2"))) std::size_t ScaleShiftBytesAVX2(std::uint8_t* d, std::size_t count,
                                                                float scale, float shift) {
  std::size_t i = 0;
  const __m256 s = _mm256_set1_ps(scale), t = _mm256_set1_ps(shift);
  const __m256i lowByte = _mm256_set1_epi32(0xff);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (; i + 32 <= count; i += 32) {
    __m256i q[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i + 8 * k));
      const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
      q[k] = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(v, t), s)), lowByte);
    }
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_permutevar8x32_epi32(packed, order));
  }
  return i;
}
#endif

}  // namespace

void UCharToFloat(const std::uint8_t* s, float* d, std::size_t count) {
  std::size_t i = 0;
#if KOV_X86
  i = HasAVX2() ? UCharToFloatAVX2(s, d, count) : UCharToFloatSSE2(s, d, count);
#endif
  for (; i < count; ++i) d[i] = static_cast<float>(s[i]);
}

void FloatToLowByte(const float* s, std::uint8_t* d, std::size_t count) {
  std::size_t i = 0;
#if KOV_X86
  i = HasAVX2() ? FloatToLowByteAVX2(s, d, count) : FloatToLowByteSSE2(s, d, count);
#endif
  for (; i < count; ++i) d[i] = TruncateToLowByte(s[i]);
}

void FloatToInt(const float* s, std::int32_t* d, std::size_t count) {
  std::size_t i = 0;
#if KOV_X86
  i = HasAVX2() ? FloatToIntAVX2(s, d, count) : FloatToIntSSE2(s, d, count);
#endif
  for (; i < count; ++i) d[i] = TruncateToInt(s[i]);
}

void ScaleShiftFloat(float* d, std::size_t count, float scale, float shift) {
  std::size_t i = 0;
#if KOV_X86
  if (HasAVX2()) i = ScaleShiftFloatAVX2(d, count, scale, shift);
#endif
  // Compiled for the baseline, this loop is vectorised for SSE2.
  for (; i < count; ++i) d[i] = (d[i] + shift) * scale;
}

void MapBytes(std::uint8_t* d, std::size_t count, const std::uint8_t table[256]) {
  std::size_t i = 0;
#if KOV_X86
  // The vector unit the conversions may use (tests and benchmarks cap it).
  switch (ImageConvertDetail::WidestVectorUnit()) {
    case ImageConvertDetail::VectorUnit::Avx512:
      i = MapBytesVBMI(d, count, table);
      break;
    case ImageConvertDetail::VectorUnit::Avx2:
      i = MapBytesAVX2(d, count, table);
      break;
    case ImageConvertDetail::VectorUnit::Baseline:
      break;
  }
#endif
  for (; i < count; ++i) d[i] = table[d[i]];
}

void MapBytesAffine(std::uint8_t* d, std::size_t count, const std::uint8_t table[256], float scale,
                    float shift) {
  std::size_t i = 0;
#if KOV_X86
  // Without byte permutes a table costs sixteen shuffles per vector; the float form is far
  // cheaper wherever it gives every one of the 256 entries.
  if (ImageConvertDetail::WidestVectorUnit() == ImageConvertDetail::VectorUnit::Avx2) {
    bool same = true;
    for (int v = 0; v < 256 && same; ++v)
      same = TruncateToLowByte((static_cast<float>(v) + shift) * scale) == table[v];
    if (same) i = ScaleShiftBytesAVX2(d, count, scale, shift);
  }
#endif
  MapBytes(d + i, count - i, table);
}

}  // namespace ValueKernels
}  // namespace TARV
