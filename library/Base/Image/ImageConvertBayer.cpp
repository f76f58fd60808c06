// Bilinear demosaicing of Bayer mosaics and unpacking of the three-mosaic camera format.
//
// Every pixel keeps its own colour; a missing colour is the mean of the nearest sites of that
// colour. Seen from a row, the sites alternate between the row's own colour (red in a red row,
// blue in a blue row) and green:
//
//   at a coloured site: own colour = value, green = mean of the 4 edge neighbours,
//                       the other colour = mean of the 4 diagonal neighbours;
//   at a green site:    own colour = mean of left and right, green = value,
//                       the other colour = mean of up and down.
//
// The interior (all neighbours present) runs as one branch-free loop per row that the compiler
// vectorises: the four means are computed for every pixel and a per-column site mask selects
// among them. The first and last row and column go through a slower routine that averages only
// the neighbours inside the image.

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertRules.h"
#include "Base/Image/ImageConvertVector.h"

namespace TARV {

using namespace ImageConvertDetail;

namespace {

/// Column and row parity of the red sites; blue sites differ from red in both.
struct BayerLayout {
  unsigned redX;
  unsigned redY;
};

inline BayerLayout LayoutOf(ImageBase::ColorModel model) {
  switch (model) {
    case ImageBase::CM_Bayer_GBRG:
      return {0, 1};
    case ImageBase::CM_Bayer_GRBG:
      return {1, 0};
    case ImageBase::CM_Bayer_BGGR:
      return {1, 1};
    default:
      return {0, 0};
  }
}

template <class T>
struct RgbSink {
  static constexpr unsigned kChannels = 3;
  static KOV_CONVERT_INLINE void Put(T* out, std::size_t x, T r, T g, T b) {
    out[3 * x] = r;
    out[3 * x + 1] = g;
    out[3 * x + 2] = b;
  }
};

template <class T>
struct GreySink {
  static constexpr unsigned kChannels = 1;
  static KOV_CONVERT_INLINE void Put(T* out, std::size_t x, T r, T g, T b) {
    out[x] = ValueRules<T>::Round(GreenFirstSum(r, g, b));
  }
};

/// Rows 1 .. h-2, columns 1 .. w-2. `ownSite` is a pattern 1, 0, 1, 0, ... of w + 1 bytes;
/// offset by the parity of a row's coloured sites it marks them.
template <class T, class Sink>
struct BayerInterior {
  static KOV_CONVERT_INLINE void Run(const T* mosaic, unsigned w, unsigned h, BayerLayout layout,
                                     const unsigned char* pattern, T* out) {
    for (unsigned y = 1; y + 1 < h; ++y) {
      const T* row = mosaic + static_cast<std::size_t>(y) * w;
      T* outRow = out + static_cast<std::size_t>(y) * w * Sink::kChannels;
      if ((y & 1) == layout.redY)
        Row<true>(row - w, row, row + w, pattern + layout.redX, w, outRow);
      else
        Row<false>(row - w, row, row + w, pattern + (1 - layout.redX), w, outRow);
    }
  }

