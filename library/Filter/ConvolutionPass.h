#pragma once
// The one loop behind every pass of Convolution: horizontal, vertical and 2-D sums differ only
// in the kernel's shape, and the integer and float paths only in how a term is added to the
// sum and how the sum is stored. Both of those are policies, so each path is written once for
// every pair of value types and vectorised by RunVectorised.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "Base/Image/ImageConvertVector.h"
#include "Base/Image/Truncate.h"

namespace TARV {
namespace ConvolutionDetail {

/// Integer sums, wrapping like the 32-bit arithmetic they stand for.
KOV_CONVERT_INLINE int WrapAdd(int sum, short tap, int value) {
  return static_cast<int>(static_cast<unsigned>(sum) +
                          static_cast<unsigned>(tap) * static_cast<unsigned>(value));
}
KOV_CONVERT_INLINE int ToInt(unsigned char v) {
  return v;
}
KOV_CONVERT_INLINE int ToInt(int v) {
  return v;
}
KOV_CONVERT_INLINE int ToInt(float v) {
  return TruncateToInt(v);
}

/// Integer path, separable passes: the value is truncated to an integer, then multiplied.
struct IntAddValue {
  template <class V>
  static KOV_CONVERT_INLINE V Widen(V value) {
    return value;
  }
  template <class V>
  static KOV_CONVERT_INLINE int Apply(int sum, short tap, V value) {
    return WrapAdd(sum, tap, ToInt(value));
  }
};

/// Integer path, 2-D pass: the product is formed in double and truncated.
struct IntAddProduct {
  template <class V>
  static KOV_CONVERT_INLINE V Widen(V value) {
    return value;
  }
  static KOV_CONVERT_INLINE int Apply(int sum, short tap, unsigned char value) {
    return WrapAdd(sum, tap, value);
  }
  static KOV_CONVERT_INLINE int Apply(int sum, short tap, float value) {
    return static_cast<int>(static_cast<unsigned>(sum) +
                            static_cast<unsigned>(TruncateToInt(static_cast<double>(tap) * value)));
  }
};

/// Float path: each product in double, added to a single-precision sum.
struct FloatAdd {
  template <class V>
  static KOV_CONVERT_INLINE double Widen(V value) {
    return static_cast<double>(value);
  }
  template <class V>
  static KOV_CONVERT_INLINE float Apply(float sum, float tap, V value) {
    return static_cast<float>(static_cast<double>(sum) +
                              static_cast<double>(tap) * static_cast<double>(value));
  }
};

/// Integer sums are shifted arithmetically (a negative shift shifts left), then stored.
struct IntStore {
  static KOV_CONVERT_INLINE int Shifted(int sum, int shift) {
    return shift >= 0 ? sum >> shift : static_cast<int>(static_cast<unsigned>(sum) << -shift);
  }
  template <class T>
  static KOV_CONVERT_INLINE T Apply(int sum, int shift) {
    return static_cast<T>(Shifted(sum, shift));
  }
};
template <>
KOV_CONVERT_INLINE unsigned char IntStore::Apply<unsigned char>(int sum, int shift) {
  return static_cast<unsigned char>(static_cast<unsigned>(Shifted(sum, shift)));
}

/// Float sums are stored as float, or truncated toward zero into unsigned char.
struct FloatStore {
  template <class T>
  static KOV_CONVERT_INLINE T Apply(float sum, int) {
    return sum;
  }
};
template <>
KOV_CONVERT_INLINE unsigned char FloatStore::Apply<unsigned char>(float sum, int) {
  return TruncateToLowByte(sum);
}

/// The integer and the float path: the kernel form, its sum and its stores.
struct IntArithmetic {
  using Sum = int;
  using Tap = short;
  using AddValue = IntAddValue;
  using AddProduct = IntAddProduct;
  using Store = IntStore;
};
struct FloatArithmetic {
  using Sum = float;
  using Tap = float;
  using AddValue = FloatAdd;
  using AddProduct = FloatAdd;
  using Store = FloatStore;
};

/// The kernel's shape, known where the pass is chosen: each pass compiles only the loops its
/// shape can take (every fixed-tap loop is built for each vector unit, which is most of what
/// the compiler spends on convolution).
enum class Shape { Row, Column, Full };

/// One plane of `rows` rows of `n` values each: out(e, y) = sum over the taps (r, c) of an
/// nr x nc kernel of taps[r * nc + c] * in(e + (hwc - c) * stride, y + hwr - r), with the taps
/// whose value lies outside the plane left out, summed in the order r, then c. `sums` holds n
/// values of scratch. Run produces the output rows [y0, y1) only, so that a caller can take a
/// plane in strips of rows.
///
/// A Row (nr = 1) or Column (nc = 1) kernel of up to kMaxFixedTaps taps keeps each sum in a
/// register while its taps are added (in the same order) wherever all taps lie inside the
/// plane; the rest, and every Full kernel, adds tap after tap into the scratch row.
template <Shape kShape, class Add, class Store, class Tap, class In, class Out, class Sum>
struct Pass {
  static constexpr int kMaxFixedTaps = 13;

