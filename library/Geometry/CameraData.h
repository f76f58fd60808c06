#pragma once
// The records that the camera, rig and free-d readers fill (ProjectionParametersIO) and the
// camera-model factory turns into cameras.
//
// Units: image sizes, principal point, sphere radius and focal lengths in pixels; cell sizes in
// the unit of the file they came from (only their ratio, the aspect ratio, is used); angles in
// radians. The orientation angles give the camera-to-rig rotation R = Rx(pitch) Ry(yaw)
// Rz(roll).

#include <string>
#include <vector>

#include "Geometry/ProjectionParametersZoom.h"

namespace TARV {

/// One camera as a parameter file or free-d data describes it.
struct CameraData {
  std::string CameraModel;
  unsigned int CameraID;
  std::string LensModel;
  /// The lens is a zoom lens described by ZoomSteps.
  bool ZoomLens;
  /// The lens is a fisheye lens described by the angle table (AngRay, AngDeformed).
  bool SphericalLens;
  int Width;
  int Height;
  /// CellSizeX / CellSizeY.
  double AspectRatio;
  double CellSizeX;
  double CellSizeY;
  double PrincipalX;
  double PrincipalY;
  /// Radius of the fisheye image circle.
  double SphereRadius;
  /// Largest ray angle of a fisheye lens.
  double MaxCamAngle;
  double FocalLength;
  double k1;
  double k2;
  double p1;
  double p2;
  std::vector<ZoomStep> ZoomSteps;
  /// Vignetting calibration points: distance (ray angle for fisheye lenses) and factor.
  std::vector<double> VignetteAbscissae;
  std::vector<double> VignetteFactors;
  /// Fisheye angle table: ideal ray angle and measured (deformed) angle.
  std::vector<double> AngRay;
  std::vector<double> AngDeformed;
  /// Fisheye polynomial C0 + C1 r + ... + C4 r⁴.
  double C[5];
  double PositionX;
  double PositionY;
  double PositionZ;
  double Yaw;
  double Pitch;
  double Roll;

  CameraData() { Clear(); }
  /// Empty texts and lists, ID 1, unit cell sizes and aspect ratio, every other number 0,
  /// both lens flags clear.
  void Clear();
};

/// The pose of a sensor of a rig that is no camera.
struct SensorData {
  double x;
  double y;
  double z;
  double yaw;
  double pitch;
  double roll;
};

}  // namespace TARV
