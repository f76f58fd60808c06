/*
 * Runs the typed image operations on the buffer ImageBase owns, reading it as values of T. ROI
 * operations ask Window_ for the clipped window, and whole-image ones use ValueCount_; both give
 * nothing when the stored depth is not sizeof(T) or the image is empty, so the operations then do
 * nothing. Index arithmetic covers two data orders: interleaved (y * Width + x) * channels + c,
 * and planar (c * Height + y) * Width + x.
 */
#include "Base/Image/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Truncate.h"
#include "Base/Image/ValueKernels.h"

namespace TARV {

namespace {

// A double result stored in an integer type: truncated toward zero, low bits kept.
template <class T>
T FromDouble(double value);
// Byte types go through TruncateToLowByte and int through TruncateToInt; float needs no
// specialisation because only the non-float branches of ScaleShift call FromDouble.
template <>
inline unsigned char FromDouble<unsigned char>(double value) {
  return TruncateToLowByte(value);
}
template <>
inline char FromDouble<char>(double value) {
  return static_cast<char>(TruncateToLowByte(value));
}
template <>
inline int FromDouble<int>(double value) {
  return TruncateToInt(value);
}

}  // namespace

template <class T>
Image<T>::Image() : ImageBase() {
  // Fixes type, depth and bit depth before any Init, so an empty Image<int> already reports depth
  // 4 and 32 bits.
  StorageType_ = StorageTypeOf<T>::value;
  Depth_ = sizeof(T);
  BitDepth_ = 8 * sizeof(T);
}

template <class T>
Image<T>::Image(unsigned width, unsigned height, unsigned channels, bool interleaved) : Image() {
  Init(width, height, channels, StorageTypeOf<T>::value, interleaved);
}

template <class T>
Image<T>::Image(const ImageBase& source) : Image() {
  *this = source;
}

template <class T>
Image<T>::~Image() = default;

template <class T>
Image<T>* Image<T>::Clone() const {
  return new Image<T>(*this);
}

template <class T>
Image<T>& Image<T>::operator=(const ImageBase& source) {
  // Self-assignment through the ImageBase reference returns before any copy or conversion.
  if (&source == this) return *this;
  if (source.GetStorageType() == StorageTypeOf<T>::value) {
    ImageBase::operator=(source);
    return *this;
  }
  ConvertFrom_(source);
  KOV_ERR("Images have different storage type. Use ConvertST()");
  return *this;
}

template <class T>
int Image<T>::Init(unsigned width, unsigned height, unsigned channels, StorageType /*ignored*/,
                   bool interleaved) {
  return ImageBase::Init(width, height, channels, StorageTypeOf<T>::value, interleaved);
}

template <class T>
bool Image<T>::Window_(unsigned& ulx, unsigned& uly, unsigned& lrx, unsigned& lry) const {
  // A depth other than sizeof(T) means the buffer does not hold values of T, so the ROI scans stop
  // here.
  return Depth_ == sizeof(T) && ROIWindow_(ulx, uly, lrx, lry);
}

template <class T>
std::size_t Image<T>::ValueCount_() const {
  // The byte count divided by sizeof(T) gives the number of values to visit; a result of 0 makes
  // every whole-image loop do nothing.
  return Depth_ == sizeof(T) && HoldsPixels_() ? HeaderBytes_() / sizeof(T) : 0;
}

template <class T>
void Image<T>::FillROIWithValue(T value) {
  unsigned ulx, uly, lrx, lry;
  if (!Window_(ulx, uly, lrx, lry)) return;
  T* d = GetImageData();
  const std::size_t n = nChannelCount_;
  for (std::size_t y = uly; y < lry; ++y)
    std::fill(d + (y * Width_ + ulx) * n, d + (y * Width_ + lrx) * n, value);
}

template <class T>
void Image<T>::FillROIWithColor(const T* color) {
  unsigned ulx, uly, lrx, lry;
  if (!Window_(ulx, uly, lrx, lry)) return;
  T* d = GetImageData();
  const std::size_t n = nChannelCount_;
  if (InterleavedDataOrder_) {
    for (std::size_t y = uly; y < lry; ++y) {
      T* p = d + (y * Width_ + ulx) * n;
      for (std::size_t x = ulx; x < lrx; ++x, p += n) std::copy(color, color + n, p);
    }
    return;
  }
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t y = uly; y < lry; ++y) {
      // Planar layout: plane c starts at c * Height_ * Width_, so row y of channel c inside the
      // window is contiguous and is filled with color[c].
      T* row = d + (c * Height_ + y) * Width_;
      std::fill(row + ulx, row + lrx, color[c]);
    }
  }
}

