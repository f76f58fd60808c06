/*
 * Resizes unsigned char images, with Filter dispatching on Factor_ to Upsample, Downsample or a
 * copy. Downsample takes the shift-based block averages (BlockSumGrey_ with BlockMeanRow, or the
 * interleaved three-channel loop), DownsampleBPoT, or a general path. The general path sizes the
 * low-pass with SetLowPassParameter_, smooths through Smooth_ and samples the smoothed image
 * bilinearly, with grey images going through the fixed-point SampleGrey. Every downsampling route
 * stores its sample-grid offset in PixelOffset_, while Upsample leaves it unchanged.
 * GetBordersValid_ reports the low-pass borders that result from the parameters of the last
 * downsampling.
 */
#include "Filter/Rescale.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvertVector.h"
#include "Filter/Gauss.h"
#include "Filter/Mean.h"

namespace TARV {

namespace {

template <class T>
void Fit(Image<T>& dst, unsigned width, unsigned height, const ImageBase& like) {
  // The destination is reallocated only when its size or channel count differs. Otherwise its old
  // pixels stay, so routes that write just the ROI leave the rest as it was.
  if (dst.GetWidth() == width && dst.GetHeight() == height &&
      dst.GetChannelCount() == like.GetChannelCount())
    return;
  dst.Release();
  dst.Init(width, height, like.GetChannelCount(), like.GetStorageType(), like.IsInterleaved());
}

double Clamp(double v, unsigned size) {
  return std::min(std::max(v, 0.0), static_cast<double>(size - 1));
}

// 8-bit fixed-point bilinear sample of a grey image; neighbours past the image are clamped.
unsigned char SampleGrey(const Image<unsigned char>& image, double x, double y) {
  const unsigned width = image.GetWidth(), height = image.GetHeight();
  x = Clamp(x, width);
  y = Clamp(y, height);
  // After clamping both coordinates are non-negative, so the cast floors them. At the last column
  // or row the second neighbour is the same pixel, so no read goes past the image.
  const unsigned x0 = static_cast<unsigned>(x), y0 = static_cast<unsigned>(y);
  const unsigned x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const unsigned char* const* rows = image.GetImageDataArray();
  const int a = rows[y0][x0], b = rows[y0][x1], c = rows[y1][x0], d = rows[y1][x1];
  // The fractions become 8-bit weights from 0 to 256. The expression is the bilinear blend scaled
  // by 65536, and >> 16 truncates it. Example: a = 0, b = 255 and tx = 128 give 256 · 128 · 255 =
  // 8355840, and >> 16 gives 127.
  const int tx = static_cast<int>(std::floor((x - x0) * 256.0 + 0.5));
  const int ty = static_cast<int>(std::floor((y - y0) * 256.0 + 0.5));
  return static_cast<unsigned char>(
      (65536 * a + 256 * tx * (b - a) + 256 * ty * (c - a) + tx * ty * (a - b - c + d)) >> 16);
}

// Bilinear sample of one channel of an interleaved image, inside the image.
double SampleInterleaved(const Image<unsigned char>& image, double x, double y, unsigned c) {
  return image.BilinearInterpolationInterleaved(
      Clamp(x, image.GetWidth()), Clamp(y, image.GetHeight()), static_cast<unsigned short>(c));
}

// One row of block means: out[x] = (sum of the block at (x << Shift) in the rows) >> 2 Shift.
template <int Shift, class In, class Out>
struct BlockMeanRow {
  static KOV_CONVERT_INLINE void Run(const In* const* rows, Out* __restrict out, unsigned x0,
                                     unsigned x1) {
    constexpr unsigned block = 1u << Shift;
    const In* r[block];
    // Copies the 2^Shift row pointers that start at rows, which are the consecutive source rows
    // feeding one output row.
    for (unsigned j = 0; j < block; ++j) r[j] = rows[j];
    if constexpr (Shift == 1 && sizeof(In) == 1) {
      // A pair of bytes read as one 16-bit word: its two bytes added in place spare the
      // vectorised loop separating even and odd bytes.
      for (std::size_t x = x0; x < x1; ++x) {
        std::uint16_t a, b;
        std::memcpy(&a, r[0] + 2 * x, 2);
        std::memcpy(&b, r[1] + 2 * x, 2);
        // Masking and shifting each 16-bit word takes out both of its bytes, so the sum is the
        // same in either byte order. The four bytes total at most 1020.
        const auto sum = static_cast<std::uint16_t>((a & 0xFF) + (a >> 8) + (b & 0xFF) + (b >> 8));
        out[x] = static_cast<Out>(sum >> 2);
      }
      return;
    }
    for (std::size_t x = x0; x < x1; ++x) {
      // At most 16 bytes: the sum fits 16 bits, which doubles the lanes.
      std::uint16_t sum = 0;
      for (unsigned j = 0; j < block; ++j)
        for (unsigned i = 0; i < block; ++i)
          sum = static_cast<std::uint16_t>(sum + r[j][x * block + i]);
      // Shifting by 2 Shift divides by the block area and truncates the result. For Shift 2,
      // sixteen values of at most 255 sum to 4080.
      out[x] = static_cast<Out>(sum >> (2 * Shift));
    }
  }
};

bool Near(double a, double b) {
  // Only factors within DBL_EPSILON of the target match, so 2.0 matches 2 but 2.001 does not.
  return std::fabs(a - b) < DBL_EPSILON;
}

}  // namespace

template <class In, class Out>
Rescale<In, Out>::Rescale() : LowPass_(new Mean<In, Out>()) {}

template <class In, class Out>
Rescale<In, Out>::~Rescale() = default;

template <class In, class Out>
int Rescale<In, Out>::Filter(const Source& src, Destination& dst) {
  if (Factor_ < 1.0) return Upsample(src, dst);
  if (Factor_ > 1.0) return Downsample(src, dst);
  // A factor of exactly 1 copies and resets the offset to 0. Upsample never touches PixelOffset_.
  dst = src;
  PixelOffset_ = 0.0;
  return 0;
}

template <class In, class Out>
void Rescale<In, Out>::GetBordersValid_(int& x, int& y) {
  // At a factor of 1 or less, Filter copies or upsamples without any low-pass, so no border is
  // reported. Above 1 the borders come from LowPass_ with the size or sigma it was last given.
  if (Factor_ <= 1.0) {
    x = y = 0;
    return;
  }
  LowPass_->GetBorders(x, y);
}

template <class In, class Out>
void Rescale<In, Out>::SetLowPassParameter_(double factor) {
  // Only Gauss and Mean are adjusted, and any other low-pass keeps its own settings. A factor of
  // 2.5 gives a Mean of size 3, and 0.5 gives size 1, which makes the mean a copy.
  if (auto* gauss = dynamic_cast<Gauss<In, Out>*>(LowPass_.get())) {
    gauss->Sigma_ = SigmaFactor_ * factor;
  } else if (auto* mean = dynamic_cast<Mean<In, Out>*>(LowPass_.get())) {
    mean->Size_ = static_cast<int>(std::ceil(factor));
  }
}

template <class In, class Out>
int Rescale<In, Out>::Smooth_(const Source& src, Destination& filtered) {
  const int result = LowPass_->Filter(src, filtered);
  if (result != 0) return result;
  const auto* mean = dynamic_cast<const Mean<In, Out>*>(LowPass_.get());
  // Even mean sizes give an offset of 0.5 and odd sizes give 0, since (3 + 1) % 2 = 0. A low-pass
  // that is not a Mean gives 0. A failed filter returns early with PixelOffset_ untouched.
  PixelOffset_ = mean ? ((mean->Size_ + 1) % 2) * 0.5 : 0.0;
  return 0;
}

template <class In, class Out>
int Rescale<In, Out>::Upsample(const Source& src, Destination& dst) {
  return Upsample(src, dst, static_cast<unsigned>(std::floor(src.GetWidth() / Factor_)),
                  static_cast<unsigned>(std::floor(src.GetHeight() / Factor_)));
}

template <class In, class Out>
int Rescale<In, Out>::Upsample(const Source& src, Destination& dst, unsigned width,
                               unsigned height) {
  // Source and destination count as the same image when they share pixel data. In that case the
  // result is built in a fresh image and assigned at the end, so no source pixel is overwritten
  // before it is read.
  const bool inPlace = src.GetImageData() == dst.GetImageData();
  Destination fresh;
  Destination& out = inPlace ? fresh : dst;
  // The destination is fitted before the planar check, so a separate dst is already resized when
  // -1 is returned.
  Fit(out, width, height, src);
  if (!src.IsInterleaved()) {
    KOV_ERR("Upscale only implemented on interleaved images");
    return -1;
  }
  // The step (source width - 1) / new width keeps every sample below the last source column. Going
  // from 2 to 4 columns the step is 0.25, so x = 3 reads 0.75.
  const float sx = static_cast<float>(src.GetWidth() - 1) / width;
  const float sy = static_cast<float>(src.GetHeight() - 1) / height;
  const unsigned channels = src.GetChannelCount();
  // Writing through one advancing pointer assumes interleaved, unpadded rows of width · channels
  // values.
  Out* d = out.GetImageData();
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (unsigned c = 0; c < channels; ++c)
        *d++ = static_cast<Out>(src.BilinearInterpolation(static_cast<float>(x) * sx,
                                                          static_cast<float>(y) * sy,
                                                          static_cast<unsigned short>(c)));
  if (inPlace) dst = fresh;
  return 0;
}

template <class In, class Out>
int Rescale<In, Out>::Downsample(const Source& src, Destination& dst) {
  // Only a Mean low-pass takes the block paths. A Gauss or any other low-pass always resamples by
  // the factor.
  if (dynamic_cast<const Mean<In, Out>*>(LowPass_.get())) {
    if (Near(Factor_, 2.0)) {
      Fit(dst, src.GetWidth() >> 1, src.GetHeight() >> 1, src);
      return DownsampleBy2(src, dst);
    }
    if (Near(Factor_, 4.0)) {
      Fit(dst, src.GetWidth() >> 2, src.GetHeight() >> 2, src);
      return DownsampleBy4(src, dst);
    }
    const double lg = std::log2(Factor_);
    // The log2 of an exact power of two such as 8 has no fractional part, so 8 reaches
    // DownsampleBPoT. A factor of 3 (log2 about 1.58) falls through to the factor path.
    if (lg - std::floor(lg) < DBL_EPSILON) return DownsampleBPoT(src, dst);
  }
  return Downsample(src, dst, Factor_);
}

template <class In, class Out>
int Rescale<In, Out>::Downsample(const Source& src, Destination& dst, unsigned width,
                                 unsigned height) {
  const double fx = static_cast<double>(src.GetWidth()) / width;
  const double fy = static_cast<double>(src.GetHeight()) / height;
  // The smoothing follows the larger of the two ratios, so the more strongly reduced axis sets the
  // low-pass.
  SetLowPassParameter_(std::max(fx, fy));
  Destination filtered;
  const int result = Smooth_(src, filtered);
  if (result != 0) {
    KOV_ERR("error applying mean filter");
    return result;
  }
  unsigned ulx, uly, lrx, lry;
  filtered.GetROICorners(ulx, uly, lrx, lry);
  // The filtered ROI maps inwards onto the new grid. From 100 x 50 to 40 x 20, fx = 2.5, so ROI
  // (1, 1, 99, 49) becomes ceil(0.4) = 1, floor(39.6) = 39 and floor(19.6) = 19.
  const unsigned nulx = static_cast<unsigned>(std::ceil(ulx / fx));
  const unsigned nuly = static_cast<unsigned>(std::ceil(uly / fy));
  const unsigned nlrx = static_cast<unsigned>(std::floor(lrx / fx));
  const unsigned nlry = static_cast<unsigned>(std::floor(lry / fy));
  Fit(dst, width, height, src);
  dst.SetROICorners(nulx, nuly, nlrx, nlry);
  const unsigned channels = src.GetChannelCount();
  const bool grey = channels == 1 && src.GetColorModel() == ImageBase::CM_Grey;
  Out* const* rows = dst.GetImageDataArray();
  // The loops are bounded by the image size as well as the ROI. Pixels outside the ROI are not
  // written.
  for (unsigned y = nuly; y < std::min(nlry, height); ++y)
    for (unsigned x = nulx; x < std::min(nlrx, width); ++x) {
      if (grey) {
        // Grey samples are truncated in fixed point, while the other branch rounds each channel
        // half up. Positions x fx are not centred, so an integer position returns the smoothed
        // pixel itself.
        rows[y][x] = SampleGrey(filtered, x * fx, y * fy);
        continue;
      }
      for (unsigned c = 0; c < channels; ++c)
        rows[y][x * channels + c] =
            static_cast<Out>(std::floor(SampleInterleaved(filtered, x * fx, y * fy, c) + 0.5));
    }
  return 0;
}

template <class In, class Out>
int Rescale<In, Out>::Downsample(const Source& src, Destination& dst, double factor) {
  // For example, 100 columns at factor 3 give 33.
  const unsigned width = static_cast<unsigned>(std::floor(src.GetWidth() / factor));
  const unsigned height = static_cast<unsigned>(std::floor(src.GetHeight() / factor));
  SetLowPassParameter_(factor);
  Destination filtered;
  const int result = Smooth_(src, filtered);
  if (result != 0) {
    KOV_ERR("error applying mean filter");
    return result;
  }
  unsigned ulx, uly, lrx, lry;
  filtered.GetROICorners(ulx, uly, lrx, lry);
  const unsigned channels = src.GetChannelCount();
  // Unlike Fit, this always reallocates the destination.
  dst.Release();
  dst.Init(width, height, channels, src.GetStorageType(), src.IsInterleaved());
  const unsigned nulx = static_cast<unsigned>(std::ceil(ulx / factor));
  const unsigned nuly = static_cast<unsigned>(std::ceil(uly / factor));
  const unsigned nlrx = static_cast<unsigned>(std::floor(lrx / factor));
  const unsigned nlry = static_cast<unsigned>(std::floor(lry / factor));
  dst.SetROICorners(nulx, nuly, nlrx, nlry);
  Out* const* rows = dst.GetImageDataArray();
  for (unsigned y = nuly; y < std::min(nlry, height); ++y)
    for (unsigned x = nulx; x < std::min(nlrx, width); ++x)
      for (unsigned c = 0; c < channels; ++c)
        rows[y][x * channels + c] = static_cast<Out>(std::floor(
            SampleInterleaved(filtered, (x + 0.5) * factor - 0.5, (y + 0.5) * factor - 0.5, c) +
            0.5));
  // This replaces the offset Smooth_ stored. Factor 3 gives 1.
  PixelOffset_ = factor * 0.5 - 0.5;
  return 0;
}

// Block sums of 2^Shift x 2^Shift pixels of a grey image over its ROI, corners rounded inwards
// to multiples of the block.
template <class In, class Out>
template <int Shift>
int Rescale<In, Out>::BlockSumGrey_(const Source& src, Destination& dst) {
  constexpr unsigned block = 1u << Shift;
  unsigned ulx, uly, lrx, lry;
  src.GetROICorners(ulx, uly, lrx, lry);
  // Rounding the upper-left corner up and the lower-right corner down keeps only blocks that lie
  // fully inside the ROI. With blocks of 2, ROI (1, 1, 7, 5) becomes (1, 1, 3, 2).
  ulx = (ulx + block - 1) >> Shift;
  uly = (uly + block - 1) >> Shift;
  lrx = std::min(lrx >> Shift, dst.GetWidth());
  lry = std::min(lry >> Shift, dst.GetHeight());
  dst.SetROICorners(ulx, uly, lrx, lry);
  const In* const* s = src.GetImageDataArray();
  Out* const* d = dst.GetImageDataArray();
  for (unsigned y = uly; y < lry; ++y)
    ImageConvertDetail::RunVectorised<BlockMeanRow<Shift, In, Out>>(s + (y << Shift), d[y], ulx,
                                                                    lrx);
  return 0;
}

template <class In, class Out>
int Rescale<In, Out>::DownsampleBy2(const Source& src, Destination& dst) {
  // Halving floors the size, so an odd last column or row is dropped.
  const unsigned width = src.GetWidth() >> 1, height = src.GetHeight() >> 1;
  Fit(dst, width, height, src);
  int result = 0;
  if (src.GetColorModel() == ImageBase::CM_Grey) {
    result = BlockSumGrey_<1>(src, dst);
  } else if (src.IsInterleaved() && src.GetChannelCount() == 3) {
    const In* const* s = src.GetImageDataArray();
    Out* const* d = dst.GetImageDataArray();
    for (unsigned y = 0; y < height; ++y) {
      const In* top = s[2 * y];
      const In* bottom = s[2 * y + 1];
      for (unsigned x = 0; x < width; ++x)
        for (unsigned c = 0; c < 3; ++c) {
          const unsigned i = 6 * x + c;
          d[y][3 * x + c] =
              static_cast<Out>((top[i] + top[i + 3] + bottom[i] + bottom[i + 3]) >> 2);
        }
    }
  } else {
    result = Downsample(src, dst, width, height);
  }
  // The offset is set after every branch, including the general one, and replaces whatever Smooth_
  // stored there.
  PixelOffset_ = 0.5;
  return result;
}

template <class In, class Out>
int Rescale<In, Out>::DownsampleBy4(const Source& src, Destination& dst) {
  const unsigned width = src.GetWidth() >> 2, height = src.GetHeight() >> 2;
  Fit(dst, width, height, src);
  int result = 0;
  if (src.GetColorModel() == ImageBase::CM_Grey)
    result = BlockSumGrey_<2>(src, dst);
  else if (src.IsInterleaved() && src.GetChannelCount() == 3)
    result = DownsampleBPoT(src, dst);
  else
    result = Downsample(src, dst, width, height);
  PixelOffset_ = 1.5;
  return result;
}

template <class In, class Out>
int Rescale<In, Out>::DownsampleBPoT(const Source& src, Destination& dst) {
  // The exponent is log2 of Factor_ rounded half up, so 8 gives 3. An exponent of 0 (factors from
  // about 0.71 to 1.41) makes a copy.
  const int e = static_cast<int>(std::floor(std::log(Factor_) / std::log(2.0) + 0.5));
  if (e == 0) {
    dst = src;
    PixelOffset_ = 0.0;
    return 0;
  }
  if (!src.IsInterleaved()) {
    KOV_ERR("Rescale::DownsampleBPoT unfinished for planar images");
    KOV_ABORT;
  }
  // Pixels beyond width << e and height << e are never read. A 17 x 9 image at e = 3 gives 2 x 1
  // blocks and leaves column 16 and row 8 out.
  const unsigned width = src.GetWidth() >> e, height = src.GetHeight() >> e;
  const bool inPlace = src.GetImageData() == dst.GetImageData();
  Destination fresh;
  Destination& out = inPlace ? fresh : dst;
  Fit(out, width, height, src);
  const unsigned channels = src.GetChannelCount(), block = 1u << e;
  const double area = std::ldexp(1.0, 2 * e);
  const In* const* s = src.GetImageDataArray();
  Out* const* d = out.GetImageDataArray();
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (unsigned c = 0; c < channels; ++c) {
        double sum = 0.0;
        for (unsigned j = 0; j < block; ++j)
          for (unsigned i = 0; i < block; ++i)
            sum += s[y * block + j][(x * block + i) * channels + c];
        // Block sums are kept in double, divided by the area 4^e and rounded half up.
        d[y][x * channels + c] = static_cast<Out>(std::floor(sum / area + 0.5));
      }
  if (inPlace) dst = fresh;
  // The offset is the centre of a block of 2^e pixels, so e = 3 gives 4 - 0.5 = 3.5.
  PixelOffset_ = std::ldexp(1.0, e - 1) - 0.5;
  return 0;
}

template class Rescale<unsigned char, unsigned char>;

}  // namespace TARV
