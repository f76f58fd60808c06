#pragma once
// The estimator's side of the calibration state: the rig's relative poses, the feed of
// cameras, poses and images into a DepthCalibration, and its estimate read back.
//
// The feed records in the state which estimator image each image became (imageIndices by
// camera order, depthImageIndices for the depth images of the ToF cameras; -1 for an image
// that was not fed) and which blocks it added; the estimate is read back through them.

#include <string>

#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {

class EstimatorFeed {
 public:
  /// What Feed came to.
  enum Result : int { kFed = 0, kFedBefore = 1, kNotEstimable = -1, kNoCameras = -2 };

  EstimatorFeed(CalibrationState& state, DepthCalibration& estimator)
      : state_(state), estimator_(estimator) {}

  /// The mean pose of every other camera relative to the rig's first camera over the shots
  /// with corners of both; a camera without any usable shot keeps the identity.
  void ComputeRelativePoses();

  /// Hands every camera, rig pose and usable image to the estimator, once. kNotEstimable with
  /// the text of the box in `error` when a camera cannot be estimated, kNoCameras without any
  /// camera; nothing is fed then.
  Result Feed(std::string& error);

  /// Reads the estimate back into the state: every camera at the first shot that all cameras
  /// took with usable corners, every fed image's board pose. Only a new result unless `force`;
  /// whether it read.
  bool TakeEstimate(bool force);

 private:
  CalibrationState& state_;
  DepthCalibration& estimator_;
};

}  // namespace KOV
