#pragma once
// The spherical camera with linearly sampled angles.
//
// A ray is described by θ, its angle to the camera's x axis (in [0, π]), and φ, its turn about
// that axis from the z axis toward the y axis (in [−π, π]):
//
//   ray = (cos θ, sin θ sin φ, sin θ cos φ),
//
// and the image samples both linearly from an offset with a step per pixel:
//
//   θ = DTheta · x + ThetaOffset,     φ = DPhi · y + PhiOffset.
//
// A new camera has all four values 0 and must be given them (XMLIn or the factory) before it
// projects. The model keeps a copy of the pose's rotation matrix, refreshed by every pose
// setter. There is no lens distortion: Distort and Undistort leave points as they are.
//
// Of the other camera operations, the status form of ProjectLocal returns 0, or −1 with
// (0, 0, 0) for a point closer than 1e-6 to the centre; UnProjectLocal gives a unit ray and
// throws BaseException for a point at infinity (w within 1e-12 of 0); UnProjectToPoint gives
// the world point at the given distance from the centre, (0, 0, 0, 0) without a ray; Rescale
// lets the steps follow the pixel size. XMLIn returns −1 after a report without "Version", for
// a version below 0.2 or without the base element, and −1 silently at the first missing
// value. A copy takes the four values and the rotation.

#include "Base/Geometry/PoseParametrization.h"
#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersModel.h"

namespace TARV {

class ProjectionParametersSphericalSimple : public ProjectionParametersBase {
 public:
  ProjectionParametersSphericalSimple();
  KOV_CAMERA_MODEL_OPERATIONS(ProjectionParametersSphericalSimple);

  /// Whether the pixel lies within the image; there is no test of the point's side.
  bool DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                      bool IgnoreDistortion) const override;

  /// Pose setters that also refresh the rotation copy.
  void SetQ(const Quaternion& q) override;
  void SetQC(const Quaternion& q, const Vector3& c) override;
  void SetPose(Pose pose) override;
  void SetR(const RMatrix& R) override;
  void ValidatePose() override;
  void SetPoseParametrization(const PoseParametrization& p);

  double GetPhiOffset() const { return PhiOffset; }
  double GetThetaOffset() const { return ThetaOffset; }
  double GetDPhi() const { return DPhi; }
  double GetDTheta() const { return DTheta; }
  /// The copy of the pose's rotation.
  const RMatrix& GetRotation() const { return rotation_; }

 protected:
  /// Pixel of the two angles; throws BaseException for θ beyond π after wrapping.
  void AnglesToPixel_(double phi, double theta, double& x, double& y) const;

  double PhiOffset;
  double ThetaOffset;
  double DPhi;
  double DTheta;
  RMatrix rotation_;

 private:
  void RefreshRotation_();
};

}  // namespace TARV
