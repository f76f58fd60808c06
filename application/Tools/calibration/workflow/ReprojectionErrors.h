#pragma once
// The reprojection errors of the cameras at the board poses of the calibration state, and the
// lines that report them.

#include <string>
#include <vector>

#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {

/// One error per camera of each kind, cameras in their order.
struct CameraErrors {
  std::vector<double> ccd, pmd;
};

/// The lines of a "Reprojection error" box: one per CCD camera, an empty line, one per ToF
/// camera; a camera without an error (NaN) shows "-".
std::string ReprojectionErrorLines(const std::vector<double>& ccdErrors,
                                   const std::vector<double>& pmdErrors);

/// The reprojection error of every usable image of a camera at its board poses; leaves the
/// camera model at the pose of its last usable shot.
std::vector<double> ImageReprojectionErrors(CalibrationState& state, CameraKind kind, int camera);

/// The mean reprojection error of every camera over its usable images (NaN for a camera without
/// any); leaves the models as ImageReprojectionErrors does.
CameraErrors MeanReprojectionErrors(CalibrationState& state);

/// The root mean square reprojection error over all corners of every camera (NaN without a
/// usable shot); leaves the models as ImageReprojectionErrors does.
CameraErrors ReprojectionRms(CalibrationState& state);

}  // namespace KOV
