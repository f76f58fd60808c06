#pragma once
// The cylindric panorama camera.
//
// The image is the unrolled surface of a unit cylinder around the camera. In cylinder
// coordinates the axis is x; a point u of the cylinder surface has the axis coordinate u.x and
// the angle atan2(u.y, u.z) around the axis, and the image maps both linearly:
//
//   x = FocallengthX · u.x + cx,        y = FocallengthPhi · angle + cy.
//
// The cylinder may be turned and shifted against the camera: the axis rotation q turns cylinder
// into camera coordinates (the axis is q · (1, 0, 0)), and the translation t moves the cylinder
// centre away from the camera centre. A camera-frame ray then meets the cylinder where
//
//   |k·u − t'|_yz = 1,    u = q̄ · X,  t' = q̄ · t,
//
// with k the positive root of that quadratic; without a translation k is 1 / |u|_yz.
//
// The image covers the axis range [axis minimum, axis maximum] over its width W and the angle
// range [angle minimum, angle maximum] over its height H; focal lengths and principal point
// follow from the ranges (UpdateFocalLengths_) and the ranges from them (UpdateRanges_). Angles
// come from atan2, so a pixel whose angle lies above π reprojects one turn (FocallengthPhi · 2π)
// higher up. There is no lens distortion; Distort, Undistort and the status form of
// ProjectLocal are not provided and stop the program.
//
// Of the other camera operations, ProjectLocal gives (0, 0, 0) for the centre and for points
// on the cylinder axis; UnProjectLocal gives the unit ray to the pixel's cylinder point and
// throws BaseException when that point is the camera centre; UnProjectToPoint gives the world
// point at the given distance from the camera's x axis, (0, 0, 0, 0) when the ray runs along
// that axis. XMLIn returns −1 after a report without the base element, or unless the axis
// rotation and the translation hold three numbers each. A copy takes every member.

#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersModel.h"

namespace TARV {

class ProjectionParametersCylindric : public ProjectionParametersBase {
 public:
  /// Angle range [0, 2π], axis range [0, 1], unit focal lengths, axis type 0, no translation;
  /// the pose is the identity and valid.
  ProjectionParametersCylindric();
  KOV_CAMERA_MODEL_OPERATIONS(ProjectionParametersCylindric);

  /// True for a different base part, another model or other focal lengths.
  bool DoIntrinsicsDiffer(const ProjectionParametersBase* other) const override;
  /// Whether the point's pixel lies within the image; there is no test of its side.
  bool DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                      bool IgnoreDistortion) const override;
  /// (1 − |sin α|) · d, α the angle between the two cameras' rotated z directions and d the
  /// distance of their middle points; DBL_MAX after a report for another model.
  double ViewDifference(const ProjectionParametersBase* other) const override;
  /// The pixel's point on the cylinder surface, in camera coordinates.
  virtual Vector3 UnProjectToCylinder(const HomgPoint2D& p, bool IgnoreDistortion) const;

  /// 0: the axis is the camera's x axis; 1: its z axis. Other types are reported and ignored.
  void SetCylinderType(int type);
  /// The axis rotation q as an angle about an axis (an axis not longer than 1e-10 gives the
  /// identity).
  void SetCylinderAxisRotation(double ax, double ay, double az, double angle);
  void SetCylinderAxisTranslation(const Vector3& t);

  const Quaternion& GetCylinderAxisRotation() const { return axisRotation_; }
  const Vector3& GetCylinderAxisTranslation() const { return translation_; }
  double GetFocallengthX() const { return FocallengthX; }
  double GetFocallengthPhi() const { return FocallengthPhi; }
  double GetAngleMin() const { return angleMin_; }
  double GetAngleMax() const { return angleMax_; }
  double GetAxisMin() const { return axisMin_; }
  double GetAxisMax() const { return axisMax_; }

 protected:
  /// Focal lengths and principal point from the ranges and the image size.
  void UpdateFocalLengths_();
  /// Ranges from the focal lengths, the principal point and the image size.
  void UpdateRanges_();

  double angleMin_;
  double angleMax_;
  double axisMin_;
  double axisMax_;
  double FocallengthPhi;
  double FocallengthX;
  Quaternion axisRotation_;
  Quaternion axisRotationConjugate_;
  Vector3 translation_;
  Vector3 rotatedTranslation_;
  bool hasTranslation_;

 private:
  /// Conjugate of q and t' after q changed.
  void AxisRotationChanged_();
};

}  // namespace TARV
