// The 3-D view of the rig: its scene is rebuilt from the calibration state.

#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/RigScene.h"

namespace KOV {

void DepthCalibrationFrame::UpdateVisualization(bool clear, const TARV::ColorRGBA& ccdColour,
                                                const TARV::ColorRGBA& pmdColour) {
  if (!scene) return;
  BuildRigScene(*scene, *this, clear, ccdColour, pmdColour);
  Refresh(true);
}

void DepthCalibrationFrame::ShowImageInScene(std::string name, int row) {
  // Without an OpenGL view there is no camera to look through; the image is named only.
  SetStatus(row == 0 ? std::string() : name, 0);
}

}  // namespace KOV
