/*
 * Builds Gauss-Newton normal equations from a pixel-by-pixel comparison of a measured and a
 * rendered float image. The constructor keeps one residual (measured minus rendered) for each
 * pixel the mask marks valid. SetCentralDerivative fills one Jacobian column per parameter from
 * renderings with that parameter stepped forward and backward. Accumulate then adds every row to
 * the caller's matrix and vector through KOV::Accumulate. The constructor fixes the rows and the
 * zeroed Jacobian that all later calls index.
 */
#include "Tools/calibration/NormalEquations.h"

#include <cmath>

using namespace TARV;

namespace KOV {

PixelNormalEquations::PixelNormalEquations(const Image<float>& measured,
                                           const Image<float>& rendered,
                                           const Image<unsigned char>& mask, size_t parameters)
    : parameters_(parameters) {
  const bool comparable = measured.GetWidth() == rendered.GetWidth() &&
                          measured.GetHeight() == rendered.GetHeight() &&
                          mask.GetPixelCount() == rendered.GetPixelCount();
  // Images of unequal size give zero pixels, so no rows are kept and the later calls add nothing.
  pixels_ = comparable ? rendered.GetPixelCount() : 0;
  const float* m = measured.GetImageData();
  const float* e = rendered.GetImageData();
  const unsigned char* valid = mask.GetImageData();
  for (size_t k = 0; k < pixels_; ++k)
    if (valid[k] != 0) {
      rows_.push_back(k);
      // The subtraction is done in double. Non-finite residuals are passed to ReplaceNonFinite
      // before use.
      r_.push_back(static_cast<double>(m[k]) - e[k]);
    }
  ReplaceNonFinite(r_);
  J_.assign(rows_.size() * parameters_, 0.0);
}

void PixelNormalEquations::SetCentralDerivative(size_t p, const Image<float>& forward,
                                                const Image<unsigned char>& forwardMask,
                                                const Image<float>& backward,
                                                const Image<unsigned char>& backwardMask,
                                                double step) {
  // If any derivative image has another pixel count, the call is ignored and column p stays all
  // zero.
  if (forward.GetPixelCount() != pixels_ || forwardMask.GetPixelCount() != pixels_ ||
      backward.GetPixelCount() != pixels_ || backwardMask.GetPixelCount() != pixels_)
    return;
  const float* a = forward.GetImageData();
  const float* b = backward.GetImageData();
  const unsigned char* aValid = forwardMask.GetImageData();
  const unsigned char* bValid = backwardMask.GetImageData();
  for (size_t row = 0; row < rows_.size(); ++row) {
    const size_t k = rows_[row];
    if (aValid[k] != 0 && bValid[k] != 0) {
      // Central difference: with step 0.01, forward 5.02 and backward 4.98 give 0.04 / 0.02 = 2. A
      // pixel invalid in either mask, or a non-finite quotient, leaves the entry at 0.
      const double d = (static_cast<double>(a[k]) - b[k]) / (2.0 * step);
      J_[row * parameters_ + p] = std::isfinite(d) ? d : 0.0;
    }
  }
}

void PixelNormalEquations::Accumulate(Matrix<double>& N, Vector<double>& y,
                                      const std::vector<unsigned>& params, unsigned offset,
                                      double& sum, size_t& count) {
  // Both sum and count are overwritten, not added to: sum becomes the total squared residual and
  // count the number of rows.
  sum = 0.0;
  count = rows_.size();
  for (size_t row = 0; row < rows_.size(); ++row) {
    sum += r_[row] * r_[row];
    KOV::Accumulate(N, y, params, J_.data() + row * parameters_, r_[row], offset);
  }
}

}  // namespace KOV
