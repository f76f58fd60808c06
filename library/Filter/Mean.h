#pragma once
// Mean: every pixel becomes the mean of a size x size window (a separable box kernel).
//
// Size 2 on a one-channel grey image has its own path: dst(x, y) is the mean of the 2 x 2
// block whose upper-left pixel is (x, y), truncated, for the pixels of the
// source's ROI whose block lies inside it; the ROI loses its last row and column whatever the
// border handling. Every other case runs the integer convolution, whose kernel taps k weigh
// offset hw - k: an odd size averages the centred window, an even size the window whose
// lower-right pixel is at offset hw (the mirror of the grey path). Each of its two passes
// floors, so a constant 90 under a box of 3 gives 88 (taps 21845, shift 16).

#include "Filter/Convolution.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
class Mean : public Convolution<InputStorageType, OutputStorageType> {
 public:
  Mean() = default;
  Mean(const Mean& other) : Convolution<InputStorageType, OutputStorageType>(), Size_(other.Size_) {
    this->BorderHandling_ = other.BorderHandling_;
  }
  ~Mean() override = default;

  int Filter(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) override;
  /// Reports that the mean has no separate integer path, then runs Filter.
  int FilterInt(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) override;
  /// Reports that the mean has no separate float path, then runs Filter.
  int FilterFloat(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) override;
  Mean* Clone() const override { return new Mean(*this); }

  /// Side of the window in pixels, at least 1.
  int Size_ = 2;

 protected:
  /// size / 2 on both axes.
  void GetBordersValid_(int& x, int& y) override { x = y = Size_ / 2; }
  /// The separable box of Size_ taps and its integer form.
  void ComputeKernel_();

 private:
  int Filter2x2Grey_(const Image<InputStorageType>& src, Image<OutputStorageType>& dst);
};

extern template class Mean<unsigned char, unsigned char>;

}  // namespace TARV
