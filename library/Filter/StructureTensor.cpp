/*
 * Computes, for a pair of gradient images, the per-pixel products gx², gx·gy and gy², and their
 * sums over a square window, into three one-channel outputs. ComputeFromImage runs the owned
 * gradient filter into Gx_ and Gy_ and passes them to ComputeFromGradients. That method multiplies
 * inside the intersection of the two gradient ROIs into Products_, then calls WindowSums_ once per
 * product. WindowSums_ picks a summation scheme by HalfWindowSize_, uses RowSums_ as scratch, and
 * has ZeroOutside_ clear every output pixel it does not write. Work images persist across calls
 * and are reallocated only when the gradient size changes.
 */
#include "Filter/StructureTensor.h"

#include <algorithm>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvertVector.h"

namespace TARV {

namespace {

// Pixel-wise products of one row; a product of two floats rounds to the same float from double
// as from float.
template <class T>
struct Products {
  // The __restrict qualifiers promise that the five rows do not overlap, so the inputs and outputs
  // must be distinct buffers.
  static KOV_CONVERT_INLINE void Run(const T* __restrict a, const T* __restrict b, T* __restrict xx,
                                     T* __restrict xy, T* __restrict yy, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      xx[i] = a[i] * a[i];
      xy[i] = a[i] * b[i];
      yy[i] = b[i] * b[i];
    }
  }
};

// One row of vertical running sums: the row entering below is added, the one leaving above
// subtracted.
template <class T>
struct RunningSums {
  // sums carries one running total per column from one call to the next, one call per output row;
  // out gets a copy because the totals change again in the next call.
  static KOV_CONVERT_INLINE void Run(const T* __restrict entering, const T* __restrict leaving,
                                     T* __restrict sums, T* __restrict out, int n) {
    for (int i = 0; i < n; ++i) {
      sums[i] = sums[i] + entering[i] - leaving[i];
      out[i] = sums[i];
    }
  }
};

}  // namespace

template <class In, class Out>
StructureTensor<In, Out>::StructureTensor() : GradientFilter_(new GradientGauss<In, Out>()) {}

// Cloning gives the copy its own gradient filter, so the unique_ptr is never shared; the work
// images and BufferWidth_/BufferHeight_ start at their defaults, so the copy allocates on first
// use.
template <class In, class Out>
StructureTensor<In, Out>::StructureTensor(const StructureTensor& other)
    : FilterNTo3N<In, Out>(other),
      GradientFilter_(other.GradientFilter_->Clone()),
      HalfWindowSize_(other.HalfWindowSize_) {}

template <class In, class Out>
StructureTensor<In, Out>::~StructureTensor() = default;

template <class In, class Out>
int StructureTensor<In, Out>::Filter(const Source&, Destination&) {
  KOV_ERR("unfinished");
  KOV_ABORT;
}
template <class In, class Out>
int StructureTensor<In, Out>::Filter(const Source&, Destination&, Destination&, Destination&) {
  KOV_ERR("unfinished");
  KOV_ABORT;
}
template <class In, class Out>
int StructureTensor<In, Out>::FilterInt(const Source&, Destination&, Destination&, Destination&) {
  KOV_ERR("unfinished");
  KOV_ABORT;
}
template <class In, class Out>
int StructureTensor<In, Out>::FilterInt(const Source&, Destination&) {
  KOV_ERR("unfinished");
  KOV_ABORT;
}
template <class In, class Out>
int StructureTensor<In, Out>::FilterFloat(const Source&, Destination&, Destination&, Destination&) {
  KOV_ERR("unfinished");
  KOV_ABORT;
}
template <class In, class Out>
int StructureTensor<In, Out>::FilterFloat(const Source&, Destination&) {
  KOV_ERR("unfinished");
  KOV_ABORT;
}

// Each sum reaches h pixels beyond the gradient's valid area, so the border grows by h; e.g. a
// gradient border of 7 with h = 3 gives 10.
template <class In, class Out>
void StructureTensor<In, Out>::GetBordersValid_(int& x, int& y) {
  GradientFilter_->GetBorders(x, y);
  x += HalfWindowSize_;
  y += HalfWindowSize_;
}

