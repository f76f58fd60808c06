#pragma once
// Calibration states of small rigs for the workflow's tests; their image files are never read.

#include <string>
#include <vector>

#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"
#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {
namespace test {

/// A rig of a perspective camera of 640 × 480 with focal length `f`, named `name`.
inline TARV::Projection PerspectiveRig(double f, const std::string& name) {
  TARV::Projection rig = Rig(PerspectiveCamera(640, 480, f));
  rig.GetParameters(0)->SetIdentifier(name);
  return rig;
}

/// `ccd` CCD cameras and `pmd` ToF cameras with `shots` shots each, every shot usable, the
/// cameras perspective and estimated, the board the engine tests' (kAcross × kDown corners of
/// kSquare mm).
inline void SmallRig(CalibrationState& state, int ccd, int pmd, int shots) {
  const auto names = [shots](const std::string& stem) {
    std::vector<std::string> files;
    for (int s = 0; s < shots; ++s) files.push_back(stem + std::to_string(s) + ".png");
    return files;
  };
  for (int c = 0; c < ccd; ++c) {
    state.ccdImageFiles.push_back(names("ccd" + std::to_string(c) + "-"));
    state.ccdCameras.push_back(PerspectiveRig(600.0 + c, "ccd" + std::to_string(c)));
  }
  for (int c = 0; c < pmd; ++c) {
    state.pmdIntensityFiles.push_back(names("tof" + std::to_string(c) + "-int-"));
    state.pmdDepthFiles.push_back(names("tof" + std::to_string(c) + "-depth-"));
    state.pmdAmplitudeFiles.push_back(names("tof" + std::to_string(c) + "-amp-"));
    state.pmdCameras.push_back(PerspectiveRig(300.0 + c, "tof" + std::to_string(c)));
  }
  state.ccdSpherical.assign(ccd, false);
  state.ccdFixedIntrinsics.assign(ccd, false);
  state.pmdSpherical.assign(pmd, false);
  state.pmdFixedIntrinsics.assign(pmd, false);
  state.pmdDepthModelFromFile.assign(pmd, false);
  state.cornersX = kAcross;
  state.cornersY = kDown;
  state.squareSize = kSquare;
  state.topLeftBlack = 1;
  state.ShapeImageState();
  for (auto* valid : {&state.ccdCornersValid, &state.pmdCornersValid})
    for (auto& camera : *valid) camera.assign(camera.size(), true);
}

/// The board's corners through `model`, moved by (dx, dy) pixels.
inline CornerList BoardCorners(const TARV::ProjectionParametersBase& model, double dx, double dy) {
  CornerList list;
  for (const TARV::HomgPoint3D& X : CheckerboardPoints(kAcross, kDown, kSquare, kBoardPlaneZ)) {
    const TARV::HomgPoint2D p = model.Project(X, false);
    list.emplace_back(p[0] + dx, p[1] + dy, 1.0);
  }
  return list;
}

}  // namespace test
}  // namespace KOV
