/*
 * Turns each 3-D point's quadric, seen from a pose, into a weight from the semi-axes of its image
 * conic, and stores the weights in weights_ for GetWeights.
 */
#include "Geometry/OneView/PoseEst2D3DHeuristicBase.h"

#include <algorithm>
#include <cmath>

#include "Base/Geometry/Conic2D.h"
#include "Base/Math/Matrix3x4.h"

namespace KOV {

using namespace TARV;

PoseEst2D3DHeuristicBase::PoseEst2D3DHeuristicBase() = default;

PoseEst2D3DHeuristicBase::~PoseEst2D3DHeuristicBase() = default;

void PoseEst2D3DHeuristicBase::ComputeWeights_(const Pose& pose,
                                               const std::vector<Quadric3D>& quadrics) {
  weights_.assign(quadrics.size(), 0.0);
  std::vector<size_t> failed;
  // smallest starts at the cap, so when no conic is an ellipse every point gets 500 and, after
  // scaling, an equal share.
  double smallest = 1000.0, sum = 0.0;
  const Matrix3x4<double> P = pose.GetGlobalToLocalMatrix();
  const Matrix<double> Pt = P.Transpose();
  for (size_t i = 0; i < quadrics.size(); ++i) {
    Conic2D conic = Conic2D(Matrix<double>(P * quadrics[i] * Pt)).GetDual();
    const double scale = conic[0][0] + conic[1][1];
    // Dividing by the trace fixes the conic's arbitrary scale; traces below 1e-12 are left as they
    // are.
    if (std::fabs(scale) >= 1e-12) conic /= scale;
    HomgPoint2D centre;
    double angle, a, b;
    if (conic.GetType() == CONIC_ELLIPSE && conic.GetEllipseParameters(centre, angle, a, b)) {
      weights_[i] = std::min(1000.0, 1.0 / (std::fabs(a) + std::fabs(b)));
      smallest = std::min(smallest, weights_[i]);
      sum += weights_[i];
    } else {
      failed.push_back(i);
    }
  }
  // Failed points are filled in after the loop, because their weight depends on the smallest
  // ellipse weight.
  smallest /= 2.0;
  for (size_t i : failed) {
    weights_[i] = smallest;
    sum += smallest;
  }
  for (double& w : weights_) w /= sum;
}

}  // namespace KOV
