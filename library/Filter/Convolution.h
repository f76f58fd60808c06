#pragma once
// Convolution: the linear filter of the family, over a FilterKernel held as a 2-D kernel or as
// a separable pair, in integer (FilterInt) or floating-point (FilterFloat) arithmetic.
//
// Geometry. Tap k of a kernel of n taps weighs the pixel at offset hw - k, hw = (n - 1) >> 1
// (an even kernel has its centre at the lower of its two middle taps):
//   horizontal  t(x, y)   = sum_k h[k] src(x + hw_h - k, y)
//   vertical    out(x, y) = sum_k v[k] t(x, y + hw_v - k)
//   2-D         out(x, y) = sum_r sum_c K[r][c] src(x + hw_c - c, y + hw_r - r)
// Taps outside the image are left out and the rest are not re-weighted (zero padding), so a
// normalised kernel darkens the border. Every channel is filtered on its own.
//
// Arithmetic, which the results follow bit for bit:
//   FilterFloat  every product formed in double and added to a single-precision sum; stored
//                as float, or truncated toward zero into unsigned char (low eight bits kept).
//   FilterInt    32-bit integer sums of 16-bit taps times pixels (float pixels truncated
//                toward zero first; in the 2-D pass the double product is truncated), each
//                pass shifted right (arithmetically) by its shift; unsigned char keeps the
//                low eight bits. A negative shift (float kernels) shifts left.
// Separable kernels run two passes through a work image kept by the filter, so repeated calls
// at one image size allocate nothing.
//
// Output ROI: TBH_same copies the source's; TBH_valid shrinks every side by (L - 1) >> 1, L the
// horizontal length (2-D: the number of columns), storing crossing corners as computed.
// TBH_full is refused with -1 after the destination was fitted.

#include "Filter/FilterBase.h"
#include "Filter/FilterKernel.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
class Convolution : public FilterNToN<InputStorageType, OutputStorageType> {
 public:
  Convolution() = default;
  /// Copies the border handling and the kernel; the work images start empty.
  Convolution(const Convolution& other);
  ~Convolution() override = default;

  /// This class's FilterFloat when either storage type is floating point, otherwise its
  /// FilterInt (not the overrides, which may come back here).
  int Filter(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) override;
  int FilterInt(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) override;
  int FilterFloat(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) override;
  Convolution* Clone() const override { return new Convolution(*this); }

  FilterKernel Kernel_;

 protected:
  /// Kernel lengths in taps (2-D: columns and rows).
  void GetBordersValid_(int& x, int& y) override;

  /// Sets dst's ROI from src's by the border handling, with half width h.
  void SetOutputROI_(const ImageBase& src, ImageBase& dst, int h) const;

  Image<float> FloatWork_;
  Image<int> IntWork_;

 private:
  template <class Arithmetic, class Work>
  int Run_(const Image<InputStorageType>& src, Image<OutputStorageType>& dst, Image<Work>& work);
};

extern template class Convolution<unsigned char, unsigned char>;
extern template class Convolution<float, float>;

}  // namespace TARV
