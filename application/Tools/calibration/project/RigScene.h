#pragma once
// The contents of the 3-D view of the rig: a camera symbol for every camera of every image
// with usable corners, at its pose relative to the board; lines joining the cameras of one
// shot; the board as a textured rectangle in the plane z = 0 from the first inner corner.
//
// Colours: a perspective CCD camera takes `ccdColour`, a spherical CCD camera green
// (70, 200, 90); every PMD camera `pmdColour`. Lines: red between neighbouring CCD cameras,
// blue from the last CCD camera to the first PMD camera, green between neighbouring PMD
// cameras.

#include "Tools/calibration/project/CalibrationState.h"
#include "Utils/ThreeDOut.h"

namespace KOV {

void BuildRigScene(TARV::ThreeDOut& scene, const CalibrationState& state, bool clear,
                   const TARV::ColorRGBA& ccdColour, const TARV::ColorRGBA& pmdColour);

}  // namespace KOV