  template <bool RedRow>
  static KOV_CONVERT_INLINE void Row(const T* __restrict up, const T* __restrict mid,
                                     const T* __restrict down,
                                     const unsigned char* __restrict ownSite, unsigned w,
                                     T* __restrict out) {
    using R = ValueRules<T>;
    using S = typename R::Sum;
    for (unsigned x = 1; x + 1 < w; ++x) {
      const S left = mid[x - 1], right = mid[x + 1], above = up[x], below = down[x];
      const T own = mid[x];
      const T horizontal = R::template Mean<2>(left + right);
      const T vertical = R::template Mean<2>(above + below);
      const T cross = R::template Mean<4>(left + right + above + below);
      const T diagonal = R::template Mean<4>(S(up[x - 1]) + up[x + 1] + down[x - 1] + down[x + 1]);
      const bool coloured = ownSite[x];
      const T rowColour = coloured ? own : horizontal;
      const T green = coloured ? cross : own;
      const T otherColour = coloured ? diagonal : vertical;
      if (RedRow)
        Sink::Put(out, x, rowColour, green, otherColour);
      else
        Sink::Put(out, x, otherColour, green, rowColour);
    }
  }
};

/// One pixel anywhere in the mosaic, averaging only the neighbours inside it. A mosaic of a
/// single row or column has no neighbour of some colour; that colour is then 0.
template <class T, class Sink>
void BayerBorderPixel(const T* mosaic, unsigned w, unsigned h, BayerLayout layout, unsigned x,
                      unsigned y, T* out) {
  using S = typename ValueRules<T>::Sum;
  auto mean = [&](std::initializer_list<std::pair<int, int>> offsets) {
    S sum = 0;
    int count = 0;
    for (const auto& o : offsets) {
      const long nx = static_cast<long>(x) + o.first, ny = static_cast<long>(y) + o.second;
      if (nx < 0 || ny < 0 || nx >= static_cast<long>(w) || ny >= static_cast<long>(h)) continue;
      sum += mosaic[static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx)];
      ++count;
    }
    return count == 0 ? T() : MeanOf<T>(sum, count);
  };
  const bool redRow = (y & 1) == layout.redY;
  const bool coloured = (x & 1) == (redRow ? layout.redX : 1 - layout.redX);
  const T own = mosaic[static_cast<std::size_t>(y) * w + x];
  T rowColour, green, otherColour;
  if (coloured) {
    rowColour = own;
    green = mean({{-1, 0}, {1, 0}, {0, -1}, {0, 1}});
    otherColour = mean({{-1, -1}, {1, -1}, {-1, 1}, {1, 1}});
  } else {
    rowColour = mean({{-1, 0}, {1, 0}});
    green = own;
    otherColour = mean({{0, -1}, {0, 1}});
  }
  T* outRow = out + static_cast<std::size_t>(y) * w * Sink::kChannels;
  if (redRow)
    Sink::Put(outRow, x, rowColour, green, otherColour);
  else
    Sink::Put(outRow, x, otherColour, green, rowColour);
}

template <class T, class Sink>
void Demosaic(const T* mosaic, unsigned w, unsigned h, ImageBase::ColorModel model, T* out) {
  if (w == 0 || h == 0) return;
  const BayerLayout layout = LayoutOf(model);
  std::vector<unsigned char> pattern(static_cast<std::size_t>(w) + 1);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = (i & 1) == 0;
  RunVectorised<BayerInterior<T, Sink>>(mosaic, w, h, layout, pattern.data(), out);

  for (unsigned x = 0; x < w; ++x) {
    BayerBorderPixel<T, Sink>(mosaic, w, h, layout, x, 0, out);
    if (h > 1) BayerBorderPixel<T, Sink>(mosaic, w, h, layout, x, h - 1, out);
  }
  for (unsigned y = 1; y + 1 < h; ++y) {
    BayerBorderPixel<T, Sink>(mosaic, w, h, layout, 0, y, out);
    if (w > 1) BayerBorderPixel<T, Sink>(mosaic, w, h, layout, w - 1, y, out);
  }
}

}  // namespace

template <class T>
int ImageConvert::BayerToRGB_(const Image<T>& mosaic, Image<T>& destination) {
  Demosaic<T, RgbSink<T>>(mosaic.GetImageData(), mosaic.GetWidth(), mosaic.GetHeight(),
                          mosaic.GetColorModel(), destination.GetImageData());
  return 0;
}

template <class T>
int ImageConvert::BayerToGrey_(const Image<T>& mosaic, Image<T>& destination) {
  Demosaic<T, GreySink<T>>(mosaic.GetImageData(), mosaic.GetWidth(), mosaic.GetHeight(),
                           mosaic.GetColorModel(), destination.GetImageData());
  return 0;
}

int ImageConvert::DeinterleaveHorizontal(const ImageBase& source, ImageBase& destination) {
  if (source.ColorModel_ != ImageBase::CM_PGR_XB3_F7M3_GBRG) return -1;
  if (source.nChannelCount_ != 3) return -2;
  if (ImageBase::GetSizeByte(source.StorageType_) != 1) {
    KOV_ERR("storagetypes size must be 1 for now due to simple pointer arithmetics.\n"
            << "Other pointer sizes need to be implemented.");
    return -3;
  }
  if (destination.StorageType_ != source.StorageType_) {
    KOV_ERR("storagetypes must match");
    return -4;
  }
  if (!HoldsModelValues_(source)) return -1;

  const unsigned w = source.Width_, h = source.Height_;
  const std::size_t plane = static_cast<std::size_t>(w) * h;
  // Built apart when both are one image, so that the source is read before it is replaced.
  ImageBase separate;
  ImageBase& target = &source == &destination ? separate : destination;
  target.Init(3 * w, h, 1, source.StorageType_, true);
  target.ColorModel_ = ImageBase::CM_Bayer_GBRG;
  const unsigned char* s = source.ImageData_.get();
  unsigned char* d = target.ImageData_.get();
  for (unsigned y = 0; y < h; ++y) {
    unsigned char* row = d + static_cast<std::size_t>(y) * 3 * w;
    for (unsigned c = 0; c < 3; ++c) {
      for (unsigned x = 0; x < w; ++x) {
        const std::size_t pixel = static_cast<std::size_t>(y) * w + x;
        row[c * w + x] = source.InterleavedDataOrder_ ? s[3 * pixel + c] : s[c * plane + pixel];
      }
    }
  }
  if (&target == &separate) destination.StealImage(separate);
  return 0;
}

#define KOV_INSTANTIATE_BAYER(T)                                         \
  template int ImageConvert::BayerToRGB_<T>(const Image<T>&, Image<T>&); \
  template int ImageConvert::BayerToGrey_<T>(const Image<T>&, Image<T>&);
KOV_INSTANTIATE_BAYER(unsigned char)
KOV_INSTANTIATE_BAYER(char)
KOV_INSTANTIATE_BAYER(int)
KOV_INSTANTIATE_BAYER(float)
#undef KOV_INSTANTIATE_BAYER

}  // namespace TARV
