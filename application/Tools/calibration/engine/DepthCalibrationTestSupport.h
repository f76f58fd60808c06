#pragma once
// Estimators and cameras shared by the engine's tests.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/engine/DepthCalibration.h"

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

/// A time-of-flight frame (depth image 0 and intensity image 1) of one estimated camera of
/// w x h pixels and focal length f, looking at a board of 5 x 4 inner corners of 40 mm from
/// `distance` mm, tilted about x by `tilt` rad; the depth model is linear.
inline void BoardScene(DepthCalibration& dc, unsigned w, unsigned h, double f, double distance,
                       double tilt, const std::string& depthFile = "scene-depth.kov",
                       const std::string& intensityFile = "scene-intensity.kov") {
  dc.SetCheckerboard(5, 4, 40.0, true);
  dc.SetDepthErrorModel(TARV::DEPTH_MODEL_LINEAR);
  dc.SetSoftwareRendering(true);
  dc.AddIntrinsics(Rig(PerspectiveCamera(w, h, f)));
  dc.AddPose(RotationX(tilt), CentreFacingBoard(5, 4, 40.0, distance));
  const int depth = dc.AddDepthParameters({0.0, 0.0});
  const int intensity = dc.AddIntensityParameters({0.0, 0.0});
  dc.AddImage(depthFile, CornerList(20), true, false, true, 0, 0, depth, -1);
  dc.AddImage(intensityFile, CornerList(20), false, false, true, 0, 0, intensity, -1);
  dc.pairedImage[0] = 1;
}

/// The estimator's fisheye of 180° (640 x 480 pixels, image circle near 291 pixels) from its
/// polynomial; the result of SetAngleCalibPoly.
inline int EstimatorFisheye(TARV::ProjectionParametersSpherical& camera) {
  camera.SetImageSize(640, 480);
  camera.SetPrincipalPoint(321.5, 238.5);
  camera.SetRadius(291);
  double maxAngle = M_PI / 2;
  return camera.SetAngleCalibPoly(maxAngle, {-230, 0, 3e-3, -1e-6}, true);
}

/// A fisheye of 180° (320 x 240 pixels, the estimator's polynomial model) seeing a board of
/// 7 x 4 inner corners of 60 mm from 260 mm, 23° off its axis, so that the board reaches from
/// the middle of the image out across the directions 45° off the axis: intensity image 0.
inline void FisheyeScene(DepthCalibration& dc, const std::string& file = "fisheye-intensity.png") {
  dc.SetCheckerboard(7, 4, 60.0, true);
  TARV::ProjectionParametersSpherical camera;
  camera.SetImageSize(320, 240);
  camera.SetPrincipalPoint(160.5, 119.5);
  camera.SetRadius(145);
  double maxAngle = M_PI / 2;
  camera.SetAngleCalibPoly(maxAngle, {-115, 0, 6e-3, -4e-6}, true);
  dc.AddIntrinsics(Rig(camera));
  TARV::RMatrix R;
  R[0][0] = R[2][2] = std::cos(0.4);
  R[0][2] = std::sin(0.4);
  R[2][0] = -std::sin(0.4);
  dc.AddPose(R, TARV::Vector3(70, 100, 0) - (R * TARV::Vector3(0, 0, 1)) * 260.0);
  const int intensity = dc.AddIntensityParameters({12.0, 0.1});
  dc.AddImage(file, CornerList(), false, true, false, 0, 0, intensity, -1);
}

/// Distance from the camera centre to the board plane z = 0 along the ray of pixel (x, y) of
/// an undistorted pinhole camera, computed directly; negative when the plane is not ahead.
inline double PinholeDistance(const TARV::RMatrix& R, const TARV::Vector3& c, double f, double cx,
                              double cy, double x, double y) {
  const TARV::Vector3 ray = R * TARV::Vector3((x - cx) / f, (y - cy) / f, 1.0);
  const double t = -c[2] / ray[2];
  return t * ray.NormL2();
}

inline constexpr int kAcross = 9, kDown = 6;
inline constexpr double kSquare = 30.0;

inline TARV::RMatrix Rotation(double ax, double ay) {
  TARV::RMatrix Ry;
  Ry[0][0] = std::cos(ay);
  Ry[0][2] = std::sin(ay);
  Ry[2][0] = -std::sin(ay);
  Ry[2][2] = std::cos(ay);
  return TARV::RMatrix(RotationX(ax) * Ry);
}

/// `shots` views of the board by one 640x480 camera of focal length 800: poses turned by up to
/// 0.35 rad about x and y, 500 to 900 mm away; corners from the estimate itself (exact), with
/// Gaussian noise of sigma px.
inline void CornerScene(DepthCalibration& dc, int shots, double sigma, unsigned seed) {
  dc.SetCheckerboard(kAcross, kDown, kSquare, true);
  dc.AddIntrinsics(Rig(PerspectiveCamera(640, 480, 800.0)));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> angle(-0.35, 0.35), distance(500.0, 900.0);
  std::normal_distribution<double> noise(0.0, sigma);
  const TARV::Vector3 centre((kAcross - 1) * kSquare / 2, (kDown - 1) * kSquare / 2, 1.0);
  for (int s = 0; s < shots; ++s) {
    const TARV::RMatrix R = Rotation(angle(random), angle(random));
    // Looking along the camera axis at the board centre.
    const TARV::Vector3 axis = R * TARV::Vector3(0, 0, 1);
    const int pose = dc.AddPose(R, centre - axis * distance(random));
    const int image = dc.AddImage("shot.png", CornerList(), false, false, false, 0, pose, -1, -1);
    std::vector<TARV::HomgPoint2D> corners;
    dc.ReprojectCorners_(image, corners);
    for (TARV::HomgPoint2D& c : corners) {
      c.Homogenize();
      c[0] += noise(random);
      c[1] += noise(random);
    }
    dc.imageCorners[image] = corners;
  }
}

}  // namespace test
}  // namespace KOV
