// The approximation driver: every camera's intrinsics (unless fixed) and per-image board poses
// from its corners, the report of the mean reprojection errors, then the switch from corner
// selection to the rig.

#include <wx/progdlg.h>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Gui/FitCircleFrame.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/workflow/ReprojectionErrors.h"

namespace KOV {

using TARV::RMatrix;
using TARV::Vector3;

namespace {

// Asks for the image circle of a fisheye camera in its first image.
void AskImageCircle(wxWindow* parent, const std::string& firstImage) {
  if (!dialogs::AskYesNo(parent,
                         _("Do you want to start Orbelt\n to determine radius and principle "
                           "point?"),
                         _("Orbelt?"))) {
    RigApproximation::SetImageCircle(0, 0, 0);
    return;
  }
  TARV::Image<unsigned char> image;
  DepthCalibration::LoadImage(firstImage, image);
  TARV::FitCircleFrame dialog(_("Fit circle to fisheye image."), wxPoint(0, 0), wxSize(400, 500),
                              image);
  const unsigned smaller = std::min(image.GetWidth(), image.GetHeight());
  float x = image.GetWidth() / 2, y = image.GetHeight() / 2;
  float radius = smaller / 2 + smaller / 4, angle = 180.0f;
  dialog.SetCircle(x, y, radius, angle);
  dialog.SetOutputPointers(&x, &y, &radius, &angle);
  dialog.ShowModal();
  RigApproximation::SetImageCircle(x, y, radius);
  RigApproximation::SetMaxAngle(angle);
}

}  // namespace

void DepthCalibrationFrame::OnApproximate(wxCommandEvent&) {
  if (timer.IsRunning()) timer.Stop();
  if (Approximate() >= 0) imageListSelects = false;
}

int DepthCalibrationFrame::Approximate() {
  if (!AllImagesDone()) {
    SetStatus("Please finish the corner extraction first!", 0);
    dialogs::ShowMessage(this,
                         "Error, finish the corner extraction first.\nEither select corners or "
                         "mark invalid.",
                         "Error");
    return -1;
  }
  SetStatus("Approximating...", 0);
  wxProgressDialog progress("Approximating...", "Approximating camera parameters, please wait.",
                            100, this,
                            wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH | wxPD_REMAINING_TIME);
  const double step = 99.0 / (numCCDCameras + numPMDCameras);
  progress.Update(0);

  std::vector<double> errors[2];
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    const int count = ccd ? numCCDCameras : numPMDCameras;
    for (int c = 0; c < count; ++c) {
      std::vector<CornerList> valid;
      for (std::size_t i = 0; i < CornerLists(kind)[c].size(); ++i) {
        if (CornersValid(kind)[c][i]) valid.push_back(CornerLists(kind)[c][i]);
      }
      const ImageSize size = (ccd ? ccdImageSizes : pmdImageSizes)[c].empty()
                                 ? ImageSize(0, 0)
                                 : (ccd ? ccdImageSizes : pmdImageSizes)[c][0];
      TARV::ProjectionParametersBase* model = (ccd ? ccdCameras : pmdCameras)[c].GetParameters(0);
      const bool spherical = (ccd ? ccdSpherical : pmdSpherical)[c];
      const bool fixed = (ccd ? ccdFixedIntrinsics : pmdFixedIntrinsics)[c];
      std::vector<RMatrix> rotations;
      std::vector<Vector3> translations;
      double error = 0.0;
      if (spherical) {
        auto* fisheye = dynamic_cast<TARV::ProjectionParametersSpherical*>(model);
        if (fisheye == nullptr) {
          KOV_ERR("Not Spherical, doing nothing!");
        } else {
          if (ccd && !fixed) {
            progress.Update(100);
            AskImageCircle(this, ccdImageFiles[c][0]);
            progress.Resume();
            progress.Show();
          }
          progress.Update(static_cast<int>(std::lround((c + 1) * step)));
          error = RigApproximation::CalibrateSphericalFromCheckerboards(
              valid, cornersX, cornersY, squareSize, size.first, size.second, *fisheye, rotations,
              translations, ccd ? fixed : true);
        }
      } else if (auto* perspective = dynamic_cast<TARV::ProjectionParametersPerspective*>(model)) {
        error = RigApproximation::CalibratePerspectiveFromCheckerboards(
            valid, cornersX, cornersY, squareSize, size.first, size.second, *perspective, rotations,
            translations, fixed);
      }
      errors[ccd ? 0 : 1].push_back(error);
      progress.Update(ccd ? static_cast<int>(std::lround((c + 1) * step))
                          : static_cast<int>((numCCDCameras + c + 1) * step));

      // Images without corners keep the identity and the origin.
      auto& boardRotations = (ccd ? ccdBoardRotations : pmdBoardRotations)[c];
      auto& boardTranslations = (ccd ? ccdBoardTranslations : pmdBoardTranslations)[c];
      std::size_t j = 0;
      for (std::size_t i = 0; i < boardRotations.size(); ++i) {
        if (CornersValid(kind)[c][i] && j < rotations.size()) {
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
  progress.Update(100);

  // A camera that could not be approximated would only fail the calibration minutes later.
  bool failed = false;
  for (const auto& kindErrors : errors) {
    for (const double error : kindErrors) failed = failed || error == DBL_MAX;
  }
  std::ostringstream report;
  report << ReprojectionErrorLines(errors[0], errors[1]);
  if (failed) {
    report << "\nThe approximation failed for the cameras marked above: their corners hold no "
              "board that fits their images. Check their corners, then approximate again.\n";
    SetStatus("Approximation failed.", 0);
    dialogs::ShowMessage(this, dialogs::ToWx(report.str()), "Reprojection error");
    return -1;
  }
  report << "\nApproximation of cameras done, press button \"Calibrate\" to estimate the mean "
            "transformation between all cameras in your rig, and refine the calibration. You "
            "can now double-click on an image name in the image list to see the checkerboard "
            "overlaid on the corresponding image.\n";
  dialogs::ShowMessage(this, dialogs::ToWx(report.str()), "Reprojection error");

  SwitchTo3DView();
  EnableCornerSelection(false);
  allCornersItem->Enable(false);
  loadCornersItem->Enable(false);
  calibrateButton->Enable(true);
  calibrateButton->SetFocus();
  UpdateVisualization(true, {255, 0, 0, 255}, {0, 0, 255, 255});
  sceneInitialized = true;
  return 0;
}

}  // namespace KOV
