// The 3-D view of the rig: its scene is rebuilt from the calibration state.

#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/project/RigScene.h"

namespace KOV {

void DepthCalibrationFrame::UpdateVisualization(bool clear, const TARV::ColorRGBA& ccdColour,
                                                const TARV::ColorRGBA& pmdColour) {
  if (!scene) return;
  BuildRigScene(*scene, *this, clear, ccdColour, pmdColour);
  if (glCanvas != nullptr && glCanvas->IsShown()) Refresh3DView();
}

}  // namespace KOV
