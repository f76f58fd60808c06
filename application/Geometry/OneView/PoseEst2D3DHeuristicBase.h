#pragma once
// PoseEst2D3DHeuristicBase: pose estimators that weight their correspondences by how well the
// uncertainty of each 3-D point is seen from the current pose.
//
// Each 3-D point with its covariance is an uncertainty ellipsoid, held as a point quadric. Seen
// through the pose's normalised camera P = [Rᵀ | −Rᵀ c], the quadric becomes the conic P Q Pᵀ;
// the semi-axes a, b of (the dual of) that conic measure the projected uncertainty, and a point
// gets the weight 1 / (|a| + |b|), capped at 1000. Points whose conic is no ellipse get half the
// smallest weight; the weights are then scaled to sum to 1.

#include <vector>

#include "Base/Geometry/Quadric3D.h"
#include "Geometry/OneView/PoseEst2D3DBase.h"
#include "Geometry/Pose.h"

namespace KOV {

class PoseEst2D3DHeuristicBase : public PoseEst2D3DBase {
 public:
  PoseEst2D3DHeuristicBase();
  ~PoseEst2D3DHeuristicBase() override;

  /// One weight per correspondence of the last estimation.
  const std::vector<double>& GetWeights() const { return weights_; }

 protected:
  /// One weight per quadric, seen from pose; the weights sum to 1.
  void ComputeWeights_(const TARV::Pose& pose, const std::vector<TARV::Quadric3D>& quadrics);

  std::vector<double> weights_;
};

}  // namespace KOV