template <class In, class Out>
int StructureTensor<In, Out>::ComputeFromImage(const Source& src, Destination& gxx,
                                               Destination& gxy, Destination& gyy) {
  // The sums are computed even when the gradient filter fails, from whatever Gx_ and Gy_ then
  // hold; only the return value reports the failure.
  const int gradient = GradientFilter_->Filter(src, Gx_, Gy_);
  ComputeFromGradients(Gx_, Gy_, gxx, gxy, gyy);
  return gradient != 0 ? -1 : 0;
}

template <class In, class Out>
int StructureTensor<In, Out>::ComputeFromGradients(const Destination& gx, const Destination& gy,
                                                   Destination& gxx, Destination& gxy,
                                                   Destination& gyy) {
  const unsigned width = gx.GetWidth(), height = gx.GetHeight();
  Destination* outputs[3] = {&gxx, &gxy, &gyy};
  // An output is reallocated, as one channel, only when its size or channel count differs from gx;
  // a matching output keeps its buffer, and ZeroOutside_ later clears its stale pixels.
  for (Destination* out : outputs)
    if (out->GetWidth() != width || out->GetHeight() != height ||
        out->GetChannelCount() != gx.GetChannelCount()) {
      out->Release();
      out->Init(width, height, 1);
    }
  if (BufferWidth_ != width || BufferHeight_ != height) {
    for (int i = 0; i < 3; ++i) {
      Products_[i].Release();
      Products_[i].Init(width, height, 1);
      RowSums_[i].Release();
      RowSums_[i].Init(width, height, 1);
    }
    BufferWidth_ = width;
    BufferHeight_ = height;
  }
  unsigned ax, ay, bx, by, cx, cy, dx, dy;
  gx.GetROICorners(ax, ay, bx, by);
  gy.GetROICorners(cx, cy, dx, dy);
  // This is the intersection of the two ROIs; e.g. (2,3)-(38,30) and (0,0)-(40,29) give
  // (2,3)-(38,29). An empty intersection skips the products and leads to an empty output ROI.
  const unsigned region[4] = {std::max(ax, cx), std::max(ay, cy), std::min(bx, dx),
                              std::min(by, dy)};
  const Out* const* a = gx.GetImageDataArray();
  const Out* const* b = gy.GetImageDataArray();
  Out* const* xx = Products_[0].GetImageDataArray();
  Out* const* xy = Products_[1].GetImageDataArray();
  Out* const* yy = Products_[2].GetImageDataArray();
  if (region[0] < region[2])
    for (unsigned y = region[1]; y < region[3]; ++y) {
      const unsigned x = region[0];
      ImageConvertDetail::RunVectorised<Products<Out>>(a[y] + x, b[y] + x, xx[y] + x, xy[y] + x,
                                                       yy[y] + x, region[2] - x);
    }
  for (int i = 0; i < 3; ++i) {
    Products_[i].SetROICorners(region[0], region[1], region[2], region[3]);
    WindowSums_(Products_[i], RowSums_[i], *outputs[i], region);
  }
  return 0;
}

// An output's buffer is reused between calls and images, so the pixels outside the sums would
// otherwise keep whatever an earlier image, or the allocator, left there.
template <class In, class Out>
void StructureTensor<In, Out>::ZeroOutside_(Destination& out, int x0, int y0, int x1, int y1) {
  const int width = static_cast<int>(out.GetWidth()), height = static_cast<int>(out.GetHeight());
  Out* const* o = out.GetImageDataArray();
  // An empty rectangle collapses to zero size, so every row is cleared in full.
  if (x0 >= x1 || y0 >= y1) x0 = x1 = y0 = y1 = 0;
  for (int y = 0; y < height; ++y) {
    if (y < y0 || y >= y1) {
      std::fill(o[y], o[y] + width, Out(0));
      continue;
    }
    std::fill(o[y], o[y] + x0, Out(0));
    std::fill(o[y] + x1, o[y] + width, Out(0));
  }
}

