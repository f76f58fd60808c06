/*
 * Implements the unsigned char mean filter and chooses one of three paths in Filter. Size 1 makes
 * a plain copy. A one-channel grey image with size 2 gets a direct 2 x 2 block average. Every
 * other case builds a separable box kernel in ComputeKernel_ and runs the inherited
 * Convolution::Filter. The kernel is rebuilt on each generic call, so a changed Size_ takes effect
 * on the next Filter.
 */
#include "Filter/Mean.h"

#include <cstdint>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvertVector.h"

namespace TARV {

namespace {

// out[x] = mean of the 2 x 2 block at x of two rows, truncated: the sum of four bytes times
// 0.25 is exact in double, so truncating it is a shift of the 16-bit sum.
template <class In, class Out>
struct BlockMean2x2 {
  static KOV_CONVERT_INLINE void Run(const In* __restrict top, const In* __restrict bottom,
                                     Out* __restrict out, std::size_t x0, std::size_t x1) {
    // Both rows must hold x1 + 1 readable values. For bytes the four-value sum is at most 1020,
    // which fits the 16-bit cast. Example: 0 + 1 + 4 + 5 = 10, and 10 >> 2 gives 2.
    for (std::size_t x = x0; x < x1; ++x)
      out[x] = static_cast<Out>(
          static_cast<std::uint16_t>(top[x] + top[x + 1] + bottom[x] + bottom[x + 1]) >> 2);
  }
};

}  // namespace

template <class In, class Out>
int Mean<In, Out>::Filter(const Image<In>& src, Image<Out>& dst) {
  if (Size_ == 1) {
    dst = src;
    return 0;
  }
  if (Size_ == 2 && src.GetChannelCount() == 1 && src.GetColorModel() == ImageBase::CM_Grey)
    return Filter2x2Grey_(src, dst);
  // The kernel is rebuilt from Size_ before each convolution, so it always matches the current
  // size.
  ComputeKernel_();
  return Convolution<In, Out>::Filter(src, dst);
}

template <class In, class Out>
int Mean<In, Out>::FilterInt(const Image<In>& src, Image<Out>& dst) {
  KOV_ERR("Unimplemented interface, calling generic Filter");
  return this->Filter(src, dst);
}

template <class In, class Out>
int Mean<In, Out>::FilterFloat(const Image<In>& src, Image<Out>& dst) {
  KOV_ERR("Unimplemented interface, calling generic Filter");
  return this->Filter(src, dst);
}

template <class In, class Out>
void Mean<In, Out>::ComputeKernel_() {
  const float w = static_cast<float>(1.0 / static_cast<double>(static_cast<float>(Size_)));
  FilterKernel& k = this->Kernel_;
  k.SetSeparable(Vector<float>(Size_, w), Vector<float>(Size_, w), true);
  const int shift = k.ComputeIntShift(8, 31);
  k.CreateIntKernels(shift, shift, shift);
}

template <class In, class Out>
int Mean<In, Out>::Filter2x2Grey_(const Image<In>& src, Image<Out>& dst) {
  const unsigned width = src.GetWidth();
  this->FitDestination_(dst, width, src.GetHeight(), 1, true);
  unsigned ulx, uly, lrx, lry;
  src.GetROICorners(ulx, uly, lrx, lry);
  dst.SetROICorners(ulx, uly, lrx - 1, lry - 1);
  // A ROI narrower than two columns holds no 2 x 2 block, so nothing is written. The destination
  // ROI has already been set by this point.
  if (lrx < ulx + 2) return 0;
  const In* s = src.GetImageData();
  Out* d = dst.GetImageData();
  // The condition y + 2 <= lry keeps each block's bottom row inside the ROI. Rows are addressed as
  // y * width, which assumes one value per pixel and no row padding.
  for (unsigned y = uly; y + 2 <= lry; ++y) {
    const In* top = s + static_cast<std::size_t>(y) * width;
    ImageConvertDetail::RunVectorised<BlockMean2x2<In, Out>>(
        top, top + width, d + static_cast<std::size_t>(y) * width, ulx, lrx - 1);
  }
  return 0;
}

template class Mean<unsigned char, unsigned char>;

}  // namespace TARV
