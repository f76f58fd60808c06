// Saving and loading the corners of a project.

#include <wx/filedlg.h>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/project/CornersFile.h"

namespace KOV {

namespace {
// wx file dialog filter: the text shown, then after the bar the pattern matched.
const char* const kCornersWildcard = "Corners (*.corners)|*.corners";
}

// Returns 0 after a successful write, or -1 after showing the path that could not be written.
int DepthCalibrationFrame::SaveCorners(const std::string& path) {
  if (WriteCornersFile(path, *this) != 0) {
    dialogs::ShowMessage(this, "Could not save corners to:" + dialogs::ToWx(path), "Error");
    return -1;
  }
  SetStatus("Corners saved to:" + path, 0);
  return 0;
}

int DepthCalibrationFrame::LoadCorners(const std::string& path) {
  std::string message;
  std::vector<ImageRef> loaded;
  // A failed load always sets the status. A message box appears only when the loader gave a
  // reason.
  if (!corners_.LoadCornersFile(path, message, loaded)) {
    SetStatus("Could not load corners from:" + path, 0);
    if (!message.empty()) {
      KOV_ERR(message);
      dialogs::ShowMessage(this, dialogs::ToWx(message), "Error");
    }
    return -1;
  }
  for (const ImageRef& ref : loaded) {
    // Each image read from the file is marked done if its corners are valid, otherwise failed.
    MarkImage(ref, CornersValid(ref.kind)[ref.camera][ref.image]);
  }
  SetStatus("Corners loaded from:" + path, 0);
  // The image of the current kind, so that a later report lands on the image it belongs to.
  ShowCurrentImage(false);
  return 0;
}

void DepthCalibrationFrame::OnSaveCorners(wxCommandEvent&) {
  std::string path =
      dialogs::AskFile(this, "Save Corners", kCornersWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (path.empty()) return;
  // An empty path means the dialog was cancelled. Otherwise the chosen path, with the ".corners"
  // extension, is saved.
  SaveCorners(WithExtension(path, ".corners"));
}

void DepthCalibrationFrame::OnLoadCorners(wxCommandEvent&) {
  const std::string path = dialogs::AskFile(this, "Load Corners", kCornersWildcard, wxFD_OPEN);
  if (!path.empty()) LoadCorners(path);
}

}  // namespace KOV
