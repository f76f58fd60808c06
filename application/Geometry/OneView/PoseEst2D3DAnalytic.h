#pragma once
// PoseEst2D3DAnalytic: the pose of a camera from 2-D/3-D correspondences by iterative
// refinement (CamPoseCalib with focal lengths 1 and principal point (0, 0), since the image
// points are normalised camera coordinates), with the covariance of PoseEst2D3DBase.
//
// The refinement starts from the pose handed in or, with the start-from-identity switch, from a
// guess that the refinement builds from the correspondences themselves. It iterates until both
// its changes of rotation and translation fall below the accuracy, or until the iteration limit.
//
//   PoseEst2D3DAnalytic estimator;
//   estimator.SetMaxIterations(1000);
//   estimator.SetAccuracy(1e-12);
//   PoseParametrization pose = camera.GetPoseParametrization();
//   if (estimator.Estimate(rays, rayCovs, boardPoints, boardCovs, pose) == 0) ...

#include <cstdint>
#include <vector>

#include "Geometry/CamPoseCalib.h"
#include "Geometry/OneView/PoseEst2D3DHeuristicBase.h"
#include "Geometry/Pose.h"

namespace KOV {

class PoseEst2D3DAnalytic : public PoseEst2D3DHeuristicBase {
 public:
  /// 100 iterations, accuracy 1e-9, start from the given pose, no weights.
  PoseEst2D3DAnalytic();
  ~PoseEst2D3DAnalytic() override;

  /// 0 when the refinement converged or reached the iteration limit; −1 with fewer than four
  /// correspondences, −2 when the refinement failed (both reported; the pose keeps the guess).
  /// The covariance is recomputed in every case.
  int Estimate(const std::vector<TARV::HomgPoint2D>& points2D,
               const std::vector<TARV::HomgPoint2DCov>& covs2D,
               const std::vector<TARV::HomgPoint3D>& points3D,
               const std::vector<TARV::HomgPoint3DCov>& covs3D,
               TARV::PoseParametrization& pose) override;

  int EstimateEuclidean(const std::vector<TARV::Vector2>& points2D,
                        const std::vector<TARV::Matrix2x2<double>>& covs2D,
                        const std::vector<TARV::Vector3>& points3D,
                        const std::vector<TARV::Matrix3x3<double>>& covs3D,
                        TARV::PoseParametrization& pose) override;

  /// A new estimator with this one's iteration limit and accuracy, every other setting at its
  /// default.
  PoseEst2D3DBase* Clone() const override;

  unsigned GetMinNumCorrespondences() const override { return 4; }

  void SetMaxIterations(uint32_t maxIterations) { maxIterations_ = maxIterations; }
  uint32_t GetMaxIterations() const { return maxIterations_; }
  void SetAccuracy(double accuracy) { accuracy_ = accuracy; }
  double GetAccuracy() const { return accuracy_; }
  void SetStartFromIdentity(bool on) { startFromIdentity_ = on; }
  bool GetStartFromIdentity() const { return startFromIdentity_; }
  void SetUseWeights(bool on) { useWeights_ = on; }

 protected:
  /// The weights of the uncertainty quadrics and the pose from the Euclidean correspondences,
  /// written back into pose with the covariance of the homogeneous ones; 0, −1 or −2 as
  /// Estimate.
  int Refine_(TARV::PoseParametrization& pose, const std::vector<TARV::Quadric3D>& quadrics,
              const std::vector<TARV::Vector2>& euclidean2D,
              const std::vector<TARV::Vector3>& euclidean3D,
              const std::vector<TARV::HomgPoint2D>& points2D,
              const std::vector<TARV::HomgPoint2DCov>& covs2D,
              const std::vector<TARV::HomgPoint3D>& points3D,
              const std::vector<TARV::HomgPoint3DCov>& covs3D);

  /// Refines pose from the Euclidean correspondences; 0, −1 or −2 as Estimate.
  int Compute_(TARV::Pose& pose, const std::vector<TARV::Vector2>& points2D,
               const std::vector<TARV::Vector3>& points3D, uint32_t maxIterations, double accuracy);

  TARV::CamPoseCalib calib_;
  uint32_t maxIterations_;
  double accuracy_;
  bool startFromIdentity_;
  /// Inverse 2x2 image covariances, filled while the covariance switch is on.
  std::vector<TARV::Matrix2x2<double>> information_;
  bool useWeights_;
};

}  // namespace KOV
