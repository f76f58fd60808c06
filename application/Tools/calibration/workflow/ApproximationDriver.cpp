/*
 * Approximates every camera of the calibration state from its images with valid corners, first all
 * CCD cameras and then all PMD cameras. Each camera's model is fitted by the spherical or the
 * perspective routine, and its error is turned into DBL_MAX above kMaxApproximationError. The
 * board poses found are written back to the state image by image, and progress goes to the
 * listener. ApproximationFailed and ApproximationReport read the errors this returns.
 */
#include "Tools/calibration/workflow/ApproximationDriver.h"

#include <cfloat>
#include <cmath>
#include <sstream>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/approximation/RigApproximation.h"

namespace KOV {

using TARV::RMatrix;
using TARV::Vector3;

// True as soon as any CCD or PMD error equals DBL_MAX; empty lists give false.
bool ApproximationFailed(const CameraErrors& errors) {
  bool failed = false;
  for (const auto* kindErrors : {&errors.ccd, &errors.pmd}) {
    for (const double error : *kindErrors) failed = failed || error == DBL_MAX;
  }
  return failed;
}

std::string ApproximationReport(const CameraErrors& errors) {
  std::ostringstream report;
  report << ReprojectionErrorLines(errors.ccd, errors.pmd);
  // A camera that could not be approximated would only fail the calibration minutes later.
  if (ApproximationFailed(errors)) {
    report << "\nThe approximation failed for the cameras marked above: their corners hold no "
              "board that fits their images, or their lens model does not fit them within "
           << kMaxApproximationError
           << " pixels. Check their corners and lens models, then approximate again.\n";
  } else {
    report << "\nApproximation of cameras done, press button \"Calibrate\" to estimate the mean "
              "transformation between all cameras in your rig, and refine the calibration. You "
              "can now double-click on an image name in the image list to see the checkerboard "
              "overlaid on the corresponding image.\n";
  }
  return report.str();
}

CameraErrors ApproximationDriver::Approximate(ApproximationListener& listener) {
  CalibrationState& s = state_;
  // 99 percent is shared out evenly over the cameras, and 100 is sent only at the end. With one
  // CCD and one PMD camera, step = 49.5.
  const double step = 99.0 / (s.numCCDCameras + s.numPMDCameras);
  listener.Progress(0);

  CameraErrors errors;
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    const int count = ccd ? s.numCCDCameras : s.numPMDCameras;
    for (int c = 0; c < count; ++c) {
      std::vector<CornerList> valid;
      // Valid lists keep the order of the images; the loop at the end relies on that order to map
      // the poses back.
      for (std::size_t i = 0; i < s.CornerLists(kind)[c].size(); ++i) {
        if (s.CornersValid(kind)[c][i]) valid.push_back(s.CornerLists(kind)[c][i]);
      }
      const auto& sizes = (ccd ? s.ccdImageSizes : s.pmdImageSizes)[c];
      // The first image's size stands for the whole camera; a camera with no sizes gets 0 x 0.
      const ImageSize size = sizes.empty() ? ImageSize(0, 0) : sizes[0];
      TARV::ProjectionParametersBase* model =
          (ccd ? s.ccdCameras : s.pmdCameras)[c].GetParameters(0);
      const bool spherical = (ccd ? s.ccdSpherical : s.pmdSpherical)[c];
      const bool fixed = (ccd ? s.ccdFixedIntrinsics : s.pmdFixedIntrinsics)[c];
      std::vector<RMatrix> rotations;
      std::vector<Vector3> translations;
      double error = 0.0;
      if (spherical) {
        auto* fisheye = dynamic_cast<TARV::ProjectionParametersSpherical*>(model);
        if (fisheye == nullptr) {
          KOV_ERR("Not Spherical, doing nothing!");
        } else {
          // The image circle is asked for only for a CCD fisheye with free intrinsics, from the
          // camera's first image file, before it is fitted.
          if (ccd && !fixed) listener.MeasureImageCircle(s.ccdImageFiles[c][0]);
          listener.Progress(static_cast<int>(std::lround((c + 1) * step)));
          error = RigApproximation::CalibrateSphericalFromCheckerboards(
              valid, s.cornersX, s.cornersY, s.squareSize, size.first, size.second, *fisheye,
              rotations, translations, ccd ? fixed : true);
          std::vector<double> rayAngles, imageAngles;
          fisheye->GetAngleTable(rayAngles, imageAngles);
          const std::string table =
              TARV::ProjectionParametersSpherical::AngleTableProblem(rayAngles, imageAngles);
          if (!table.empty()) {
            KOV_ERR("The fisheye camera " << c << " has no usable angle table: " << table);
            error = DBL_MAX;
          }
        }
      } else if (auto* perspective = dynamic_cast<TARV::ProjectionParametersPerspective*>(model)) {
        error = RigApproximation::CalibratePerspectiveFromCheckerboards(
            valid, s.cornersX, s.cornersY, s.squareSize, size.first, size.second, *perspective,
            rotations, translations, fixed);
      }
      // The negated test also turns a NaN error into DBL_MAX; 12.3 fails as well.
      if (!(error <= kMaxApproximationError)) error = DBL_MAX;
      (ccd ? errors.ccd : errors.pmd).push_back(error);
      // CCD progress is rounded and PMD progress truncated. With step 49.5, the CCD camera reports
      // lround(49.5) = 50 and the PMD camera reports int(99.0) = 99.
      listener.Progress(ccd ? static_cast<int>(std::lround((c + 1) * step))
                            : static_cast<int>((s.numCCDCameras + c + 1) * step));

      // Images without corners keep the identity and the origin.
      auto& boardRotations = (ccd ? s.ccdBoardRotations : s.pmdBoardRotations)[c];
      auto& boardTranslations = (ccd ? s.ccdBoardTranslations : s.pmdBoardTranslations)[c];
      std::size_t j = 0;
      // j walks the returned poses in the order the valid lists were built. Images whose corners
      // are not valid, and any beyond the poses returned, are reset.
      for (std::size_t i = 0; i < boardRotations.size(); ++i) {
        if (s.CornersValid(kind)[c][i] && j < rotations.size()) {
          boardRotations[i] = rotations[j];
          boardTranslations[i] = translations[j];
          ++j;
        } else {
          boardRotations[i] = RMatrix();
          boardTranslations[i] = Vector3(0, 0, 0);
        }
      }
    }
  }
  listener.Progress(100);
  return errors;
}

}  // namespace KOV
