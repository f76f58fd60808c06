#pragma once
// An accepted project made the calibration state: the image lists read, a camera model for
// every camera (the default of its kind, or the one of its projection file checked against
// the project's choices), the pattern, the images shaped to not processed, the board texture,
// and the estimator configured. The window shows what refuses the project and the first image.

#include <string>

#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/project/CalibrationProject.h"
#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {

class ProjectSetup {
 public:
  ProjectSetup(CalibrationState& state, DepthCalibration& estimator)
      : state_(state), estimator_(estimator) {}

  /// Sets the state and the estimator up from `project`; the first image shown is a ToF
  /// camera's only without CCD cameras. The empty text, or the text of the "Error" box when a
  /// camera's projection file cannot be used: the cameras before it are set up then, the
  /// pattern, images and estimator are not. A ToF camera's depth and amplitude lists must name
  /// frames of the camera's size.
  std::string SetUp(const AcceptedProject& project);

 private:
  std::string SetUpCCDCameras(const AcceptedProject& project);
  /// `depthModel` becomes the model of a loaded depth camera whose parameters are not all zero.
  std::string SetUpPMDCameras(const AcceptedProject& project, int& depthModel);
  /// Why a ToF camera's depth or amplitude list names a file that is no frame of the camera's
  /// size; empty when every entry is one.
  std::string CheckFrames(const ProjectLists& lists) const;

  CalibrationState& state_;
  DepthCalibration& estimator_;
};

}  // namespace KOV
