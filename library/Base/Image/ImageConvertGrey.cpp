// Grey conversions: weighted sums of RGB-like pixels, luminance planes of YUV images and the
// lightness of HSL images, into a new image or in place.
//
// Weighted sums are formed in double, and the result must be exactly that double's rounding.
// For unsigned char a faster route gives the same values: with n = 587 G + 299 R + 114 B
// (exact in integers) the double sum equals n / 1000 up to a few units in its last place, so
// rounding it gives floor((n + 500) / 1000) unless (n + 500) is a multiple of 1000. Only for those
// ties (about one pixel in a thousand) does the last bit of the double decide the direction;
// they are flagged by the vectorised integer loop and recomputed in double afterwards.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertChannels.h"
#include "Base/Image/ImageConvertRules.h"
#include "Base/Image/ImageConvertVector.h"

namespace TARV {

using namespace ImageConvertDetail;

namespace {

/// Unsigned char grey of `n` pixels whose R, G and B values lie `Step` values apart. In place
/// (output i at or before input i), each chunk is computed completely before it is stored.
template <int Step, bool InPlace>
struct GreyBytes {
  static constexpr std::size_t kChunk = 4096;

  static KOV_CONVERT_INLINE void Run(const unsigned char* r, const unsigned char* g,
                                     const unsigned char* b, std::size_t n, unsigned char* out) {
    alignas(64) unsigned char buffer[InPlace ? kChunk : 1];
    alignas(64) unsigned char tie[kChunk];
    for (std::size_t start = 0; start < n; start += kChunk) {
      const std::size_t len = std::min(kChunk, n - start);
      const unsigned char* __restrict rs = r + start * Step;
      const unsigned char* __restrict gs = g + start * Step;
      const unsigned char* __restrict bs = b + start * Step;
      unsigned char* __restrict grey = InPlace ? buffer : out + start;
      for (std::size_t i = 0; i < len; ++i) {
        // sum = 587 G + 299 R + 114 B + 500 = 8 (73 G + 37 R + 14 B) + low: y = sum / 8 and
        // the tie test need 16 bits only, so a 512-bit vector holds 32 pixels.
        const std::uint16_t red = rs[i * Step], green = gs[i * Step], blue = bs[i * Step];
        const std::uint16_t low = 3 * green + 3 * red + 2 * blue + 500;
        const std::uint16_t y = 73 * green + 37 * red + 14 * blue + (low >> 3);
        // y / 125 = (y * 33555) >> 22, exact for y < 2^15; written as a high-half multiply.
        const std::uint16_t high = static_cast<std::uint16_t>((std::uint32_t{y} * 33555u) >> 16);
        const std::uint16_t q = high >> 6;
        grey[i] = static_cast<unsigned char>(q);
        tie[i] = ((low & 7) | static_cast<std::uint16_t>(y - 125 * q)) == 0;  // 1000 divides sum
      }
      // Ties are rare; the library's scan finds them faster than a reduction in the loop above.
      for (const unsigned char* p = tie;
           (p = static_cast<const unsigned char*>(std::memchr(p, 1, tie + len - p))) != nullptr;
           ++p) {
        const std::size_t i = static_cast<std::size_t>(p - tie);
        grey[i] = ValueRules<unsigned char>::AddHalfTruncate(
            GreenFirstSum(rs[i * Step], gs[i * Step], bs[i * Step]));
      }
      if (InPlace) std::memcpy(out + start, buffer, len);
    }
  }
};

/// Grey of `n` pixels read through `c` (R, G, B). `Sum` is the summation order and `Rounding`
/// the rounding of the operation; for unsigned char both choices give the same values and the
/// integer route runs instead. Output i may overlap input i (in place).
template <class T, double (*Sum)(double, double, double), T (*Rounding)(double)>
void WeightedGrey(const Channels3<const T>& c, std::size_t n, T* out) {
  if constexpr (std::is_same_v<T, unsigned char>) {
    const bool inPlace = Overlaps(c, n, out, n);
    switch (c.step * 2 + inPlace) {
      case 2:
        return RunVectorised<GreyBytes<1, false>>(c.ch[0], c.ch[1], c.ch[2], n, out);
      case 3:
        return RunVectorised<GreyBytes<1, true>>(c.ch[0], c.ch[1], c.ch[2], n, out);
      case 6:
        return RunVectorised<GreyBytes<3, false>>(c.ch[0], c.ch[1], c.ch[2], n, out);
      case 7:
        return RunVectorised<GreyBytes<3, true>>(c.ch[0], c.ch[1], c.ch[2], n, out);
      case 8:
        return RunVectorised<GreyBytes<4, false>>(c.ch[0], c.ch[1], c.ch[2], n, out);
      case 9:
        return RunVectorised<GreyBytes<4, true>>(c.ch[0], c.ch[1], c.ch[2], n, out);
      default:
        break;
    }
  }
  const std::size_t s = c.step;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = Rounding(Sum(c.ch[0][i * s], c.ch[1][i * s], c.ch[2][i * s]));
}

/// Value `offset + i * step` of the source for every pixel i (luminance and lightness
/// extraction). Forward order, so the output may be the source's own buffer.
template <class T>
void PickEvery(const T* source, std::size_t offset, std::size_t step, std::size_t n, T* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = source[offset + i * step];
}

/// Source channels (R, G, B) of an RGB, BGR or BGRA image.
template <class T>
Channels3<const T> RgbOrBgr(const Image<T>& image, unsigned valuesPerPixel) {
  const ImageBase::ColorModel model = image.GetColorModel();
  return ReadRGB(image, valuesPerPixel, model == ImageBase::CM_BGR || model == ImageBase::CM_BGRA);
}

}  // namespace

template <class T>
int ImageConvert::ToGrey(const Image<T>& source, Image<T>& destination) {
  if (!HoldsModelValues_(source)) return -1;
  const bool sameImage = &source == &destination;
  if (destination.GetWidth() != source.GetWidth() ||
      destination.GetHeight() != source.GetHeight()) {
    destination.Release();
  }
  if (!destination.IsEmpty() && destination.GetChannelCount() != 1 && !sameImage)
    destination.Release();
  if (destination.IsEmpty()) destination.Init(source.GetWidth(), source.GetHeight(), 1);

  int result;
  switch (source.GetColorModel()) {
    case ImageBase::CM_Grey:
      destination = source;
      return 0;
    case ImageBase::CM_RGB:
    case ImageBase::CM_BGR:
      result = RGBToGrey_(source, destination);
      break;
    case ImageBase::CM_YUYV422:
    case ImageBase::CM_UYVY422:
      result = YUV422ToGrey_(source, destination);
      break;
    case ImageBase::CM_YUV420P:
      result = YUV420PToGrey_(source, destination);
      break;
    case ImageBase::CM_YUV411:
      result = YUV411ToGrey_(source, destination);
      break;
    case ImageBase::CM_DV:
      KOV_ERR("CM_DV not supported because TARV_HAVE_DV not defined!");
      return -1;
    case ImageBase::CM_Bayer_RGGB:
    case ImageBase::CM_Bayer_GBRG:
    case ImageBase::CM_Bayer_GRBG:
    case ImageBase::CM_Bayer_BGGR:
      result = BayerToGrey_(source, destination);
      break;
    case ImageBase::CM_HSL:
    case ImageBase::CM_hsL:
      result = HSLToGrey_(source, destination);
      break;
    case ImageBase::CM_BGRA:
      result = BGRAToGrey_(source, destination);
      break;
    default:
      KOV_ERR("ImageConvert::ToGrey(): unknown color model:" << source.GetColorModel());
      return -1;
  }
  MakeGrey_(destination);
  return result;
}

template <class T>
int ImageConvert::IP_ToGrey(Image<T>& image) {
  int result;
  switch (image.GetColorModel()) {
    case ImageBase::CM_Grey:
      KOV_ERR("already in grey");
      return -1;
    case ImageBase::CM_RGB:
    case ImageBase::CM_BGR:
    case ImageBase::CM_BGRA:
      if (!HoldsModelValues_(image)) return -1;
      result = IP_RGBToGrey_(image);
      break;
    case ImageBase::CM_YUYV422:
    case ImageBase::CM_UYVY422:
      if (!HoldsModelValues_(image)) return -1;
      result = IP_YUV422ToGrey_(image);
      break;
    default:
      KOV_ERR("Image::IP_ToGrey(): unknown color model");
      return -1;
  }
  if (result >= 0) MakeGrey_(image);
  return result;
}

template <class T>
int ImageConvert::RGBToGrey_(const Image<T>& source, Image<T>& destination) {
  const ImageBase::ColorModel model = source.GetColorModel();
  if (model != ImageBase::CM_RGB && model != ImageBase::CM_BGR) {
    KOV_ERR("RGBToGrey_ must be called with RGB or BGR ColorModel_");
    return -1;
  }
  WeightedGrey<T, GreenFirstSum, ValueRules<T>::AddHalfTruncate>(
      RgbOrBgr(source, 3), source.GetPixelCount(), destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::BGRAToGrey_(const Image<T>& source, Image<T>& destination) {
  if (source.GetColorModel() != ImageBase::CM_BGRA) {
    KOV_ERR("RGBToGrey_ must be called with BGRA ColorModel_");
    return -1;
  }
  WeightedGrey<T, RedFirstSum, ValueRules<T>::Round>(RgbOrBgr(source, 4), source.GetPixelCount(),
                                                     destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::IP_RGBToGrey_(Image<T>& image) {
  const ImageBase::ColorModel model = image.GetColorModel();
  const bool threeValues = model == ImageBase::CM_RGB || model == ImageBase::CM_BGR;
  if (image.IsInterleaved() && !threeValues && model != ImageBase::CM_BGRA) {
    KOV_ERR("IP_RGBToGrey_ must be called with RGB or BGR or BGRA ColorModel_");
    return -1;
  }
  if (!image.IsInterleaved() && !threeValues) {
    KOV_ERR("IP_RGBToGrey_ must be called with RGB or BGR ColorModel_");
    return -1;
  }
  const Image<T>& source = image;
  WeightedGrey<T, RedFirstSum, ValueRules<T>::AddHalfTruncate>(
      RgbOrBgr(source, threeValues ? 3 : 4), image.GetPixelCount(), image.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::YUV422ToGrey_(const Image<T>& source, Image<T>& destination) {
  const ImageBase::ColorModel model = source.GetColorModel();
  if (model != ImageBase::CM_YUYV422 && model != ImageBase::CM_UYVY422) {
    KOV_ERR("ImageConvert::YUV422ToGrey_(): unsupported colormodel");
    return -1;
  }
  // Planar images hold the Y plane first (read from the second value on for UYVY).
  const std::size_t offset = model == ImageBase::CM_UYVY422 ? 1 : 0;
  const std::size_t step = source.IsInterleaved() ? 2 : 1;
  PickEvery(source.GetImageData(), offset, step, source.GetPixelCount(),
            destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::IP_YUV422ToGrey_(Image<T>& image) {
  const ImageBase::ColorModel model = image.GetColorModel();
  if (!image.IsInterleaved()) {
    if (model != ImageBase::CM_YUYV422) {
      KOV_ERR("ImageConvert::IP_YUV422ToGrey_()  color model not yet implemented");
      return -1;
    }
    image.nChannelCount_ = 1;  // the Y plane is already first
    return 0;
  }
  if (model != ImageBase::CM_YUYV422 && model != ImageBase::CM_UYVY422) {
    KOV_ERR("ImageConvert::IP_YUV422ToGrey_(): unsupported colormodel");
    return -1;
  }
  PickEvery(image.GetImageData(), model == ImageBase::CM_UYVY422 ? 1 : 0, 2, image.GetPixelCount(),
            image.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::YUV420PToGrey_(const Image<T>& source, Image<T>& destination) {
  PickEvery(source.GetImageData(), 0, 1, source.GetPixelCount(), destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::YUV411ToGrey_(const Image<T>& source, Image<T>& destination) {
  PickEvery(source.GetImageData(), 0, 2, source.GetPixelCount(), destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::HSLToGrey_(const Image<T>& source, Image<T>& destination) {
  const ImageBase::ColorModel model = source.GetColorModel();
  if (model != ImageBase::CM_HSL && model != ImageBase::CM_hsL) {
    KOV_ERR("HSLToGrey_ must be called with HSL or hsL ColorModel_");
    return -1;
  }
  const std::size_t n = source.GetPixelCount();
  if (source.IsInterleaved())
    PickEvery(source.GetImageData(), 2, 3, n, destination.GetImageData());
  else
    PickEvery(source.GetImageData(), 2 * n, 1, n, destination.GetImageData());
  return 0;
}

#define KOV_INSTANTIATE_GREY(T)                                     \
  template int ImageConvert::ToGrey<T>(const Image<T>&, Image<T>&); \
  template int ImageConvert::IP_ToGrey<T>(Image<T>&);
KOV_INSTANTIATE_GREY(unsigned char)
KOV_INSTANTIATE_GREY(char)
KOV_INSTANTIATE_GREY(int)
KOV_INSTANTIATE_GREY(float)
#undef KOV_INSTANTIATE_GREY

}  // namespace TARV