  static KOV_CONVERT_INLINE void Run(const In* in, Out* out, int rows, int y0, int y1, int n,
                                     int stride, const Tap* taps, int nr, int nc, int shift,
                                     Sum* sums) {
    // Values converted for the sum once, not once per tap: the row of a horizontal pass, a
    // ring of the window's rows for a vertical one.
    using Wide = decltype(Add::Widen(In()));
    constexpr bool kConvert = !std::is_same<Wide, In>::value;
    std::vector<Wide> wide(kConvert ? static_cast<std::size_t>(n) * (nr <= kMaxFixedTaps ? nr : 1)
                                    : 0);
    int widened = -1;
    const Wide* src[kMaxFixedTaps];
    for (int y = y0; y < y1; ++y) {
      const In* row = in + static_cast<std::ptrdiff_t>(y) * n;
      Out* o = out + static_cast<std::ptrdiff_t>(y) * n;
      if constexpr (kShape == Shape::Row) {
        if (nc <= kMaxFixedTaps) {
          // Elements whose taps all fall inside the row, then the two borders.
          const int hwc = (nc - 1) >> 1;
          const Wide* values = Widen(row, wide.data(), n);
          const int begin = std::min(n, (nc - 1 - hwc) * stride);
          const int end = std::max(begin, n - hwc * stride);
          for (int k = 0; k < nc; ++k) src[k] = values + (hwc - k) * stride;
          Fixed(nc, src, o, begin, end, taps, shift);
          Border(row, o, 0, begin, n, stride, taps, nc, hwc, shift);
          Border(row, o, end, n, n, stride, taps, nc, hwc, shift);
          continue;
        }
      } else if constexpr (kShape == Shape::Column) {
        const int hwr = (nr - 1) >> 1;
        const int first = y + hwr - (nr - 1), last = y + hwr;
        if (nr <= kMaxFixedTaps && first >= 0 && last < rows) {
          // Every tap's row inside the plane.
          for (int r = std::max(widened + 1, first); r <= last; ++r)
            if (kConvert)
              Widen(in + static_cast<std::ptrdiff_t>(r) * n,
                    wide.data() + static_cast<std::ptrdiff_t>(r % nr) * n, n);
          widened = last;
          for (int k = 0; k < nr; ++k)
            src[k] = kConvert ? wide.data() + static_cast<std::ptrdiff_t>((last - k) % nr) * n
                              : reinterpret_cast<const Wide*>(in) +
                                    static_cast<std::ptrdiff_t>(last - k) * n;
          Fixed(nr, src, o, 0, n, taps, shift);
          continue;
        }
      }
      Streamed(in, o, y, rows, n, stride, taps, nr, nc, shift, sums);
    }
  }