template <class In, class Out>
void StructureTensor<In, Out>::WindowSums_(const Destination& product, Destination& rowSums,
                                           Destination& out, const unsigned* region) const {
  const int h = HalfWindowSize_;
  const int left = static_cast<int>(region[0]), top = static_cast<int>(region[1]);
  const int right = static_cast<int>(region[2]), bottom = static_cast<int>(region[3]);
  // Each sum needs h product pixels on every side, so the output rectangle is the region shrunk by
  // h; e.g. (2,3)-(38,29) with h = 1 gives (3,4)-(37,28).
  const int x0 = left + h, y0 = top + h, x1 = right - h, y1 = bottom - h;
  out.SetROICorners(static_cast<unsigned>(x0), static_cast<unsigned>(y0), static_cast<unsigned>(x1),
                    static_cast<unsigned>(y1));
  Out* const* o = out.GetImageDataArray();
  ZeroOutside_(out, x0, y0, x1, y1);
  if (x0 >= x1 || y0 >= y1) return;
  const Out* const* p = product.GetImageDataArray();
  Out* const* r = rowSums.GetImageDataArray();
  const int n = 2 * h + 1;
  // The 5x5 path sums horizontally over every row from top to bottom, then vertically; output row
  // y reads row sums y-2..y+2, so the row sums must cover the full region height.
  if (h == 2) {
    for (int y = top; y < bottom; ++y)
      for (int x = x0; x < x1; ++x) {
        Out s = 0;
        for (int i = -h; i <= h; ++i) s += p[y][x + i];
        r[y][x] = s;
      }
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Out s = 0;
        for (int j = -h; j <= h; ++j) s += r[y + j][x];
        o[y][x] = s;
      }
    return;
  }
  if (h == 3) {
    // Each row's running sum is one long chain of dependent additions; eight rows side by side
    // keep the adder busy.
    constexpr int kRows = 8;
    int y = top;
    for (; y + kRows <= bottom; y += kRows) {
      Out s[kRows];
      for (int k = 0; k < kRows; ++k) {
        s[k] = 0;
        // The first sum of a row covers columns left..left+2h, the window centred on x0 = left +
        // h; each later step adds column x+h and drops column x-h-1.
        for (int i = 0; i < n; ++i) s[k] += p[y + k][left + i];
        r[y + k][x0] = s[k];
      }
      for (int x = x0 + 1; x < x1; ++x)
        for (int k = 0; k < kRows; ++k) {
          s[k] = s[k] + p[y + k][x + h] - p[y + k][x - h - 1];
          r[y + k][x] = s[k];
        }
    }
    for (; y < bottom; ++y) {
      Out s = 0;
      for (int i = 0; i < n; ++i) s += p[y][left + i];
      r[y][x0] = s;
      for (int x = x0 + 1; x < x1; ++x) {
        s = s + p[y][x + h] - p[y][x - h - 1];
        r[y][x] = s;
      }
    }
    // Vertical running sums, one per column, over one or two stretches of rows.
    const bool split = static_cast<std::size_t>(product.GetWidth()) * product.GetHeight() > 153600;
    const int middle = y0 + (y1 - y0) / 2;
    std::vector<Out> sums(static_cast<std::size_t>(x1 - x0));
    std::vector<std::pair<int, int>> stretches;
    if (split)
      stretches = {{y0, middle}, {middle, y1}};
    else
      stretches = {{y0, y1}};
    for (const auto& stretch : stretches) {
      const int first = stretch.first, end = stretch.second;
      if (first >= end) continue;
      std::fill(sums.begin(), sums.end(), Out(0));
      // Each stretch starts from a full sum of the 2h+1 rows around its first row, so no drift
      // carries over from the other stretch.
      for (int j = -h; j <= h; ++j)
        for (int x = x0; x < x1; ++x) sums[x - x0] += r[first + j][x];
      for (int x = x0; x < x1; ++x) o[first][x] = sums[x - x0];
      // Row y adds the row sums h rows below and subtracts the row h+1 above, which keeps each
      // column's window at rows y-h..y+h.
      for (int y = first + 1; y < end; ++y)
        ImageConvertDetail::RunVectorised<RunningSums<Out>>(r[y + h] + x0, r[y - h - 1] + x0,
                                                            sums.data(), o[y] + x0, x1 - x0);
    }
    return;
  }
  // 3x3 and every other window: the values added in row-major order.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Out s = 0;
      for (int j = -h; j <= h; ++j)
        for (int i = -h; i <= h; ++i) s += p[y + j][x + i];
      o[y][x] = s;
    }
}

template class StructureTensor<float, float>;

}  // namespace TARV
