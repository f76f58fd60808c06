#pragma once
// The great-circles panorama camera.
//
// A ray v is described by two angles about the camera's x axis: θ, its angle to the negative x
// axis (in [0, π]), and φ, the turn of the plane through the x axis and the ray, measured from
// the z axis toward the y axis (in [−π, π]):
//
//   θ = acos(−x / |v|),  φ = atan2(y, z);   v = (−cos θ, sin θ sin φ, sin θ cos φ).
//
// Both are sampled linearly: the pixel is (f θ + cx, f a φ + cy) with f the focal length in
// pixels per radian and a the aspect ratio, so every image row lies on a great circle through
// the two poles on the x axis. Rays along the x axis have no φ and are not projected. There is
// no lens distortion; Distort, Undistort and the status form of ProjectLocal are not provided
// and stop the program.
//
// Of the other camera operations, ProjectLocal gives (0, 0, 0) for the centre and for rays
// along the x axis; UnProjectLocal gives a unit ray, the zero vector for angles outside their
// ranges; UnProjectToPoint gives the world point at the given distance from the camera centre,
// (0, 0, 0, 0) without a ray. Rescale keeps the field of view: f, a and the principal point
// follow the new size (for a ratio, the size divided by it; the offset is not used).

#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersModel.h"

namespace TARV {

class ProjectionParametersGreatCircles : public ProjectionParametersBase {
 public:
  /// f = 1 and the base's defaults.
  ProjectionParametersGreatCircles();
  KOV_CAMERA_MODEL_OPERATIONS(ProjectionParametersGreatCircles);

  /// True for another model, another f or a different base part.
  bool DoIntrinsicsDiffer(const ProjectionParametersBase* other) const override;
  /// Only points with z > 0 whose pixel lies within the image.
  bool DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                      bool IgnoreDistortion) const override;

  double GetFocalLength() const { return f_; }
  void SetFocalLength(double f) { f_ = f; }

 private:
  void RescaleTo_(unsigned int width, unsigned int height);

  /// Pixels per radian of θ (f a per radian of φ).
  double f_;
};

}  // namespace TARV
