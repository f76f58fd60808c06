#pragma once
// Test-only camera model that keeps every default of the camera base: an ideal pinhole with
// focal length 1 and the principal point at the origin, no lens distortion.

#include "Geometry/ProjectionParametersBase.h"

namespace TARV {
namespace testsupport {

class PinholeStub : public ProjectionParametersBase {
 public:
  int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool) const override {
    p = HomgPoint2D(X[0], X[1], X[2]);
    return 0;
  }
  HomgPoint2D ProjectLocal(const Vector3& X, bool) const override {
    return HomgPoint2D(X[0] / X[2], X[1] / X[2], 1.0);
  }
  Vector3 UnProjectLocal(const HomgPoint2D& p, bool) const override {
    Vector3 ray(p[0], p[1], p[2]);
    ray.Normalize();
    return ray;
  }
  HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double depth, bool) const override {
    const Vector3 X = UnProjectToPointLocal(p, depth, false);
    return pose_.LocalToGlobal(HomgPoint3D(X[0], X[1], X[2], 1.0));
  }
  void Distort(HomgPoint2D&) const override {}
  void Undistort(HomgPoint2D&) const override {}
  ProjectionParametersBase* Clone() const override { return new PinholeStub(*this); }
};

}  // namespace testsupport
}  // namespace TARV
