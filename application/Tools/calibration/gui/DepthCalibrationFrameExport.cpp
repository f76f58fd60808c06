// Result export: the names asked for and the boxes shown; ResultExport writes the files.

#include <wx/filedlg.h>

#include "Base/Image/Image.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"

namespace KOV {

// WriteRig reports the path it used through path. The error box appears only when report is set
// and a path was reported. The return is 0 or -1 either way.
int DepthCalibrationFrame::SaveRig(std::string fileName, bool report) {
  std::string path;
  if (!results_.WriteRig(fileName, path)) {
    if (report && !path.empty()) {
      dialogs::ShowMessage(this, "Could not save:" + dialogs::ToWx(path), "Error");
    }
    return -1;
  }
  SetStatus("Saved rig to:" + path, 0);
  return 0;
}

bool DepthCalibrationFrame::ConfirmNothingEstimated(const wxString& what) {
  // The approximation gives the first estimates; before it the cameras are the set-up's.
  if (sceneInitialized) return true;
  return dialogs::AskYesNo(
      this,
      "Nothing has been estimated yet: press \"Approximate\" (and \"Calibrate\") first.\n" + what +
          " now would write the cameras as the project set them up (default focal length, "
          "principal point at the origin, no poses), and time-of-flight cameras without "
          "corners would be left out.\n\nWrite them anyway?",
      "Nothing estimated yet");
}

bool DepthCalibrationFrame::ConfirmFailedEstimate(const wxString& what) {
  // A failed run leaves an estimate that may be far off, as the "Error" box said.
  if (!run_.Failed()) return true;
  return dialogs::AskYesNo(this,
                           "The calibration ended with an error: the estimate is the last one "
                           "before the failure, not a calibrated rig.\n" +
                               what + " now would write that estimate.\n\nWrite it anyway?",
                           "Calibration failed");
}

void DepthCalibrationFrame::OnSaveRig(wxCommandEvent&) {
  // A "no" to either question cancels before the file dialog opens. The "nothing estimated"
  // question comes first.
  if (!ConfirmNothingEstimated("Saving the rig") || !ConfirmFailedEstimate("Saving the rig")) {
    return;
  }
  const std::string path = dialogs::AskFile(this, "Save Rig", "KOV Projections (*.proj)|*.proj",
                                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (!path.empty()) SaveRig(path);
}

void DepthCalibrationFrame::OnShowDepthCalibration(wxCommandEvent&) {
  std::string text;
  const bool shown = results_.DepthModelText(text);
  dialogs::ShowMessage(this, dialogs::ToWx(text), shown ? "Info" : "Error");
}

void DepthCalibrationFrame::OnAnalyseDepthError(wxCommandEvent&) {
  // Missing residual tables or no analysis window end it here. A script that cannot be written is
  // only reported, and the plot is still drawn and shown.
  if (!results_.WriteResidualTables() || depthAnalysisFrame == nullptr) {
    dialogs::ShowMessage(this, "Depth Calibration not started!", "Error");
    return;
  }
  if (!results_.WriteAnalysisScript()) {
    dialogs::ShowMessage(this, "Could not save:analysis.gpl", "Error");
  }
  TARV::Image<unsigned char> plot;
  estimator.DrawDepthErrorPlot(plot, true, 0);
  depthAnalysisFrame->ShowWholeImage(plot);
  SetStatus("Residuals written to files on harddisk: residuals*.mat", 0);
}

void DepthCalibrationFrame::SaveImagesWithPoses() {
  if (!ConfirmNothingEstimated("Saving the images with poses") ||
      !ConfirmFailedEstimate("Saving the images with poses")) {
    return;
  }
  const std::string directory = dialogs::AskDirectory(this, "Select Directory to store images");
  if (directory.empty()) return;
  const ResultExport::SavedImages texts = results_.SaveImagesWithPoses(directory);
  // Info and error texts are shown separately, so one save can bring both boxes.
  if (!texts.info.empty()) dialogs::ShowMessage(this, dialogs::ToWx(texts.info), "Info");
  if (!texts.error.empty()) dialogs::ShowMessage(this, dialogs::ToWx(texts.error), "Error");
}

void DepthCalibrationFrame::OnSaveImagesWithPoses(wxCommandEvent&) {
  SaveImagesWithPoses();
}

}  // namespace KOV
