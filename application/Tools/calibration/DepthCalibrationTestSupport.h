#pragma once
// Estimators and cameras shared by the engine's tests.

#include <cmath>
#include <string>
#include <vector>

#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/DepthCalibration.h"

namespace KOV {
namespace test {

/// A perspective camera of the given size and focal length, principal point in the centre.
inline TARV::ProjectionParametersPerspective PerspectiveCamera(unsigned w, unsigned h, double f) {
  TARV::ProjectionParametersPerspective camera;
  TARV::KMatrix K;
  K[0][0] = f;
  K[1][1] = f;
  K[0][2] = w / 2.0;
  K[1][2] = h / 2.0;
  camera.SetK(K);
  camera.SetImageSize(w, h);
  camera.SetDistortionRadial(0.0, 0.0);
  return camera;
}

/// A rig holding one camera.
inline TARV::Projection Rig(const TARV::ProjectionParametersBase& camera) {
  TARV::Projection rig;
  rig.AddCamera(camera);
  return rig;
}

/// Rotation about the x axis by an angle in radians.
inline TARV::RMatrix RotationX(double angle) {
  TARV::RMatrix R;
  R[1][1] = std::cos(angle);
  R[1][2] = -std::sin(angle);
  R[2][1] = std::sin(angle);
  R[2][2] = std::cos(angle);
  return R;
}

/// Camera looking at the board plane z = 0 from below, i.e. from negative z, optical axis +z.
/// The board of `cols` x `rows` inner corners of `size` mm is centred in view.
inline TARV::Vector3 CentreFacingBoard(int cols, int rows, double size, double distance) {
  return TARV::Vector3((cols - 1) * size / 2.0, (rows - 1) * size / 2.0, -distance);
}

}  // namespace test
}  // namespace KOV
