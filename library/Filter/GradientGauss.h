#pragma once
// GradientGauss: first derivatives of a float image along x (columns) and y (rows).
//
// The separable kernel is a normalised derivative of a Gaussian across the derivative
// direction (D) and a normalised Gaussian along the other (G), both of half width
// hw = floor(sqrt(-2 sigma^2 ln ratio)). D is scaled so that a ramp rising by one per pixel
// gives exactly 1, G so that its taps sum to 1. With the defaults (sigma 1, ratio 0.01):
//   D = (0.013354 0.108455 0.243030 0 -0.243030 -0.108455 -0.013354)
//   G = (0.004433 0.054006 0.242036 0.399050 0.242036 0.054006 0.004433)
// Since tap k weighs the pixel at offset hw - k, gx = +1 on an image growing by one per column
// to the right and gy = +1 on one growing by one per row downwards.
//
// The embedded convolution filters in float and decides the output ROIs; gy reuses its kernel
// transposed. The kernel is rebuilt only when sigma or ratio changed.

#include "Filter/Convolution.h"
#include "Filter/FilterNTo2N.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
class GradientGauss : public FilterNTo2N<InputStorageType, OutputStorageType> {
 public:
  using Source = Image<InputStorageType>;
  using Destination = Image<OutputStorageType>;
  using FilterNTo2N<InputStorageType, OutputStorageType>::Filter;

  GradientGauss() = default;
  GradientGauss(const GradientGauss&) = default;
  ~GradientGauss() override = default;

  /// A two-channel dst: channel 0 gx, channel 1 gy.
  int Filter(const Source& src, Destination& dst) override;
  /// gx and gy of src; 0, or -1 / the convolution's negative result.
  int Filter(const Source& src, Destination& gx, Destination& gy) override;
  /// gx, gy and their vector length by the filter's length type.
  virtual int Filter(const Source& src, Destination& gx, Destination& gy, Destination& length);
  GradientGauss* Clone() const override { return new GradientGauss(*this); }

  double Sigma_ = 1.0;
  double Ratio_ = 0.01;

 protected:
  /// The embedded convolution's borders.
  void GetBordersValid_(int& x, int& y) override { Convolution_.GetBorders(x, y); }

  double KernelSigma_ = -1.7976931348623157e308;
  double KernelRatio_ = 0.0;
  Convolution<InputStorageType, OutputStorageType> Convolution_;

 private:
  void UpdateKernel_();
};

extern template class GradientGauss<float, float>;

}  // namespace TARV
