#include "Tools/calibration/NormalEquations.h"

#include <cmath>

using namespace TARV;

namespace KOV {

PixelNormalEquations::PixelNormalEquations(const Image<float>& measured,
                                           const Image<float>& rendered,
                                           const Image<unsigned char>& mask, size_t parameters)
    : mask_(mask), parameters_(parameters) {
  const bool comparable = measured.GetWidth() == rendered.GetWidth() &&
                          measured.GetHeight() == rendered.GetHeight() &&
                          mask.GetPixelCount() == rendered.GetPixelCount();
  pixels_ = comparable ? rendered.GetPixelCount() : 0;
  r_.assign(pixels_, 0.0);
  J_.assign(pixels_ * parameters_, 0.0);
  const float* m = measured.GetImageData();
  const float* e = rendered.GetImageData();
  const unsigned char* valid = mask.GetImageData();
  for (size_t k = 0; k < pixels_; ++k)
    if (valid[k] != 0) r_[k] = static_cast<double>(m[k]) - e[k];
  ReplaceNonFinite(r_);
}

void PixelNormalEquations::SetCentralDerivative(size_t p, const Image<float>& forward,
                                                const Image<unsigned char>& forwardMask,
                                                const Image<float>& backward,
                                                const Image<unsigned char>& backwardMask,
                                                double step) {
  if (forward.GetPixelCount() != pixels_ || forwardMask.GetPixelCount() != pixels_ ||
      backward.GetPixelCount() != pixels_ || backwardMask.GetPixelCount() != pixels_)
    return;
  const float* a = forward.GetImageData();
  const float* b = backward.GetImageData();
  const unsigned char* valid = mask_.GetImageData();
  const unsigned char* aValid = forwardMask.GetImageData();
  const unsigned char* bValid = backwardMask.GetImageData();
  for (size_t k = 0; k < pixels_; ++k)
    if (valid[k] != 0 && aValid[k] != 0 && bValid[k] != 0) {
      const double d = (static_cast<double>(a[k]) - b[k]) / (2.0 * step);
      J_[k * parameters_ + p] = std::isfinite(d) ? d : 0.0;
    }
}

void PixelNormalEquations::Accumulate(Matrix<double>& N, Vector<double>& y,
                                      const std::vector<unsigned>& params, unsigned offset,
                                      double& sum, size_t& count) {
  sum = 0.0;
  count = 0;
  const unsigned char* valid = mask_.GetImageData();
  for (size_t k = 0; k < pixels_; ++k)
    if (valid[k] != 0) {
      ++count;
      sum += r_[k] * r_[k];
      KOV::Accumulate(N, y, params, J_.data() + k * parameters_, r_[k], offset);
    }
}

}  // namespace KOV
