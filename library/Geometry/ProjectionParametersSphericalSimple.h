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

#include <string>

#include "Base/Geometry/PoseParametrization.h"
#include "Geometry/ProjectionParametersBase.h"

namespace TARV {

class ProjectionParametersSphericalSimple : public ProjectionParametersBase {
 public:
  ProjectionParametersSphericalSimple();
  /// The base part, the four values and the rotation.
  ProjectionParametersSphericalSimple(const ProjectionParametersSphericalSimple& other);
  ~ProjectionParametersSphericalSimple() override;

  /// Copies only the base part.
  using ProjectionParametersBase::operator=;

  ProjectionParametersBase* Clone() const override;

  /// Whether the pixel lies within the image; there is no test of the point's side.
  bool DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                      bool IgnoreDistortion) const override;
  /// 0, or −1 with (0, 0, 0) for a point closer than 1e-6 to the centre.
  int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const override;
  HomgPoint2D ProjectLocal(const Vector3& X, bool IgnoreDistortion) const override;
  /// Unit ray; throws BaseException for a point at infinity (w within 1e-12 of 0).
  Vector3 UnProjectLocal(const HomgPoint2D& p, bool IgnoreDistortion) const override;
  /// World point at the given distance from the centre; (0, 0, 0, 0) without a ray.
  HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double distance,
                               bool IgnoreDistortion) const override;
  /// No distortion: the point stays as it is.
  void Distort(HomgPoint2D& p) const override;
  void Undistort(HomgPoint2D& p) const override;
  /// The steps follow the pixel size.
  void Rescale(unsigned int width, unsigned int height) override;
  void Rescale(double ratio, double offset) override;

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

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  /// −1 after a report without "Version", for a version below 0.2 or without the base
  /// element; −1 silently at the first missing value.
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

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
