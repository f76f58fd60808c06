/*
 * Builds the derivative-of-Gaussian kernel on demand and runs the embedded convolution for gx,
 * then again with the kernel transposed for gy. The two-argument overload packs gy as a second
 * channel of dst, and the four-argument one adds the vector length.
 */
#include "Filter/GradientGauss.h"

#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"

namespace TARV {

template <class In, class Out>
void GradientGauss<In, Out>::UpdateKernel_() {
  // Skips the rebuild when neither parameter has moved; the initial KernelSigma_ of -DBL_MAX makes
  // the first call build the kernel.
  if (std::fabs(Sigma_ - KernelSigma_) < DBL_EPSILON &&
      std::fabs(Ratio_ - KernelRatio_) < DBL_EPSILON)
    return;
  // With sigma 1 and ratio 0.01, sqrt(9.21) = 3.03, so hw = 3 and there are seven taps.
  const int hw = static_cast<int>(std::floor(std::sqrt(-2.0 * Sigma_ * Sigma_ * std::log(Ratio_))));
  Vector<float> d(2 * hw + 1), g(2 * hw + 1);
  double dSum = 0.0, gSum = 0.0;
  for (int j = 0; j <= hw; ++j) {
    const float e = static_cast<float>(-static_cast<double>(j * j) / (2.0 * Sigma_ * Sigma_));
    const float m = static_cast<float>(std::exp(static_cast<double>(e)));
    g[hw - j] = g[hw + j] = m;
    d[hw - j] = static_cast<float>(j) * m;
    d[hw + j] = -static_cast<float>(j) * m;
    // Sums -offset * tap over both sides, so dividing by it makes a unit ramp answer exactly 1.
    dSum += 2.0 * j * j * m;
  }
  for (int k = 0; k < g.size(); ++k) gSum += g[k];
  const float dNorm = static_cast<float>(1.0 / dSum), gNorm = static_cast<float>(1.0 / gSum);
  for (int k = 0; k < g.size(); ++k) {
    d[k] = d[k] * dNorm;
    g[k] = g[k] * gNorm;
  }
  FilterKernel& kernel = Convolution_.Kernel_;
  kernel.SetSeparable(d, g, true);
  const int s = kernel.ComputeIntShift(32, 31);
  kernel.CreateIntKernels(s, s, s);
  KernelSigma_ = Sigma_;
  KernelRatio_ = Ratio_;
}

template <class In, class Out>
int GradientGauss<In, Out>::Filter(const Source& src, Destination& dst) {
  Destination gy;
  const int result = Filter(src, dst, gy);
  dst.AppendChannel(gy);
  return result;
}

template <class In, class Out>
int GradientGauss<In, Out>::Filter(const Source& src, Destination& gx, Destination& gy) {
  UpdateKernel_();
  for (Destination* d : {&gx, &gy})
    this->FitDestination_(*d, src.GetWidth(), src.GetHeight(), src.GetChannelCount(), true);
  if (Convolution_.Filter(src, gx) != 0) {
    KOV_ERR("Error in gradient x computation...");
    return -1;
  }
  // Transposing swaps D and G for gy; the second transpose restores the gx orientation for the
  // next call, even when gy fails.
  Convolution_.Kernel_.Transpose();
  const int result = Convolution_.Filter(src, gy);
  Convolution_.Kernel_.Transpose();
  return result;
}

template <class In, class Out>
int GradientGauss<In, Out>::Filter(const Source& src, Destination& gx, Destination& gy,
                                   Destination& length) {
  this->FitDestination_(length, src.GetWidth(), src.GetHeight(), src.GetChannelCount(), true);
  const int gradient = Filter(src, gx, gy);
  // Runs even when the gradient failed; either failure gives -1.
  const int vecLen = this->VecLen(gx, gy, length);
  return gradient != 0 || vecLen != 0 ? -1 : 0;
}

template class GradientGauss<float, float>;

}  // namespace TARV
