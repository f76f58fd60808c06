// Saving and loading the corners of a project.

#include <wx/filedlg.h>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/project/CornersFile.h"

namespace KOV {

namespace {
const char* const kCornersWildcard = "Corners (*.corners)|*.corners";
}

int DepthCalibrationFrame::SaveCorners(const std::string& path) {
  if (WriteCornersFile(path, *this) != 0) {
    dialogs::ShowMessage(this, "Could not save corners to:" + dialogs::ToWx(path), "Error");
    return -1;
  }
  SetStatus("Corners saved to:" + path, 0);
  return 0;
}

int DepthCalibrationFrame::LoadCorners(const std::string& path) {
  CornersFileContent content;
  std::string message;
  const int result = ReadCornersFile(path, *this, content, message);
  if (result != 0) {
    if (!message.empty()) dialogs::ShowMessage(this, dialogs::ToWx(message), "Error");
    return -1;
  }
  // One image per camera is loaded for its size, and only once the file was read whole.
  const auto imageSize = [this](CameraKind kind, std::size_t camera, std::size_t image,
                                ImageSize& size) {
    const auto& files = ShownFiles(kind);
    if (camera >= files.size() || image >= files[camera].size()) return false;
    TARV::Image<unsigned char> loaded;
    if (DepthCalibration::LoadImage(files[camera][image], loaded) < 0) return false;
    size = ImageSize(loaded.GetWidth(), loaded.GetHeight());
    return true;
  };
  const std::string sizeProblem = CornersSizeProblem(path, content, imageSize);
  if (!sizeProblem.empty()) {
    KOV_ERR(sizeProblem);
    dialogs::ShowMessage(this, dialogs::ToWx(sizeProblem), "Error");
    return -1;
  }
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const auto& images = kind == CameraKind::CCD ? content.ccd : content.pmd;
    auto& sizes = kind == CameraKind::CCD ? ccdImageSizes : pmdImageSizes;
    for (unsigned c = 0; c < images.size(); ++c) {
      for (unsigned k = 0; k < images[c].size(); ++k) {
        const CornersFileImage& image = images[c][k];
        const double first = image.corners.empty() ? 0.0 : image.corners[0][0];
        sizes[c][k] = image.size;
        CornerLists(kind)[c][k] = image.corners;
        Processed(kind)[c][k] = first != -2.0;
        CornersValid(kind)[c][k] = first != -1.0 && first != -2.0;
        if (k < ShownFiles(kind)[c].size()) {
          MarkImage({kind, c, k}, CornersValid(kind)[c][k]);
        }
      }
    }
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
  SaveCorners(WithExtension(path, ".corners"));
}

void DepthCalibrationFrame::OnLoadCorners(wxCommandEvent&) {
  const std::string path = dialogs::AskFile(this, "Load Corners", kCornersWildcard, wxFD_OPEN);
  if (!path.empty()) LoadCorners(path);
}

}  // namespace KOV
