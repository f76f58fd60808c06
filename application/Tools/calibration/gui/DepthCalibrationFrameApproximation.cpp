// "Approximate": the progress dialog and the fisheye's image circle around ApproximationDriver,
// its report, then the switch from corner selection to the rig.

#include <wx/progdlg.h>

#include "Base/Common/FileHandling.h"
#include "Gui/FitCircleFrame.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/workflow/ApproximationDriver.h"

namespace KOV {

namespace {

// Asks for the image circle of a fisheye camera in its first image.
void AskImageCircle(wxWindow* parent, const std::string& firstImage) {
  // A "no" skips the circle fitting and stores a circle with centre and radius zero; the maximum
  // angle is left untouched on this path.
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
  // The starting circle sits at the image centre with a radius of three quarters of the shorter
  // side. For a 640x480 image that is centre (320, 240) and radius 240 + 120 = 360, with the angle
  // starting at 180.
  const unsigned smaller = std::min(image.GetWidth(), image.GetHeight());
  float x = image.GetWidth() / 2, y = image.GetHeight() / 2;
  float radius = smaller / 2 + smaller / 4, angle = 180.0f;
  dialog.SetCircle(x, y, radius, angle);
  // The dialog writes its result into these locals. They live until after ShowModal returns. If
  // the user changes nothing, the starting values are what the rig approximation receives.
  dialog.SetOutputPointers(&x, &y, &radius, &angle);
  dialog.ShowModal();
  RigApproximation::SetImageCircle(x, y, radius);
  RigApproximation::SetMaxAngle(angle);
}

// The approximation's progress in a progress dialog, which a question makes way for.
class ApproximationProgress : public ApproximationListener {
 public:
  ApproximationProgress(wxWindow* parent, wxProgressDialog& dialog)
      : parent_(parent), dialog_(dialog) {}
  // Forwards each percent reported by the approximation to the dialog. The dialog's maximum is
  // 100, so 100 means done.
  void Progress(int percent) override { dialog_.Update(percent); }
  void MeasureImageCircle(const std::string& firstImage) override {
    // Driving the dialog to its maximum hides it, because it has wxPD_AUTO_HIDE, so the question
    // and the circle fitting are not covered. Resume and Show then bring it back for the rest of
    // the run.
    dialog_.Update(100);
    AskImageCircle(parent_, firstImage);
    dialog_.Resume();
    dialog_.Show();
  }

 private:
  wxWindow* parent_;
  wxProgressDialog& dialog_;
};

}  // namespace

void DepthCalibrationFrame::OnApproximate(wxCommandEvent&) {
  // Corners are switched off for the image list only when Approximate returns 0. A refused or
  // failed run leaves the list selecting images as before.
  if (timer.IsRunning()) timer.Stop();
  if (Approximate() >= 0) imageListSelects = false;
}

int DepthCalibrationFrame::Approximate() {
  // Every image must either have corners or be marked invalid before the rig can be approximated.
  // Otherwise nothing is run and -1 is returned.
  if (!AllImagesDone()) {
    SetStatus("Please finish the corner extraction first!", 0);
    std::string text =
        "Error, finish the corner extraction first.\nEither select corners or mark invalid.";
    ImageRef notDone;
    if (FirstImageNotDone(notDone)) {
      // A user who stepped on past a box cannot tell which image still waits.
      text += std::string("\n") + (notDone.kind == CameraKind::CCD ? "CCD" : "ToF") + " camera " +
              std::to_string(notDone.camera) + ", image " + std::to_string(notDone.image) + " (" +
              TARV::FileHandling::Quoted(ShownName(notDone)) +
              ") has neither corners nor an invalid mark.";
    }
    dialogs::ShowMessage(this, dialogs::ToWx(text), "Error");
    return -1;
  }
  SetStatus("Approximating...", 0);
  wxProgressDialog progress("Approximating...", "Approximating camera parameters, please wait.",
                            100, this,
                            wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH | wxPD_REMAINING_TIME);
  // The listener holds a reference to the local progress dialog. Both live until the driver's
  // Approximate returns.
  ApproximationProgress listener(this, progress);
  const CameraErrors errors = ApproximationDriver(*this).Approximate(listener);
  const std::string report = ApproximationReport(errors);
  // The same report appears on failure and on success, under the same title; only the status and
  // the return value differ.
  if (ApproximationFailed(errors)) {
    SetStatus("Approximation failed.", 0);
    dialogs::ShowMessage(this, dialogs::ToWx(report), "Reprojection error");
    return -1;
  }
  SetStatus("Approximation done", 0);
  dialogs::ShowMessage(this, dialogs::ToWx(report), "Reprojection error");

  // From here on the corners are fixed: selection and corner loading are switched off and
  // "Calibrate" becomes the next step. sceneInitialized lets later saves go ahead without the
  // "nothing estimated" question.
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
