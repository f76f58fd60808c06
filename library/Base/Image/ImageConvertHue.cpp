// Hue-based colour models: HSV, HSL and the hue-vector model hsL.
//
// With max and min the largest and smallest of R, G, B and d = max - min, the hue is the
// position on the colour hexagon: (G - B) / d next to red, 2 + (B - R) / d next to green and
// 4 + (R - G) / d next to blue, in sixths of a turn. Unsigned char images scale the turn to one
// byte (HSV 256 steps, HSL 255 steps) in integer arithmetic and mark grey pixels with 171;
// float images give degrees.
//
// Float images are first brought into 0..1: when any value of the first three channels lies
// outside, a copy of the image is scaled linearly from its own minimum and maximum to 0..1.
//
// hsL replaces hue and saturation by a point in the colour plane: x = G - B and y = 2R - G - B
// point to the pixel's hue, and the point is scaled to the saturation s, so grey pixels sit at
// the origin and near hues stay near each other (no wrap-around at red).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertChannels.h"
#include "Base/Image/ImageConvertVector.h"
#include "Base/Image/Truncate.h"

namespace TARV {

using namespace ImageConvertDetail;

namespace {

/// `pixel` (R, G, B) -> three values over `n` interleaved pixels: input pixels of `InStep`
/// values with R, G, B at 0, 1, 2 (B, G, R when `Reversed`), output pixels of three values.
/// One base pointer per side lets the compiler see whole pixels and vectorise them.
template <class T, class Pixel, int InStep, bool Reversed>
struct InterleavedPixels {
  static KOV_CONVERT_INLINE void Run(const T* in, T* out, std::size_t n, Pixel pixel) {
    const T* __restrict s = in;
    T* __restrict d = out;
    for (std::size_t i = 0; i < n; ++i) {
      const T* p = s + i * InStep;
      const std::array<T, 3> v = Reversed ? pixel(p[2], p[1], p[0]) : pixel(p[0], p[1], p[2]);
      d[3 * i] = v[0];
      d[3 * i + 1] = v[1];
      d[3 * i + 2] = v[2];
    }
  }
};

/// The same over planes.
template <class T, class Pixel>
struct PlanarPixels {
  static KOV_CONVERT_INLINE void Run(const T* in0, const T* in1, const T* in2, T* out0, T* out1,
                                     T* out2, std::size_t n, Pixel pixel) {
    const T* __restrict a = in0;
    const T* __restrict b = in1;
    const T* __restrict c = in2;
    T* __restrict x = out0;
    T* __restrict y = out1;
    T* __restrict z = out2;
    for (std::size_t i = 0; i < n; ++i) {
      const std::array<T, 3> v = pixel(a[i], b[i], c[i]);
      x[i] = v[0];
      y[i] = v[1];
      z[i] = v[2];
    }
  }
};

/// Applies `pixel` (R, G, B) -> three values to every pixel. Unsigned char images run
/// vectorised; in place (output sharing the input's memory) each pixel is read completely
/// before it is written.
template <class T, class Pixel>
void MapPixels(const Channels3<const T>& in, const Channels3<T>& out, std::size_t n, Pixel pixel) {
  if constexpr (std::is_same_v<T, unsigned char>) {
    const std::size_t outValues = out.step == 1 ? 3 * n : out.step * n;
    const bool reversed = in.ch[2] < in.ch[0];
    const T* first = reversed ? in.ch[2] : in.ch[0];
    if (!Overlaps(in, n, std::min({out.ch[0], out.ch[1], out.ch[2]}), outValues)) {
      if (in.step == 1 && out.step == 1)
        return RunVectorised<PlanarPixels<T, Pixel>>(in.ch[0], in.ch[1], in.ch[2], out.ch[0],
                                                     out.ch[1], out.ch[2], n, pixel);
      if (in.step == 3 && out.step == 3 && !reversed)
        return RunVectorised<InterleavedPixels<T, Pixel, 3, false>>(first, out.ch[0], n, pixel);
      if (in.step == 3 && out.step == 3)
        return RunVectorised<InterleavedPixels<T, Pixel, 3, true>>(first, out.ch[0], n, pixel);
      if (in.step == 4 && out.step == 3 && reversed)
        return RunVectorised<InterleavedPixels<T, Pixel, 4, true>>(first, out.ch[0], n, pixel);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<T, 3> v =
        pixel(in.ch[0][i * in.step], in.ch[1][i * in.step], in.ch[2][i * in.step]);
    out.ch[0][i * out.step] = v[0];
    out.ch[1][i * out.step] = v[1];
    out.ch[2][i * out.step] = v[2];
  }
}

/// Integer quotient n / d, truncated toward zero, for |n| < 2^16 and 0 < d <= 510, through one
/// float division (which vectorises where an integer one does not): the float quotient is off
/// by less than 2^-8 / d, while a quotient that is not whole lies at least 1 / d from the next
/// integer, so truncation gives the integer quotient.
KOV_CONVERT_INLINE int Quotient(int n, int d) {
  return static_cast<int>(static_cast<float>(n) / static_cast<float>(d));
}

/// Hue in sixths of a turn scaled by `scale`: the hexagon sector of the maximum (R before G
/// before B on ties) times 2 * scale plus (difference * scale) / d, in integers. 0 when d = 0.
KOV_CONVERT_INLINE int HexagonHue(int r, int g, int b, int max, int d, int scale) {
  const int difference = r == max ? g - b : g == max ? b - r : r - g;
  const int sector = r == max ? 0 : g == max ? 2 : 4;
  return Quotient(difference * scale, d == 0 ? 1 : d) + sector * scale;
}

/// The same in degrees for float images: 0 <= hue < 360.
inline double HexagonDegrees(double r, double g, double b, double max, double d) {
  double h;
  if (r == max)
    h = (g - b) / d;
  else if (g == max)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  h *= 60;
  return h < 0 ? h + 360 : h;
}

// The byte kernels compute every quotient unconditionally (with a divisor that is never 0)
// and select afterwards: a division under a condition keeps the compiler from vectorising.

/// HSV of one unsigned char pixel; planar images round the saturation from the other side.
template <bool Planar>
struct HsvBytes {
  KOV_CONVERT_INLINE std::array<unsigned char, 3> operator()(int r, int g, int b) const {
    const int max = std::max(std::max(r, g), b), min = std::min(std::min(r, g), b);
    const int d = max - min, divisor = max == 0 ? 1 : max;
    const int sixths = HexagonHue(r, g, b, max, d, 256) / 6;
    const int fraction = Planar ? 255 - Quotient(255 * min, divisor) : Quotient(255 * d, divisor);
    const int hue = d == 0 ? 171 : static_cast<unsigned char>(sixths);
    const int saturation = max == 0 ? 0 : fraction;
    const int value = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
    return {static_cast<unsigned char>(hue), static_cast<unsigned char>(saturation),
            static_cast<unsigned char>(value)};
  }
};

/// HSL of one unsigned char pixel; a negative hue is stored one step lower.
struct HslBytes {
  KOV_CONVERT_INLINE std::array<unsigned char, 3> operator()(int r, int g, int b) const {
    const int max = std::max(std::max(r, g), b), min = std::min(std::min(r, g), b), d = max - min;
    const int lightness = (max + min) / 2;
    const int divisor = lightness > 127 ? max + min : 510 - d;
    const int fraction = Quotient(d * 255, divisor);
    const int sixths = HexagonHue(r, g, b, max, d, 255) / 6;
    const int hue = d == 0 ? 171 : static_cast<unsigned char>(sixths < 0 ? sixths - 1 : sixths);
    const int saturation = d == 0 ? 0 : fraction;
    return {static_cast<unsigned char>(hue), static_cast<unsigned char>(saturation),
            static_cast<unsigned char>(lightness)};
  }
};

inline std::array<float, 3> HsvFloat(double r, double g, double b, bool planar) {
  const double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  double hue = max == min ? (planar ? 240 : 0) : HexagonDegrees(r, g, b, max, d);
  if (max == 0) {
    if (planar) hue = 240;
    return {static_cast<float>(hue), 0.0f, 0.0f};
  }
  return {static_cast<float>(hue), static_cast<float>(1 - min / max),
          static_cast<float>(0.587 * g + 0.299 * r + 0.114 * b)};
}

inline std::array<float, 3> HslFloat(double r, double g, double b) {
  const double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  const double lightness = (max + min) * 0.5;
  if (max == min) return {240.0f, 0.0f, static_cast<float>(lightness)};
  const double saturation = lightness > 0.5 ? d / (max + min) : d / (2 - max - min);
  return {static_cast<float>(HexagonDegrees(r, g, b, max, d)), static_cast<float>(saturation),
          static_cast<float>(lightness)};
}

/// hsL of one pixel for unsigned char, int and float (values taken as 0..255).
template <class T>
std::array<T, 3> HueVector(T r, T g, T b) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  constexpr bool kByte = std::is_same_v<T, unsigned char>;
  // Integer types compute in 64 bits so that values beyond 0..255 cannot overflow.
  using Wide = std::conditional_t<kFloat, double, std::int64_t>;
  const Wide max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  const Wide lightness = (max + min) / 2;
  const Wide x = Wide(g) - b, y = 2 * Wide(r) - g - b;
  const float length =
      static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
  const T centre = kByte ? T(127) : T(0);
  if (d == 0 || length < 1e-7) return {centre, centre, static_cast<T>(lightness)};
  const Wide k = kByte ? 127 : 255;
  const Wide denominator = lightness > 127 ? max + min : 510 - d;
  const Wide s = denominator == 0 ? 0 : d * k / denominator;
  auto component = [&](Wide c) -> T {
    if constexpr (kFloat) {
      return static_cast<float>(s * c / length + 0.5);
    } else {
      const double scaled = static_cast<float>(static_cast<double>(s) * c) / length;
      return static_cast<T>(TruncateToInt(scaled + (kByte ? 127.5 : 0.5)));
    }
  };
  return {component(x), component(y), static_cast<T>(lightness)};
}

/// The float kernels' working copy: the source, scaled into 0..1 over all its values when any
/// of the first `channels` channels inside its ROI lies outside.
inline Image<float> UnitRangeCopy(const Image<float>& source, unsigned channels) {
  KOV_WARN("Unneccessary image copy operation. This may hurt performance.");
  Image<float> copy(source);
  float lo = 0, hi = 0;
  for (unsigned c = 0; c < channels; ++c) {
    float min = 0, max = 0;
    copy.GetMinMaxPixelValue(min, max, static_cast<unsigned short>(c));
    lo = std::min(lo, min);
    hi = std::max(hi, max);
  }
  if (lo < 0 || hi > 1) copy.ScaleShiftBetween(0, 1);
  return copy;
}

template <class T>
Channels3<T> WriteLike(Image<T>& destination, const ImageBase& source) {
  return ChannelsOf(destination.GetImageData(), source.GetPixelCount(), source.IsInterleaved(), 3,
                    0, 1, 2);
}

// An empty destination, or one of another size, becomes a fresh interleaved image; a matching
// one is overwritten in place.
template <class T>
void PrepareHueDestination(const Image<T>& source, Image<T>& destination, unsigned channels) {
  if (&source == &destination) return;
  if (!destination.IsEmpty() && (destination.GetWidth() != source.GetWidth() ||
                                 destination.GetHeight() != source.GetHeight() ||
                                 destination.GetChannelCount() != channels)) {
    destination.Release();
  }
  if (destination.IsEmpty()) destination.Init(source.GetWidth(), source.GetHeight(), channels);
}

}  // namespace

template <class T>
int ImageConvert::ToHSV(const Image<T>& source, Image<T>& destination) {
  if (!HoldsModelValues_(source)) return -1;
  PrepareHueDestination(source, destination, source.GetChannelCount());
  int result;
  if (source.GetColorModel() == ImageBase::CM_RGB) {
    result = RGBToHSV_(source, destination);
  } else {
    KOV_ERR("Image::ToHSV(): color model not implemented");
    result = -1;
  }
  destination.SetColorModel(ImageBase::CM_HSV);
  return result;
}

template <class T>
int ImageConvert::ToHSL(const Image<T>& source, Image<T>& destination) {
  if (!HoldsModelValues_(source)) return -1;
  PrepareHueDestination(source, destination, 3);
  int result;
  switch (source.GetColorModel()) {
    case ImageBase::CM_RGB:
      result = RGBToHSL_(source, destination);
      break;
    case ImageBase::CM_BGR:
      result = BGRToHSL_(source, destination);
      break;
    case ImageBase::CM_BGRA:
      result = BGRAToHSL_(source, destination);
      break;
    default:
      KOV_ERR("Image::ToHSL(): color model not implemented for " << source.GetColorModel());
      result = -1;
      break;
  }
  destination.SetColorModel(ImageBase::CM_HSL);
  return result;
}

template <class T>
int ImageConvert::TohsL(const Image<T>& source, Image<T>& destination) {
  if (!HoldsModelValues_(source)) return -1;
  PrepareHueDestination(source, destination, source.GetChannelCount());
  int result;
  if (source.GetColorModel() == ImageBase::CM_RGB) {
    result = RGBTohsL_(source, destination);
  } else {
    KOV_ERR("Image::TohsL(): color model not implemented for " << source.GetColorModel());
    result = -1;
  }
  destination.SetColorModel(ImageBase::CM_hsL);
  return result;
}

template <class T>
int ImageConvert::RGBToHSV_(const Image<T>& source, Image<T>& destination) {
  const bool planar = !source.IsInterleaved();
  const std::size_t n = source.GetPixelCount();
  if constexpr (std::is_same_v<T, unsigned char>) {
    if (planar)
      MapPixels(ReadRGB(source, 3, false), WriteLike(destination, source), n, HsvBytes<true>());
    else
      MapPixels(ReadRGB(source, 3, false), WriteLike(destination, source), n, HsvBytes<false>());
  } else if constexpr (std::is_same_v<T, float>) {
    const Image<float> unit = UnitRangeCopy(source, destination.GetChannelCount());
    MapPixels(ReadRGB(unit, 3, false), WriteLike(destination, source), n,
              [planar](double r, double g, double b) { return HsvFloat(r, g, b, planar); });
  } else {
    KOV_ERR("ImageConvert::RGBToHSV_ should be called from float image");
    return -1;
  }
  SetDataOrder_(destination, source.IsInterleaved());
  destination.SetColorModel(ImageBase::CM_HSV);
  return 0;
}

template <class T>
int ImageConvert::RGBToHSL_(const Image<T>& source, Image<T>& destination) {
  const std::size_t n = source.GetPixelCount();
  if constexpr (std::is_same_v<T, unsigned char>) {
    MapPixels(ReadRGB(source, 3, false), WriteLike(destination, source), n, HslBytes());
  } else if constexpr (std::is_same_v<T, float>) {
    const Image<float> unit = UnitRangeCopy(source, destination.GetChannelCount());
    MapPixels(ReadRGB(unit, 3, false), WriteLike(destination, source), n, HslFloat);
  } else {
    KOV_ERR("ImageConvert::RGBToHSL only for <float> and <unsgined char> not "
            << source.GetStorageType());
    return -1;
  }
  SetDataOrder_(destination, source.IsInterleaved());
  destination.SetColorModel(ImageBase::CM_HSL);
  return 0;
}

template <class T>
int ImageConvert::BGRToHSL_(const Image<T>& source, Image<T>& destination) {
  if constexpr (std::is_same_v<T, unsigned char>) {
    MapPixels(ReadRGB(source, 3, true), WriteLike(destination, source), source.GetPixelCount(),
              HslBytes());
    SetDataOrder_(destination, source.IsInterleaved());
    destination.SetColorModel(ImageBase::CM_HSL);
    return 0;
  } else {
    KOV_ERR("ImageConvert::BGRToHSL only for <unsgined char> not " << source.GetStorageType());
    return -1;
  }
}

template <class T>
int ImageConvert::BGRAToHSL_(const Image<T>& source, Image<T>& destination) {
  if constexpr (std::is_same_v<T, unsigned char>) {
    if (!source.IsInterleaved()) {
      KOV_ERR("BGRAToHSL_() not for planar images");
      return -2;
    }
    MapPixels(ReadRGB(source, 4, true), WriteLike(destination, source), source.GetPixelCount(),
              HslBytes());
    SetDataOrder_(destination, true);
    destination.SetColorModel(ImageBase::CM_HSL);
    return 0;
  } else {
    KOV_ERR("ImageConvert::BGRAToHSL only for <unsgined char> not " << source.GetStorageType());
    return -1;
  }
}

template <class T>
int ImageConvert::RGBTohsL_(const Image<T>& source, Image<T>& destination) {
  if constexpr (std::is_same_v<T, char>) {
    KOV_ERR(
        "ImageConvert::RGBTohsL only for <int> and <unsigned char> and <float> (bit depth 8 "
        "for each type)"
        << " so far, not " << source.GetStorageType());
    return -1;
  } else {
    if (!source.IsInterleaved()) {
      KOV_ERR("not yet implemented");
      return -1;
    }
    MapPixels(ReadRGB(source, 3, false), WriteLike(destination, source), source.GetPixelCount(),
              HueVector<T>);
    SetDataOrder_(destination, true);
    destination.SetColorModel(ImageBase::CM_hsL);
    return 0;
  }
}

#define KOV_INSTANTIATE_HUE(T)                                     \
  template int ImageConvert::ToHSV<T>(const Image<T>&, Image<T>&); \
  template int ImageConvert::ToHSL<T>(const Image<T>&, Image<T>&); \
  template int ImageConvert::TohsL<T>(const Image<T>&, Image<T>&);
KOV_INSTANTIATE_HUE(unsigned char)
KOV_INSTANTIATE_HUE(char)
KOV_INSTANTIATE_HUE(int)
KOV_INSTANTIATE_HUE(float)
#undef KOV_INSTANTIATE_HUE

}  // namespace TARV
