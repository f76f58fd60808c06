// "Refine": the corners of the current image are refined onto the crossings of the squares
// (CornerRefinement) and kept only when the user accepts them.

#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/refinement/CornerRefinement.h"

namespace KOV {

void DepthCalibrationFrame::OnRefine(wxCommandEvent&) {
  const ImageRef current = Current();
  if (current.camera >= CornerLists(current.kind).size() ||
      current.image >= CornerLists(current.kind)[current.camera].size()) {
    return;
  }
  CornerList refined = CornerLists(current.kind)[current.camera][current.image];
  const std::string& name = ShownName(current);
  if (current.kind == CameraKind::CCD) {
    TARV::Image<unsigned char> image;
    if (DepthCalibration::LoadImage(name, image) < 0) return;
    refined = RefineCorners(image, refined, cornersX);
  } else {
    TARV::Image<float> image;
    if (DepthCalibration::LoadFloatImage(name, image, false) < 0) return;
    refined = RefineCorners(image, refined, cornersX);
  }
  checkerboardCanvas->DisplayCheckerboardCorners(this, refined, rescaleFactor);
  if (dialogs::AskYesNo(this, kRefineQuestionText, kRefineQuestionCaption)) {
    CornerLists(current.kind)[current.camera][current.image] = refined;
  }
  checkerboardCanvas->DisplayCheckerboardCorners(
      this, CornerLists(current.kind)[current.camera][current.image], rescaleFactor);
}

}  // namespace KOV
