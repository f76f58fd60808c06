// The project set-up: ProjectSetup makes an accepted project the calibration state; the window
// shows its refusal, or the pattern on the canvas, the image list window and the first image.

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ImageListFrame.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"
#include "Tools/calibration/workflow/ProjectSetup.h"

namespace KOV {

void DepthCalibrationFrame::SetPatternParameters(int across, int down, double size,
                                                 int topLeftBlackFlag) {
  cornersX = across;
  cornersY = down;
  squareSize = size;
  topLeftBlack = topLeftBlackFlag;
  ShowPatternSize();
}

void DepthCalibrationFrame::ShowPatternSize() {
  if (checkerboardCanvas == nullptr) {
    KOV_ERR("Imagecanvas is NULL!");
    return;
  }
  checkerboardCanvas->SetPatternSize(cornersX, cornersY);
}

int DepthCalibrationFrame::SetProject(const AcceptedProject& project) {
  const std::string refusal = ProjectSetup(*this, estimator).SetUp(project);
  if (!refusal.empty()) {
    dialogs::ShowMessage(this, dialogs::ToWx(refusal), "Error");
    return -1;
  }
  ShowPatternSize();
  if (imageListFrame == nullptr) {
    imageListFrame = new ImageListFrame(this, ImageOrderNames(), ID_IMAGE_LIST_FRAME, "ImageList",
                                        wxPoint(857, 0), wxSize(450, 600), kSideWindowStyle);
  }
  imageListFrame->Show(showImageListItem->IsChecked());
  if (!ShowCurrentImage(false)) {
    dialogs::ShowMessage(this, "No images given!", "Error");
    return -2;
  }
  EnableCornerSelection(true);
  Show();
  return 0;
}

}  // namespace KOV
