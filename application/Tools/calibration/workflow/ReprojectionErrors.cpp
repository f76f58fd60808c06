/*
 * Measures how far each camera's model projects the board corners from the detected ones. For
 * every valid image, the model is moved to that image's stored board pose and scored. The
 * per-image errors are then reduced per camera to a mean or a root mean square. Because the
 * model's pose is overwritten at each step, callers find it at the camera's last valid shot
 * afterwards. The report text shows NaN as no usable image and DBL_MAX as a failed approximation.
 */
#include "Tools/calibration/workflow/ReprojectionErrors.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "Tools/calibration/approximation/RigApproximation.h"

namespace KOV {

namespace {

// Every camera's image errors reduced to one: their mean, or (`rms`) the root of the mean of
// their squares.
CameraErrors Reduced(CalibrationState& state, bool rms) {
  CameraErrors reduced;
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    const int count = ccd ? state.numCCDCameras : state.numPMDCameras;
    for (int c = 0; c < count; ++c) {
      const std::vector<double> errors = ImageReprojectionErrors(state, kind, c);
      double sum = 0.0;
      // With rms the squares are summed: errors 0 and 1 give a mean of 0.5 and an RMS of √0.5 ≈
      // 0.707.
      for (double e : errors) sum += rms ? e * e : e;
      // For a camera without valid images this is 0.0 / 0.0, but the empty branch below replaces
      // the result with NaN.
      const double mean = sum / static_cast<double>(errors.size());
      (ccd ? reduced.ccd : reduced.pmd)
          .push_back(errors.empty() ? std::numeric_limits<double>::quiet_NaN()
                     : rms          ? std::sqrt(mean)
                                    : mean);
    }
  }
  return reduced;
}

}  // namespace

std::string ReprojectionErrorLines(const std::vector<double>& ccdErrors,
                                   const std::vector<double>& pmdErrors) {
  std::ostringstream report;
  const auto lines = [&report](const std::vector<double>& errors, const char* kind) {
    for (std::size_t i = 0; i < errors.size(); ++i) {
      report << "Mean reprojection error " << kind << " camera:" << i << " : ";
      // A camera without any usable shot has no error to show.
      if (std::isnan(errors[i])) {
        report << "- (no usable image)\n";
      } else if (errors[i] == DBL_MAX) {
        report << "- (approximation failed)\n";
      } else {
        report << errors[i] << " pixel\n";
      }
    }
  };
  lines(ccdErrors, "CCD");
  // The empty line separates the CCD block from the ToF block, even when either block is empty.
  report << '\n';
  lines(pmdErrors, "ToF");
  return report.str();
}

std::vector<double> ImageReprojectionErrors(CalibrationState& state, CameraKind kind, int camera) {
  // The board points are rebuilt on every call from the state's corner counts and square size.
  const std::vector<TARV::HomgPoint3D> board =
      CheckerboardPoints(static_cast<unsigned>(state.cornersX),
                         static_cast<unsigned>(state.cornersY), state.squareSize, kBoardPlaneZ);
  const bool ccd = kind == CameraKind::CCD;
  TARV::ProjectionParametersBase* model =
      (ccd ? state.ccdCameras : state.pmdCameras)[camera].GetParameters(0);
  std::vector<double> errors;
  // Images whose corners are not valid are skipped, so the result may hold fewer entries than the
  // camera has images.
  for (std::size_t j = 0; j < state.CornersValid(kind)[camera].size(); ++j) {
    if (!state.CornersValid(kind)[camera][j]) continue;
    // The pose must be set before each call, since the error is computed from the model as it
    // stands at that moment.
    model->SetR((ccd ? state.ccdBoardRotations : state.pmdBoardRotations)[camera][j]);
    model->SetC((ccd ? state.ccdBoardTranslations : state.pmdBoardTranslations)[camera][j]);
    errors.push_back(RigApproximation::ComputeReprojectionError(state.CornerLists(kind)[camera][j],
                                                                board, *model));
  }
  return errors;
}

CameraErrors MeanReprojectionErrors(CalibrationState& state) {
  return Reduced(state, false);
}

// Every image holds the same number of corners: the mean of the images' squares is the camera's.
CameraErrors ReprojectionRms(CalibrationState& state) {
  return Reduced(state, true);
}

}  // namespace KOV
