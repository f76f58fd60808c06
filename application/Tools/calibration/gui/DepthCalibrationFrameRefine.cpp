// "Refine": the corners of the current image are refined onto the crossings of the squares
// (CornerWorkflow) and kept only when the user accepts them.

#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/refinement/CornerRefinement.h"

namespace KOV {

void DepthCalibrationFrame::OnRefine(wxCommandEvent&) {
  CornerList refined;
  if (!corners_.RefinedCorners(refined)) return;
  const ImageRef current = Current();
  checkerboardCanvas->DisplayCheckerboardCorners(this, refined, rescaleFactor);
  if (dialogs::AskYesNo(this, kRefineQuestionText, kRefineQuestionCaption)) {
    CornerLists(current.kind)[current.camera][current.image] = refined;
  }
  checkerboardCanvas->DisplayCheckerboardCorners(
      this, CornerLists(current.kind)[current.camera][current.image], rescaleFactor);
}

}  // namespace KOV
