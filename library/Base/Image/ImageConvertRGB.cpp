// RGB and RGBA conversions: channel reordering, grey expansion, YUV decoding and demosaicing
// into interleaved R G B (and R G B 0).

#include <algorithm>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertRules.h"

namespace TARV {

using namespace ImageConvertDetail;

namespace {

/// Writes (v[i0], v[i1], v[i2]) of every `valuesPerPixel`-value source pixel as an RGB pixel.
/// Forward order: the output may be the source's own buffer when it has three values per pixel.
template <class T>
void PickRGB(const T* source, unsigned valuesPerPixel, unsigned i0, unsigned i1, unsigned i2,
             std::size_t n, T* out) {
  // All three values are read into locals before any is written. With three or more values per
  // pixel, the write position 3p never runs ahead of the read position p*valuesPerPixel, so
  // writing back into the source buffer works, even for swaps such as 2,1,0.
  for (std::size_t p = 0; p < n; ++p) {
    const T* s = source + p * valuesPerPixel;
    const T v0 = s[i0], v1 = s[i1], v2 = s[i2];
    out[3 * p] = v0;
    out[3 * p + 1] = v1;
    out[3 * p + 2] = v2;
  }
}

// For example, 300 becomes 255 and -20 becomes 0.
inline int Clamp255(int v) {
  return std::min(255, std::max(0, v));
}
// The clamp happens in double before the cast, so the truncating cast only ever sees values in [0,
// 255]; 255.7 becomes 255.
inline int Clamp255(double v) {
  return static_cast<int>(std::min(255.0, std::max(0.0, v)));
}

}  // namespace

// Returns 0 on success. It returns -1 for values the model cannot hold, for DV, for unknown models
// and for XB3 images that are not unsigned char; otherwise it passes on the result of the kernel
// that ran.
template <class T>
int ImageConvert::ToRGB(const Image<T>& source, Image<T>& destination) {
  // This check returns before the destination is touched.
  if (!HoldsModelValues_(source)) return -1;
  // The channel kernels below walk interleaved pixels; planar three-channel images are
  // interleaved first so that their planes are not read as pixels.
  const ImageBase::ColorModel model = source.GetColorModel();
  if (!source.IsInterleaved() && (model == ImageBase::CM_RGB || model == ImageBase::CM_BGR)) {
    Image<T> interleaved;
    ToInterleavedRGB_(source, interleaved);
    // The interleaved copy is converted in a second call, and that call's result and destination
    // are the ones returned.
    return ToRGB(interleaved, destination);
  }
  Image<T> separate;
  // When source and destination are the same image, the kernels write into a separate buffer that
  // is assigned back at the end. This way no kernel reads and writes one buffer, and the Release
  // below cannot free the source's data.
  Image<T>& working = &source == &destination ? separate : destination;
  // A destination is reused only if it is three-channel, interleaved and the same size; any other
  // is released and reinitialised.
  if (!working.IsEmpty() &&
      (working.GetChannelCount() != 3 || working.GetWidth() != source.GetWidth() ||
       working.GetHeight() != source.GetHeight() || !working.IsInterleaved())) {
    working.Release();
  }
  if (working.IsEmpty()) {
    // DV is rejected before Init, so no buffer is allocated for it; the DV case in the switch
    // catches it when a fitting buffer already existed.
    if (source.GetColorModel() == ImageBase::CM_DV) {
      KOV_ERR("TARV_HAVE_DV not defined!!!");
      return -1;
    }
    working.Init(source.GetWidth(), source.GetHeight(), 3);
  }

  int result = 0;
  switch (source.GetColorModel()) {
    case ImageBase::CM_Grey:
    case ImageBase::CM_DepthAndVariance:
    case ImageBase::CM_Disparity:
    case ImageBase::CM_Depth:
      result = GreyToRGB_(source, working);
      break;
    case ImageBase::CM_RGB:
      // RGB values are copied unchanged: 3 values per pixel.
      std::copy_n(source.GetImageData(), 3 * source.GetPixelCount(), working.GetImageData());
      break;
    case ImageBase::CM_BGR:
      result = BGRToRGB_(source, working);
      break;
    case ImageBase::CM_YUYV422:
    case ImageBase::CM_UYVY422:
      result = YUV422ToRGB_(source, working);
      break;
    case ImageBase::CM_YUV420P:
      result = YUV420PToRGB_(source, working);
      break;
    case ImageBase::CM_DV:
      KOV_ERR("TARV_HAVE_DV not defined!!");
      return -1;
    case ImageBase::CM_RGBA:
      result = RGBAToRGB_(source, working);
      break;
    case ImageBase::CM_Bayer_RGGB:
    case ImageBase::CM_Bayer_GBRG:
    case ImageBase::CM_Bayer_GRBG:
    case ImageBase::CM_Bayer_BGGR:
      result = BayerToRGB_(source, working);
      break;
    case ImageBase::CM_BGRA:
      result = BGRAToRGB_(source, working);
      break;
    case ImageBase::CM_PGR_XB3_F7M3_GBRG:
      // if constexpr keeps DeinterleaveHorizontal from being instantiated for char, int and float.
      if constexpr (std::is_same_v<T, unsigned char>) {
        Image<unsigned char> mosaic;
        result = DeinterleaveHorizontal(source, mosaic);
        if (result != 0) {
          KOV_ERR("could not Deinterleave the 3 Bayer patterns.");
          return result;
        }
        // The mosaic goes straight into destination and the method returns early, so the
        // colour-model and copy-back steps below do not run for this case.
        result = ToRGB(mosaic, destination);
        if (result != 0) KOV_ERR("could not Deinterlace");
        return result;
      } else {
        KOV_ERR("CM_PGR_XB3_F7M3_GBRG implemented only for unsigned char.");
        return -1;
      }
    default:
      KOV_ERR("ImageConvert::ToRGB(): unknown color model:" << source.GetColorModel());
      result = -1;
      break;
  }
  // This runs after every case that breaks out of the switch, including the default case that sets
  // result to -1.
  working.SetColorModel(ImageBase::CM_RGB);
  if (&working == &separate) destination = separate;
  return result;
}

// A non-RGB source is first converted to RGB, and each RGB pixel is then widened to four values
// with 0 as the fourth.
template <class T>
int ImageConvert::ToRGBA(const Image<T>& source, Image<T>& destination) {
  // An RGB source is read directly unless it is the destination itself.
  Image<T> rgb;
  const Image<T>* pixels = &source;
  if (source.GetColorModel() != ImageBase::CM_RGB) {
    const int result = ToRGB(source, rgb);
    if (result != 0) return result;
    pixels = &rgb;
  } else if (!HoldsModelValues_(source)) {
    return -1;
  } else if (&source == &destination) {
    // Copying the source is needed because destination.Release below would free the source's data
    // when both are one image.
    rgb = source;
    pixels = &rgb;
  }
  const unsigned width = pixels->GetWidth(), height = pixels->GetHeight();
  if (!destination.IsEmpty()) destination.Release();
  destination.Init(width, height, 4);
  destination.SetColorModel(ImageBase::CM_RGBA);
  const T* s = pixels->GetImageData();
  T* d = destination.GetImageData();
  const std::size_t n = destination.GetPixelCount();
  // For example, pixel p = 2 reads s[6..8] and writes d[8..10], with d[11] = 0.
  for (std::size_t p = 0; p < n; ++p) {
    d[4 * p] = s[3 * p];
    d[4 * p + 1] = s[3 * p + 1];
    d[4 * p + 2] = s[3 * p + 2];
    d[4 * p + 3] = T(0);
  }
  return 0;
}

template <class T>
int ImageConvert::GreyToRGB_(const Image<T>& source, Image<T>& destination) {
  // Indices 0, 0, 0 repeat the single value in every channel: grey 7 becomes (7, 7, 7).
  PickRGB(source.GetImageData(), 1, 0, 0, 0, source.GetPixelCount(), destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::BGRToRGB_(const Image<T>& source, Image<T>& destination) {
  // The order is reversed: (B, G, R) = (10, 20, 30) becomes (30, 20, 10).
  PickRGB(source.GetImageData(), 3, 2, 1, 0, source.GetPixelCount(), destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::RGBAToRGB_(const Image<T>& source, Image<T>& destination) {
  // The fourth value of each pixel is dropped.
  PickRGB(source.GetImageData(), 4, 0, 1, 2, source.GetPixelCount(), destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::BGRAToRGB_(const Image<T>& source, Image<T>& destination) {
  // The first three values are reversed and the fourth is dropped.
  PickRGB(source.GetImageData(), 4, 2, 1, 0, source.GetPixelCount(), destination.GetImageData());
  return 0;
}

// Each pair of pixels is stored as four values that share one U and one V. The colour offsets use
// fixed point with 11 fraction bits. For cv = 200 - 128 = 72, dr = (2872 * 72) >> 11 = 206784 >>
// 11 = 100, and for cv = -72 it is -101.
template <class T>
int ImageConvert::YUV422ToRGB_(const Image<T>& source, Image<T>& destination) {
  // Positions of Y0, U, Y1, V inside a pixel pair.
  const bool uyvy = source.GetColorModel() == ImageBase::CM_UYVY422;
  const unsigned y0 = uyvy ? 1 : 0, u = uyvy ? 0 : 1, y1 = uyvy ? 3 : 2, v = uyvy ? 2 : 3;
  const T* s = source.GetImageData();
  T* d = destination.GetImageData();
  // Pair p reads source values 4p..4p+3 and writes output values 6p..6p+5.
  const std::size_t pairs = source.GetPixelCount() / 2;
  for (std::size_t p = 0; p < pairs; ++p) {
    const T* pair = s + 4 * p;
    // Low8 gives the 8-bit reading of each value, so char, int and float images are decoded as
    // bytes; a chroma value of 128 adds no colour.
    const int cu = ValueRules<T>::Low8(pair[u]) - 128;
    const int cv = ValueRules<T>::Low8(pair[v]) - 128;
    // Arithmetic shifts round down, also for negative products.
    const int dr = (2872 * cv) >> 11;
    // Each product is shifted before it is negated, so each term rounds down in magnitude, not
    // toward minus infinity.
    const int dg = -((713 * cu) >> 11) - ((1464 * cv) >> 11);
    const int db = (3632 * cu) >> 11;
    const int luma[2] = {ValueRules<T>::Low8(pair[y0]), ValueRules<T>::Low8(pair[y1])};
    for (int k = 0; k < 2; ++k) {
      T* out = d + 6 * p + 3 * k;
      out[0] = static_cast<T>(Clamp255(luma[k] + dr));
      out[1] = static_cast<T>(Clamp255(luma[k] + dg));
      out[2] = static_cast<T>(Clamp255(luma[k] + db));
    }
  }
  return 0;
}

template <class T>
int ImageConvert::YUV420PToRGB_(const Image<T>& source, Image<T>& destination) {
  const std::size_t w = source.GetWidth(), h = source.GetHeight();
  const T* luma = source.GetImageData();
  const T* uPlane = luma + w * h;
  const T* vPlane = uPlane + w * h / 4;
  // These are float literals stored in doubles, so they carry float rounding.
  const double kV = 1.596f, kU = 2.018f, kGV = 0.813f, kGU = 0.391f;
  T* d = destination.GetImageData();
  for (std::size_t y = 0; y < h; ++y) {
    // Each chroma row holds w/2 values and serves two image rows: for w = 4, rows y = 2 and y = 3
    // both start at chroma index 2.
    const std::size_t chromaRow = w * (y / 2) / 2;
    for (std::size_t x = 0; x < w; ++x) {
      const double u = uPlane[chromaRow + x / 2] - 128;
      const double v = vPlane[chromaRow + x / 2] - 128;
      // The luma is shifted by 16 and scaled in float, and the result is then widened to double.
      const double c = static_cast<float>(luma[y * w + x] - 16) * 1.164f;
      T* out = d + 3 * (y * w + x);
      // Adding 0.5 and taking floor rounds to the nearest value, with halves going up; the clamp
      // follows.
      out[0] = static_cast<T>(Clamp255(std::floor(kV * v + c + 0.5)));
      out[1] = static_cast<T>(Clamp255(std::floor(c - kGV * v - kGU * u + 0.5)));
      out[2] = static_cast<T>(Clamp255(std::floor(kU * u + c + 0.5)));
    }
  }
  return 0;
}

// Only these four value types are instantiated, so ToRGB and ToRGBA for any other T will not link.
#define KOV_INSTANTIATE_RGB(T)                                     \
  template int ImageConvert::ToRGB<T>(const Image<T>&, Image<T>&); \
  template int ImageConvert::ToRGBA<T>(const Image<T>&, Image<T>&);
KOV_INSTANTIATE_RGB(unsigned char)
KOV_INSTANTIATE_RGB(char)
KOV_INSTANTIATE_RGB(int)
KOV_INSTANTIATE_RGB(float)
#undef KOV_INSTANTIATE_RGB

}  // namespace TARV
