// Corner reprojection residuals and their normal equations by forward differences.

#include <cmath>

#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/NormalEquations.h"

using namespace TARV;

namespace KOV {

namespace {
/// Measured minus reprojected corners, x before y per corner.
std::vector<double> CornerResiduals(const CornerList& measured,
                                    const std::vector<HomgPoint2D>& reprojected) {
  // Pairs beyond the shorter list are dropped, and both points are homogenized before subtracting,
  // so the residuals are in pixels.
  std::vector<double> r;
  const size_t n = std::min(measured.size(), reprojected.size());
  r.reserve(2 * n);
  for (size_t k = 0; k < n; ++k)
    for (int c = 0; c < 2; ++c)
      r.push_back(measured[k][c] / measured[k][2] - reprojected[k][c] / reprojected[k][2]);
  return r;
}
}  // namespace

int DepthCalibration::ComputeNormalEquationSystemReprojection_(int image, Matrix<double>& N,
                                                               Vector<double>& y,
                                                               double& sumOfSquares,
                                                               double& variance,
                                                               bool withDepthBlocks) {
  // The counter is restarted so that each moved parameter below gets its own debug image number,
  // starting at 1.
  debugImageCounter = 0;
  std::vector<HomgPoint2D> base;
  // If the reprojection fails, r and J stay empty and N and y are only zeroed.
  const bool projected = ReprojectCorners_(image, base) == 0;
  std::vector<unsigned> params;
  GetParameterIndices_(image, params, false, false);
  std::vector<double> r =
      projected ? CornerResiduals(imageCorners[image], base) : std::vector<double>();
  // Non-finite residuals are replaced here, so a NaN corner adds nothing to sumOfSquares, while
  // ComputeOmegaReprojection_ keeps the NaN.
  ReplaceNonFinite(r);

  // J row by row: residual k, parameter p at k * P + p.
  const size_t P = params.size();
  std::vector<double> J(r.size() * P, 0.0);
  if (projected)
    for (size_t p = 0; p < P; ++p) {
      const double step = GetParameterStep_(params[p], image);
      std::vector<HomgPoint2D> moved;
      // Forward difference: move the parameter, reproject, then move it back by the same step so
      // the estimate is restored before the next parameter.
      IncrementParameter_(params[p], step);
      ++debugImageCounter;
      ReprojectCorners_(image, moved);
      IncrementParameter_(params[p], -step);
      // Rows that have no moved corner keep a zero derivative.
      for (size_t k = 0; k < r.size() && k / 2 < moved.size(); ++k) {
        const HomgPoint2D &a = moved[k / 2], &b = base[k / 2];
        const int c = static_cast<int>(k % 2);
        // This is the derivative of the reprojection rather than of the residual, so solving N δ =
        // y gives a step toward the measured corners.
        J[k * P + p] = (a[c] / a[2] - b[c] / b[2]) / step;
      }
    }
  ReplaceNonFinite(J);

  // N is sized to the whole stage, and Accumulate adds only at this image's parameter indices.
  ResizeAndZero(N, y, GetStageParameterCount_(withDepthBlocks ? STAGE_DEPTH : STAGE_REPROJECTION));
  sumOfSquares = 0.0;
  for (size_t k = 0; k < r.size(); ++k) {
    sumOfSquares += r[k] * r[k];
    Accumulate(N, y, params, J.data() + k * P, r[k]);
  }
  // The denominator is residuals minus parameters: 54 corners give 108 residuals, and with 12
  // parameters the sum is divided by 96.
  variance = sumOfSquares / (static_cast<double>(r.size()) - static_cast<double>(params.size()));
  return 0;
}

double DepthCalibration::ComputeOmegaReprojection_(int image) {
  debugImageCounter = -1;
  std::vector<HomgPoint2D> reprojected;
  // A failed reprojection counts as zero cost.
  if (ReprojectCorners_(image, reprojected) < 0) return 0.0;
  double sum = 0.0;
  for (double r : CornerResiduals(imageCorners[image], reprojected)) sum += r * r;
  return sum;
}

}  // namespace KOV
