#pragma once
// The approximation of every camera of the calibration state from its corners: intrinsics
// (unless fixed) and the board pose of every image, with the report of the mean reprojection
// errors. What it needs of the user (the image circle of a fisheye camera) and the progress it
// makes go through an ApproximationListener.

#include <string>

#include "Tools/calibration/project/CalibrationState.h"
#include "Tools/calibration/workflow/ReprojectionErrors.h"

namespace KOV {

class ApproximationListener {
 public:
  virtual ~ApproximationListener() = default;
  /// The share of the work done, in percent.
  virtual void Progress(int percent) = 0;
  /// Before a fisheye CCD camera whose intrinsics are estimated: its image circle, measured in
  /// its first image, handed to RigApproximation::SetImageCircle.
  virtual void MeasureImageCircle(const std::string& firstImage) = 0;
};

/// The largest mean reprojection error, in pixels, of a camera's approximation that counts as
/// done. A run refuses a camera whose corners stay more than 5 pixels RMS off after its corner
/// stage, which starts from this approximation: twice that leaves the refinement room, while
/// cameras whose lens model fits come out well below one pixel and lenses outside the model
/// at hundreds.
constexpr double kMaxApproximationError = 10.0;

/// Whether the approximation of a camera failed (its error DBL_MAX).
bool ApproximationFailed(const CameraErrors& errors);

/// The text of the "Reprojection error" box after the approximation: every camera's mean error,
/// then what to do next, or which cameras failed and what to check.
std::string ApproximationReport(const CameraErrors& errors);

class ApproximationDriver {
 public:
  explicit ApproximationDriver(CalibrationState& state) : state_(state) {}

  /// Approximates every camera from its images with corners; the others keep the identity and
  /// the origin as board pose. Every camera's mean reprojection error, DBL_MAX where its
  /// approximation failed, its error is above kMaxApproximationError or a fisheye camera is
  /// left without a usable angle table.
  CameraErrors Approximate(ApproximationListener& listener);

 private:
  CalibrationState& state_;
};

}  // namespace KOV
