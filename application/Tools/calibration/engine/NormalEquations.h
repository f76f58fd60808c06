#pragma once
// Small helpers shared by the normal-equation builders of the estimator's stages.

#include <cmath>
#include <vector>

#include "Base/Image/Image.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

namespace KOV {

/// Sizes N to D x D and y to D values (new storage only when the shape differs) and zeroes them.
inline void ResizeAndZero(TARV::Matrix<double>& N, TARV::Vector<double>& y, unsigned D) {
  const int d = static_cast<int>(D);
  if (N.num_rows() != d || N.num_cols() != d) N.newsize(d, d);
  if (y.size() != d) y.newsize(d);
  N.set(0.0);
  y.set(0.0);
}

/// NaN and infinite entries become 0: such a residual or derivative carries no information.
inline void ReplaceNonFinite(std::vector<double>& values) {
  for (double& v : values)
    if (!std::isfinite(v)) v = 0.0;
}

/// Adds one observation with residual r and derivatives J over the parameters p to N = JᵀJ and
/// y = Jᵀr; `offset` is subtracted from the parameter indices.
inline void Accumulate(TARV::Matrix<double>& N, TARV::Vector<double>& y,
                       const std::vector<unsigned>& p, const double* J, double r,
                       unsigned offset = 0) {
  for (size_t k = 0; k < p.size(); ++k) {
    y[p[k] - offset] += r * J[k];
    double* row = N[p[k] - offset];
    for (size_t l = 0; l < p.size(); ++l) row[p[l] - offset] += J[l] * J[k];
  }
}

/// The normal equations of an image comparison: per pixel of the base rendering's mask the
/// residual measured − rendered and its derivatives by central differences, each derivative
/// counted only where both perturbed renderings' masks hold the pixel too. A measured image of
/// another size than the rendering has no pixel to compare. Rows are kept for the masked pixels
/// only: the board covers a part of the image. Derivatives of different parameters may be set
/// from different threads at once.
class PixelNormalEquations {
 public:
  PixelNormalEquations(const TARV::Image<float>& measured, const TARV::Image<float>& rendered,
                       const TARV::Image<unsigned char>& mask, size_t parameters);
  /// Derivative p from renderings with parameter p moved by +step and -step, counted where
  /// both hold the pixel.
  void SetCentralDerivative(size_t p, const TARV::Image<float>& forward,
                            const TARV::Image<unsigned char>& forwardMask,
                            const TARV::Image<float>& backward,
                            const TARV::Image<unsigned char>& backwardMask, double step);
  /// N += JᵀJ and y += Jᵀr over the masked pixels, parameter p at row params[p] − offset;
  /// the sum of squared residuals and the pixel count come back. The pixels are summed in
  /// blocks of a fixed size on up to `threads` threads and the blocks' sums added in block
  /// order, so the sums do not depend on the number of threads.
  void Accumulate(TARV::Matrix<double>& N, TARV::Vector<double>& y,
                  const std::vector<unsigned>& params, unsigned offset, double& sum, size_t& count,
                  unsigned threads);

 private:
  size_t parameters_;
  size_t pixels_;
  /// Image index of every row: the masked pixels in image order.
  std::vector<size_t> rows_;
  std::vector<double> r_;
  std::vector<double> J_;
};

}  // namespace KOV
