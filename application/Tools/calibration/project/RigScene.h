#pragma once
// The contents of the 3-D view of the rig: a camera symbol for every camera of every image
// with usable corners, at its pose relative to the board; lines joining the cameras of one
// shot; the board as a textured rectangle in the plane z = 0 from the first inner corner.
//
// Colours: a perspective CCD camera takes `ccdColour`, a spherical CCD camera green
// (70, 200, 90); every PMD camera `pmdColour`. Lines: red between neighbouring CCD cameras,
// blue from the last CCD camera to the first PMD camera, green between neighbouring PMD
// cameras.
//
// Looking through the camera of an image shows the image behind the rig as it was taken.

#include "Tools/calibration/project/CalibrationState.h"
#include "Utils/ThreeDOut.h"

namespace KOV {

void BuildRigScene(TARV::ThreeDOut& scene, const CalibrationState& state, bool clear,
                   const TARV::ColorRGBA& ccdColour, const TARV::ColorRGBA& pmdColour);

/// Where the view stands to look through the camera of an image.
struct ImageViewpoint {
  /// A perspective camera is looked through itself; a spherical one is stood in for by a plain
  /// perspective camera at its pose; the view stays for any other.
  enum class Lens { kPerspective, kSpherical, kOther };
  Lens lens = Lens::kOther;
  /// The perspective camera at the image's board pose, without its lens distortion since the
  /// image is shown as taken.
  TARV::Projection camera;
  /// The image's board pose.
  TARV::RMatrix R;
  TARV::Vector3 C;
};

/// The viewpoint of image `ref`; false when the state holds no camera or board pose for it.
bool ViewpointOfImage(const CalibrationState& state, const ImageRef& ref,
                      ImageViewpoint& viewpoint);

}  // namespace KOV
