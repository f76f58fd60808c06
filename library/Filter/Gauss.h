#pragma once
// Gauss: smoothing with a sampled, normalised Gaussian of standard deviation sigma.
//
// The kernel keeps the taps i whose unnormalised value exp(-i^2 / (2 sigma^2)) is at least
// ratio, so the half width is hw = floor(sqrt(-2 sigma^2 ln ratio)); it is rebuilt only when
// sigma or ratio changed. A kernel of one tap copies the image.
//
// One-channel images under TBH_valid take the fixed-size passes instead of the convolution:
// separable passes of half width k = 1..6 (3x3 .. 13x13) without tap loops or border tests,
// in double arithmetic on a float work image (integer pair sums for bytes). A pass sets the
// ratio so that the kernel has exactly half width k. The pass is chosen from sigma in units of
// c = 1 / sqrt(-2 ln ratio), the sigma whose continuous half width is one pixel; a large sigma
// is split into n = floor(sigma^2 / (6c)^2 + 0.5) passes of sigma / sqrt(n) (variances add),
// all of them 13x13. Each pass treats the whole buffer as one signal horizontally (the first
// and last k columns of a row mix with the neighbouring row, outside the output ROI) and copies
// the first and last k values and rows; the ROI shrinks by k per pass.

#include <memory>

#include "Filter/Convolution.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
class Gauss : public Convolution<InputStorageType, OutputStorageType> {
 public:
  using Source = Image<InputStorageType>;
  using Destination = Image<OutputStorageType>;

  Gauss() = default;
  /// Copies the configuration, the kernel and clones of the pass filters, so that the copy
  /// filters exactly like this filter.
  Gauss(const Gauss& other);
  ~Gauss() override = default;

  int Filter(const Source& src, Destination& dst) override;
  int FilterInt(const Source& src, Destination& dst) override;
  int FilterFloat(const Source& src, Destination& dst) override;
  Gauss* Clone() const override { return new Gauss(*this); }

  /// Iterated fixed-size passes on a one-channel image; with resetROI the destination's ROI is
  /// the whole image before every later pass and at the end.
  virtual int IterativeFilterGrey(const Source& src, Destination& dst, bool resetROI);
  virtual int Filter3x3Grey(const Source& src, Destination& dst);
  virtual int Filter5x5Grey(const Source& src, Destination& dst);
  /// As the fixed passes, but a value whose window along the pass holds a value at or below
  /// the threshold keeps its input.
  virtual int Filter3x3GreyThreshold(const Source& src, Destination& dst, float threshold);
  virtual int Filter5x5GreyThreshold(const Source& src, Destination& dst, float threshold);
  virtual int Filter7x7Grey(const Source& src, Destination& dst);
  virtual int Filter9x9Grey(const Source& src, Destination& dst);
  virtual int Filter11x11Grey(const Source& src, Destination& dst);
  virtual int Filter13x13Grey(const Source& src, Destination& dst);

  double Sigma_ = 0.7;
  double Ratio_ = 0.01;

 protected:
  /// Builds the separable kernel and its integer form for sigma and ratio.
  void ComputeKernel_(double sigma, double ratio);

  double KernelSigma_ = -1.0;
  double KernelRatio_ = -1.0;

 private:
  void UpdateKernel_();
  template <int K, bool Protect>
  int FixedPass_(const Source& src, Destination& dst, float threshold);

  std::unique_ptr<Gauss> FirstPass_;
  std::unique_ptr<Gauss> LaterPass_;
};

extern template class Gauss<unsigned char, unsigned char>;
extern template class Gauss<float, float>;

}  // namespace TARV
