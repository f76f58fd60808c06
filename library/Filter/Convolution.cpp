/*
 * Runs a FilterKernel over an image, using floating-point arithmetic when either storage type is
 * floating point and integer arithmetic otherwise, and within each either a separable two-pass
 * path or a single 2-D pass. Run_ collects the chosen arithmetic's taps, lengths and shifts into a
 * KernelForm, cuts the image into planes and hands each plane to ConvolutionDetail::Pass through
 * RunVectorised. The separable path goes through a work image owned by the filter. After the
 * passes, SetOutputROI_ derives the destination ROI from the source ROI and the kernel's half
 * width.
 */
#include "Filter/Convolution.h"

#include <algorithm>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Filter/ConvolutionPass.h"

namespace TARV {

using ConvolutionDetail::FloatArithmetic;
using ConvolutionDetail::IntArithmetic;
using ConvolutionDetail::Pass;
using ConvolutionDetail::Shape;
using ImageConvertDetail::RunVectorised;

namespace {

// The kernel form of each path: taps, shape and shifts.
struct KernelForm {
  // Untyped pointers to the first tap, null for an empty kernel; Run_ casts them back to the
  // arithmetic's Tap type.
  const void* h;
  const void* v;
  const void* k2d;
  int lenH, lenV, rows, cols, shiftH, shiftV, shift2D;
};

KernelForm FormOf(const FilterKernel& k, IntArithmetic) {
  return {k.KernelHInt_.size() ? &k.KernelHInt_[0] : nullptr,
          k.KernelVInt_.size() ? &k.KernelVInt_[0] : nullptr,
          k.Kernel2DInt_.size() ? &k.Kernel2DInt_[0][0] : nullptr,
          k.KernelHInt_.size(),
          k.KernelVInt_.size(),
          k.Kernel2DInt_.num_rows(),
          k.Kernel2DInt_.num_cols(),
          k.ShiftH_,
          k.ShiftV_,
          k.Shift2D_};
}

// Float kernels carry no shifts, and FloatStore ignores its shift argument.
KernelForm FormOf(const FilterKernel& k, FloatArithmetic) {
  return {k.KernelH_.size() ? &k.KernelH_[0] : nullptr,
          k.KernelV_.size() ? &k.KernelV_[0] : nullptr,
          k.Kernel2D_.size() ? &k.Kernel2D_[0][0] : nullptr,
          k.KernelH_.size(),
          k.KernelV_.size(),
          k.Kernel2D_.num_rows(),
          k.Kernel2D_.num_cols(),
          0,
          0,
          0};
}

bool IsFloatingPoint(ImageBase::StorageType t) {
  return t == ImageBase::ST_float || t == ImageBase::ST_double;
}

}  // namespace

template <class In, class Out>
Convolution<In, Out>::Convolution(const Convolution& other)
    : FilterNToN<In, Out>(other), Kernel_(other.Kernel_) {}

template <class In, class Out>
int Convolution<In, Out>::Filter(const Image<In>& src, Image<Out>& dst) {
  // The calls are qualified, so this class's versions run even when a derived class overrides
  // FilterFloat or FilterInt.
  if (IsFloatingPoint(StorageTypeOf<In>::value) || IsFloatingPoint(StorageTypeOf<Out>::value))
    return Convolution::FilterFloat(src, dst);
  return Convolution::FilterInt(src, dst);
}

template <class In, class Out>
int Convolution<In, Out>::FilterInt(const Image<In>& src, Image<Out>& dst) {
  // The destination is fitted before TBH_full is refused, so it takes the source's shape even when
  // -1 is returned.
  this->FitDestination_(dst, src.GetWidth(), src.GetHeight(), src.GetChannelCount(),
                        src.IsInterleaved());
  if (this->BorderHandling_ == TBH_full) {
    KOV_ERR("BorderHandling TBH_full not implemented");
    return -1;
  }
  return Run_<IntArithmetic>(src, dst, IntWork_);
}

template <class In, class Out>
int Convolution<In, Out>::FilterFloat(const Image<In>& src, Image<Out>& dst) {
  this->FitDestination_(dst, src.GetWidth(), src.GetHeight(), src.GetChannelCount(),
                        src.IsInterleaved());
  if (this->BorderHandling_ == TBH_full) {
    KOV_ERR("BorderHandling TBH_full not implemented");
    return -1;
  }
  return Run_<FloatArithmetic>(src, dst, FloatWork_);
}

template <class In, class Out>
template <class Arithmetic, class Work>
int Convolution<In, Out>::Run_(const Image<In>& src, Image<Out>& dst, Image<Work>& work) {
  using Sum = typename Arithmetic::Sum;
  using Tap = typename Arithmetic::Tap;
  using Add = typename Arithmetic::AddValue;
  using Store = typename Arithmetic::Store;
  const KernelForm form = FormOf(Kernel_, Arithmetic());
  const unsigned width = src.GetWidth(), height = src.GetHeight();
  const unsigned channels = src.GetChannelCount();
  const bool interleaved = src.IsInterleaved();
  // Interleaved: one plane whose taps step over whole pixels; planar: one plane per channel.
  const int planes = interleaved ? 1 : static_cast<int>(channels);
  // For example, a 23-pixel-wide image with 3 channels is one plane of n = 69 values with stride 3
  // when interleaved, or three planes of n = 23 with stride 1 when planar.
  const int n = static_cast<int>(interleaved ? width * channels : width);
  const int stride = interleaved ? static_cast<int>(channels) : 1;
  const std::size_t planeSize = static_cast<std::size_t>(n) * height;
  const int rows = static_cast<int>(height);
  // One row of scratch, shared by every pass that sums tap after tap.
  std::vector<Sum> sums(static_cast<std::size_t>(n));
  const In* in = src.GetImageData();
  Out* out = dst.GetImageData();
  int roiLength = form.cols;
  // An empty image skips both passes but still gets its ROI set.
  if (Kernel_.Separable_ && planeSize > 0) {
    this->FitDestination_(work, width, height, channels, interleaved);
    Work* t = work.GetImageData();
    const Tap* h = static_cast<const Tap*>(form.h);
    const Tap* v = static_cast<const Tap*>(form.v);
    // The plane in strips of rows: the vertical pass reads each strip of the work image while
    // the horizontal pass has just left it in the cache.
    constexpr int kStrip = 32;
    // How far below an output row the vertical pass reads: 2 for a 5-tap kernel.
    const int reach = (form.lenV - 1) >> 1;
    for (int p = 0; p < planes; ++p) {
      const std::size_t offset = p * planeSize;
      int done = 0;
      for (int y = 0; y < rows; y += kStrip) {
        const int end = std::min(rows, y + kStrip);
        RunVectorised<Pass<Shape::Row, Add, Store, Tap, In, Work, Sum>>(
            in + offset, t + offset, rows, y, end, n, stride, h, 1, form.lenH, form.shiftH,
            sums.data());
        // Output row r reads work rows up to r + reach.
        const int ready = end == rows ? rows : std::max(done, end - reach);
        RunVectorised<Pass<Shape::Column, Add, Store, Tap, Work, Out, Sum>>(
            t + offset, out + offset, rows, done, ready, n, stride, v, form.lenV, 1, form.shiftV,
            sums.data());
        done = ready;
      }
    }
  } else if (planeSize > 0) {
    const Tap* k = static_cast<const Tap*>(form.k2d);
    for (int p = 0; p < planes; ++p)
      RunVectorised<Pass<Shape::Full, typename Arithmetic::AddProduct, Store, Tap, In, Out, Sum>>(
          in + p * planeSize, out + p * planeSize, rows, 0, rows, n, stride, k, form.rows,
          form.cols, form.shift2D, sums.data());
  }
  // The half width comes from the horizontal length for separable kernels and from the column
  // count otherwise, both read from the chosen arithmetic's kernel.
  if (Kernel_.Separable_) roiLength = form.lenH;
  SetOutputROI_(src, dst, (roiLength - 1) >> 1);
  return 0;
}

template <class In, class Out>
void Convolution<In, Out>::SetOutputROI_(const ImageBase& src, ImageBase& dst, int h) const {
  unsigned ulx, uly, lrx, lry;
  src.GetROICorners(ulx, uly, lrx, lry);
  // Under TBH_valid each side moves inwards by h: source (0, 0, 20, 10) with a 5-tap kernel (h =
  // 2) becomes (2, 2, 18, 8). Any other handling copies the source ROI unchanged.
  if (this->BorderHandling_ == TBH_valid) {
    const unsigned u = static_cast<unsigned>(h);
    ulx += u;
    uly += u;
    lrx -= u;
    lry -= u;
  }
  dst.SetROICorners(ulx, uly, lrx, lry);
}

template <class In, class Out>
void Convolution<In, Out>::GetBordersValid_(int& x, int& y) {
  // Reads the sizes of the float kernels, not those of the integer ones.
  if (Kernel_.Separable_) {
    x = Kernel_.KernelH_.size();
    y = Kernel_.KernelV_.size();
  } else {
    x = Kernel_.Kernel2D_.num_cols();
    y = Kernel_.Kernel2D_.num_rows();
  }
}

// Only these two type pairs are instantiated, and the header declares them extern.
template class Convolution<unsigned char, unsigned char>;
template class Convolution<float, float>;

}  // namespace TARV