template <class T>
void Image<T>::ReplaceAboveThreshold(T threshold, T value) {
  T* d = GetImageData();
  const std::size_t n = ValueCount_();
  for (std::size_t i = 0; i < n; ++i) d[i] = d[i] >= threshold ? value : d[i];
}

template <class T>
void Image<T>::ReplaceBelowThreshold(T threshold, T value) {
  T* d = GetImageData();
  const std::size_t n = ValueCount_();
  for (std::size_t i = 0; i < n; ++i) d[i] = d[i] <= threshold ? value : d[i];
}

template <class T>
bool Image<T>::MinMax_(T& min, T& max, unsigned short channel, unsigned* minCoo,
                       unsigned* maxCoo) const {
  unsigned ulx, uly, lrx, lry;
  if (!Window_(ulx, uly, lrx, lry) || channel >= nChannelCount_) return false;
  const T* d = GetImageData();
  // Value index of (x, y): rowStart(y) + x * step, for either data order.
  const std::size_t step = InterleavedDataOrder_ ? nChannelCount_ : 1;
  auto rowStart = [&](std::size_t y) {
    return InterleavedDataOrder_ ? y * Width_ * nChannelCount_ + channel
                                 : (static_cast<std::size_t>(channel) * Height_ + y) * Width_;
  };
  // Seeding both extremes with the first window value lets an else-if suffice, since one value
  // cannot both exceed hi and fall below lo; strict comparisons keep the first position on ties.
  T lo = d[rowStart(uly) + ulx * step];
  T hi = lo;
  unsigned loX = ulx, loY = uly, hiX = ulx, hiY = uly;
  for (unsigned y = uly; y < lry; ++y) {
    const T* row = d + rowStart(y);
    for (unsigned x = ulx; x < lrx; ++x) {
      const T v = row[x * step];
      if (v > hi) {
        hi = v;
        hiX = x;
        hiY = y;
      } else if (v < lo) {
        lo = v;
        loX = x;
        loY = y;
      }
    }
  }
  min = lo;
  max = hi;
  if (minCoo != nullptr) {
    minCoo[0] = loX;
    minCoo[1] = loY;
  }
  if (maxCoo != nullptr) {
    maxCoo[0] = hiX;
    maxCoo[1] = hiY;
  }
  return true;
}

template <class T>
void Image<T>::GetMinMaxPixelValue(T& min, T& max, unsigned short channel, unsigned* minCoo,
                                   unsigned* maxCoo) const {
  MinMax_(min, max, channel, minCoo, maxCoo);
}

template <class T>
int Image<T>::GetScaleShift(double a, double b, double& scale, double& shift) const {
  bool found = false;
  T lo{}, hi{};
  for (unsigned c = 0; c < nChannelCount_; ++c) {
    T cLo, cHi;
    if (!MinMax_(cLo, cHi, static_cast<unsigned short>(c), nullptr, nullptr)) continue;
    // found marks the first channel that had a window, so lo and hi start from real values rather
    // than T{}.
    lo = found ? std::min(lo, cLo) : cLo;
    hi = found ? std::max(hi, cHi) : cHi;
    found = true;
  }
  if (!found || hi == lo) return -1;
  // For min 20, max 220, a = 0 and b = 255: scale = 1.275 and shift = -20, so (220 - 20) * 1.275 =
  // 255.
  scale = (b - a) / (static_cast<double>(hi) - static_cast<double>(lo));
  shift = a - static_cast<double>(lo);
  return 0;
}

// Float images compute in float; one-byte images through a table of all 256 results computed
// in double, which gives exactly the per-value results at a fraction of the cost; int images
// compute in double.
template <class T>
int Image<T>::ScaleShift(double scale, double shift) {
  T* __restrict d = GetImageData();
  const std::size_t n = ValueCount_();
  if constexpr (std::is_same_v<T, float>) {
    ValueKernels::ScaleShiftFloat(d, n, static_cast<float>(scale), static_cast<float>(shift));
  } else if constexpr (sizeof(T) == 1) {
    std::uint8_t table[256];
    // The table is indexed by the raw byte pattern v, and each entry is computed from the T value
    // of that pattern, so the lookup matches the per-value formula for both byte types.
    for (int v = 0; v < 256; ++v) {
      const T value = static_cast<T>(v);
      table[v] =
          static_cast<std::uint8_t>(FromDouble<T>((static_cast<double>(value) + shift) * scale));
    }
    if constexpr (std::is_same_v<T, unsigned char>)
      ValueKernels::MapBytesAffine(d, n, table, static_cast<float>(scale),
                                   static_cast<float>(shift));
    else
      ValueKernels::MapBytes(reinterpret_cast<std::uint8_t*>(d), n, table);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      d[i] = FromDouble<T>((static_cast<double>(d[i]) + shift) * scale);
  }
  return 0;
}