  /// `from` converted into `to` when the sum takes wider values, else `from` itself.
  template <class Wide>
  static KOV_CONVERT_INLINE const Wide* Widen(const In* __restrict from, Wide* __restrict to,
                                              int n) {
    if constexpr (std::is_same<Wide, In>::value) {
      return from;
    } else {
      for (int e = 0; e < n; ++e) to[e] = Add::Widen(from[e]);
      return to;
    }
  }

  template <int N, class V>
  static KOV_CONVERT_INLINE void FixedTaps(const V* const* src, Out* __restrict o, int begin,
                                           int end, const Tap* taps, int shift) {
    Tap t[N];
    const V* p[N];
    for (int k = 0; k < N; ++k) {
      t[k] = taps[k];
      p[k] = src[k];
    }
    for (int e = begin; e < end; ++e) {
      Sum s = Sum(0);
      for (int k = 0; k < N; ++k) s = Add::Apply(s, t[k], p[k][e]);
      o[e] = Store::template Apply<Out>(s, shift);
    }
  }

  template <class V>
  static KOV_CONVERT_INLINE void Fixed(int n, const V* const* src, Out* o, int begin, int end,
                                       const Tap* taps, int shift) {
    switch (n) {
#define KOV_FIXED_TAPS(N)                          \
  case N:                                          \
    FixedTaps<N>(src, o, begin, end, taps, shift); \
    return;
      KOV_FIXED_TAPS(1)
      KOV_FIXED_TAPS(2)
      KOV_FIXED_TAPS(3)
      KOV_FIXED_TAPS(4)
      KOV_FIXED_TAPS(5)
      KOV_FIXED_TAPS(6)
      KOV_FIXED_TAPS(7)
      KOV_FIXED_TAPS(8)
      KOV_FIXED_TAPS(9)
      KOV_FIXED_TAPS(10)
      KOV_FIXED_TAPS(11)
      KOV_FIXED_TAPS(12)
      KOV_FIXED_TAPS(13)
#undef KOV_FIXED_TAPS
    }
  }

  /// Horizontal elements [e0, e1) whose taps may fall outside the row.
  static KOV_CONVERT_INLINE void Border(const In* row, Out* o, int e0, int e1, int n, int stride,
                                        const Tap* taps, int nc, int hwc, int shift) {
    for (int e = e0; e < e1; ++e) {
      Sum s = Sum(0);
      for (int k = 0; k < nc; ++k) {
        const int i = e + (hwc - k) * stride;
        if (i >= 0 && i < n) s = Add::Apply(s, taps[k], row[i]);
      }
      o[e] = Store::template Apply<Out>(s, shift);
    }
  }

  /// Output row y, tap after tap into the scratch row.
  static KOV_CONVERT_INLINE void Streamed(const In* in, Out* __restrict o, int y, int rows, int n,
                                          int stride, const Tap* taps, int nr, int nc, int shift,
                                          Sum* __restrict s) {
    const int hwr = (nr - 1) >> 1, hwc = (nc - 1) >> 1;
    std::fill(s, s + n, Sum(0));
    for (int r = 0; r < nr; ++r) {
      const int yy = y + hwr - r;
      if (yy < 0 || yy >= rows) continue;
      const In* __restrict row = in + static_cast<std::ptrdiff_t>(yy) * n;
      for (int c = 0; c < nc; ++c) {
        const int offset = (hwc - c) * stride;
        const int lo = offset < 0 ? -offset : 0;
        const int hi = offset > 0 ? n - offset : n;
        const Tap tap = taps[r * nc + c];
        for (int e = lo; e < hi; ++e) s[e] = Add::Apply(s[e], tap, row[e + offset]);
      }
    }
    for (int e = 0; e < n; ++e) o[e] = Store::template Apply<Out>(s[e], shift);
  }
};

}  // namespace ConvolutionDetail
}  // namespace TARV
