/*
 * The constructor keeps one row per masked pixel, holding its residual measured minus rendered and
 * a zeroed row of derivatives. SetCentralDerivative then fills one column per parameter, and
 * Accumulate folds all rows into the caller's normal equations. Entries never set stay 0 and add
 * nothing.
 */
#include "Tools/calibration/engine/NormalEquations.h"

#include <algorithm>
#include <cmath>

#include "Tools/calibration/engine/ParallelTasks.h"

using namespace TARV;

namespace KOV {

namespace {
// Pixels per block of the sums: fixed, so that the blocks and the order in which their sums are
// added do not depend on the number of threads.
constexpr size_t kRowsPerBlock = 2048;
}  // namespace

PixelNormalEquations::PixelNormalEquations(const Image<float>& measured,
                                           const Image<float>& rendered,
                                           const Image<unsigned char>& mask, size_t parameters)
    : parameters_(parameters) {
  const bool comparable = measured.GetWidth() == rendered.GetWidth() &&
                          measured.GetHeight() == rendered.GetHeight() &&
                          mask.GetPixelCount() == rendered.GetPixelCount();
  // Images of different sizes give no pixels, so Accumulate adds nothing and reports a count of 0.
  pixels_ = comparable ? rendered.GetPixelCount() : 0;
  const float* m = measured.GetImageData();
  const float* e = rendered.GetImageData();
  const unsigned char* valid = mask.GetImageData();
  for (size_t k = 0; k < pixels_; ++k)
    if (valid[k] != 0) {
      rows_.push_back(k);
      r_.push_back(static_cast<double>(m[k]) - e[k]);
    }
  // A NaN or infinite residual becomes 0, so its pixel still counts but adds nothing to the sums.
  ReplaceNonFinite(r_);
  // Row-major, with one row of `parameters_` derivatives per kept pixel.
  J_.assign(rows_.size() * parameters_, 0.0);
}

void PixelNormalEquations::SetCentralDerivative(size_t p, const Image<float>& forward,
                                                const Image<unsigned char>& forwardMask,
                                                const Image<float>& backward,
                                                const Image<unsigned char>& backwardMask,
                                                double step) {
  // A rendering of another pixel count leaves column p at 0.
  if (forward.GetPixelCount() != pixels_ || forwardMask.GetPixelCount() != pixels_ ||
      backward.GetPixelCount() != pixels_ || backwardMask.GetPixelCount() != pixels_)
    return;
  const float* a = forward.GetImageData();
  const float* b = backward.GetImageData();
  const unsigned char* aValid = forwardMask.GetImageData();
  const unsigned char* bValid = backwardMask.GetImageData();
  for (size_t row = 0; row < rows_.size(); ++row) {
    const size_t k = rows_[row];
    // A pixel missing from either perturbed mask keeps derivative 0. Each call writes only column
    // p, so calls for different p touch distinct entries.
    if (aValid[k] != 0 && bValid[k] != 0) {
      // Example: forward 10.6, backward 10.0 and step 0.3 give 0.6 / 0.6 = 1.
      const double d = (static_cast<double>(a[k]) - b[k]) / (2.0 * step);
      J_[row * parameters_ + p] = std::isfinite(d) ? d : 0.0;
    }
  }
}

void PixelNormalEquations::Accumulate(Matrix<double>& N, Vector<double>& y,
                                      const std::vector<unsigned>& params, unsigned offset,
                                      double& sum, size_t& count, unsigned threads) {
  const size_t P = parameters_;
  // A block's sums: JᵀJ (upper triangle, row-major P x P), Jᵀr, the sum of squares.
  const size_t stride = P * P + P + 1;
  // Example: 4285 rows make 3 blocks, the last holding 189 rows.
  const size_t blocks = (rows_.size() + kRowsPerBlock - 1) / kRowsPerBlock;
  std::vector<double> sums(blocks * stride, 0.0);
  // Each block writes only its own slice of `sums`, so the blocks need no lock.
  RunInParallel(threads, blocks, [&](size_t b) {
    double* JJ = sums.data() + b * stride;
    double* Jr = JJ + P * P;
    double& squares = Jr[P];
    const size_t end = std::min(rows_.size(), (b + 1) * kRowsPerBlock);
    for (size_t row = b * kRowsPerBlock; row < end; ++row) {
      const double r = r_[row];
      const double* J = J_.data() + row * P;
      squares += r * r;
      for (size_t k = 0; k < P; ++k) {
        Jr[k] += r * J[k];
        double* out = JJ + k * P;
        // Only l >= k is summed, so each block fills just the upper triangle.
        for (size_t l = k; l < P; ++l) out[l] += J[l] * J[k];
      }
    }
  });
  std::vector<double> total(stride, 0.0);
  // Adding the blocks in block order keeps the totals bit-identical for any thread count.
  for (size_t b = 0; b < blocks; ++b)
    for (size_t k = 0; k < stride; ++k) total[k] += sums[b * stride + k];
  const double* JJ = total.data();
  const double* Jr = JJ + P * P;
  for (size_t k = 0; k < P; ++k) {
    y[params[k] - offset] += Jr[k];
    double* row = N[params[k] - offset];
    for (size_t l = 0; l < P; ++l)
      row[params[l] - offset] += l >= k ? JJ[k * P + l] : JJ[l * P + k];
  }
  // Unlike N and y, `sum` and `count` are overwritten, not added to.
  sum = Jr[P];
  count = rows_.size();
}

}  // namespace KOV