template <class T>
int Image<T>::ScaleShiftBetween(double a, double b) {
  double scale = 0.0, shift = 0.0;
  const int status = GetScaleShift(a, b, scale, shift);
  if (status != 0) {
    KOV_ERR("Cannot scale-shift, error in determining numbers.");
    return status;
  }
  return ScaleShift(scale, shift);
}

template <class T>
double Image<T>::Interpolate_(double x, double y, unsigned short channel, bool interleaved) const {
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const std::size_t x0 = static_cast<std::size_t>(fx0), y0 = static_cast<std::size_t>(fy0);
  // On whole coordinates ceil gives x1 == x0, so a point on the last column or row reads no
  // neighbour beyond it.
  const std::size_t x1 = static_cast<std::size_t>(std::ceil(x));
  const std::size_t y1 = static_cast<std::size_t>(std::ceil(y));
  const T* d = GetImageData();
  const std::size_t n = nChannelCount_;
  auto at = [&](std::size_t px, std::size_t py) -> double {
    return interleaved ? d[(py * Width_ + px) * n + channel]
                       : d[(channel * Height_ + py) * Width_ + px];
  };
  const double tl = at(x0, y0), tr = at(x1, y0), bl = at(x0, y1), br = at(x1, y1);
  const double dx = x - fx0, dy = y - fy0;
  // The expanded form of the bilinear weighting: corners tl 0, tr 4, bl 8, br 12 at dx = 0.25, dy
  // = 0.5 give 0 + 1 + 4 + 0.125 * 0 = 5.
  return tl + dx * (tr - tl) + dy * (bl - tl) + dx * dy * (br + tl - tr - bl);
}

template <class T>
double Image<T>::BilinearInterpolationInterleaved(double x, double y,
                                                  unsigned short channel) const {
  return Interpolate_(x, y, channel, true);
}

template <class T>
double Image<T>::BilinearInterpolation(double x, double y, unsigned short channel) const {
  switch (ColorModel_) {
    case CM_Grey:
      // A single channel sits at the same index in either order, so the interleaved path serves
      // grey.
      return Interpolate_(x, y, 0, true);
    case CM_RGB:
    case CM_BGR:
    case CM_RGBA:
      return Interpolate_(x, y, channel, InterleavedDataOrder_);
    default:
      if (InterleavedDataOrder_) return Interpolate_(x, y, channel, true);
      KOV_ERR("BilinearInterpolation() not implemented for planar non-rgb ");
      return -1;
  }
}

template <class T>
int Image<T>::AppendChannel(const Image& other) {
  if (Width_ != other.Width_ || Height_ != other.Height_ || other.nChannelCount_ > 1) {
    KOV_ERR("KOVIMage::AppendChannel(): second image has different "
            << "dimensions");
    return -1;
  }
  if (ValueCount_() == 0 || other.ValueCount_() == 0) {
    KOV_ERR("Image::Append(): one or both images are empty");
    return -1;
  }
  const std::size_t pixels = GetPixelCount();
  const std::size_t channels = nChannelCount_;
  // The buffer holds channels + 1 values per pixel; ownership moves into ImageData_ only after all
  // copying, so the old data stays readable until then.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[pixels * (channels + 1) * sizeof(T)]);
  T* to = reinterpret_cast<T*>(buffer.get());
  const T* from = GetImageData();
  const T* extra = other.GetImageData();
  if (InterleavedDataOrder_) {
    for (std::size_t i = 0; i < pixels; ++i) {
      to = std::copy(from + i * channels, from + (i + 1) * channels, to);
      *to++ = extra[i];
    }
  } else {
    to = std::copy(from, from + pixels * channels, to);
    std::copy(extra, extra + pixels, to);
  }
  ImageData_ = std::move(buffer);
  BufferSize_ = pixels * (channels + 1) * sizeof(T);
  ++nChannelCount_;
  // The row step in bytes after the channel count grows: an interleaved float image of width 10
  // that now has 3 channels gives 4 * 10 * 3 = 120.
  WidthStep_ =
      static_cast<int>(InterleavedDataOrder_ ? Depth_ * Width_ * nChannelCount_ : Depth_ * Width_);
  // The row pointers are rebuilt against the new buffer, since the assignment above freed the old
  // one.
  UpdateRowPointers_();
  return 0;
}

template class Image<unsigned char>;
template class Image<char>;
template class Image<int>;
template class Image<float>;

}  // namespace TARV
