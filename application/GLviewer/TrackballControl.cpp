/*
 * Turns mouse drags, scalar events and double clicks into camera poses around a point of interest,
 * poi_. Rotations and rolls rebuild the extrinsics from centre, poi and up. Zooming moves the
 * centre towards poi but stops at the near plane. Panning shifts poi in image space and moves the
 * camera along with it. When the pose is invalid, the helpers log an error and fall back to the
 * origin, y-up and an identity rotation. Every public method except RightMouseMoved checks for a
 * null camera first.
 */
#include "GLviewer/TrackballControl.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Geometry/Quaternion.h"
#include "GLviewer/GLProjection.h"

namespace KOV {

using TARV::Quaternion;
using TARV::RMatrix;
using TARV::Vector3;

namespace {

/// The arc cosine of a dot product of unit vectors, which rounding may push just past ±1.
double AngleOf(double cosine) {
  return std::acos(std::clamp(cosine, -1.0, 1.0));
}

Vector3 Column(const RMatrix& R, int c) {
  return Vector3(R[0][c], R[1][c], R[2][c]);
}

Vector3 Rotated(const Vector3& axis, double angle, const Vector3& v) {
  Quaternion q;
  q.SetFromAxisAngle(axis[0], axis[1], axis[2], angle);
  return q.RotateVector(v);
}

/// The point (a, b) of the viewport lifted onto the trackball sphere; false outside it.
bool OnSphere(double a, double b, Vector3& p) {
  // Lifts the point onto a sphere whose radius squared is √2, then normalises it. The centre (0,
  // 0) becomes (0, 0, 1). The corners (±1, ±1), with a² + b² = 2, fall outside and return false.
  const double m = std::sqrt(2.0) - a * a - b * b;
  if (!(m > 0.0)) return false;
  p = Vector3(a, b, std::sqrt(m));
  p.Normalize();
  return true;
}

}  // namespace

bool TrackballControl::PoseValid_() const {
  // Dereferences camera_, so callers must have checked it for null.
  return camera_->IsPoseValid(0);
}

void TrackballControl::CentreAndUp_(Vector3& centre, Vector3& up) const {
  centre = Vector3(0.0, 0.0, 0.0);
  up = Vector3(0.0, 1.0, 0.0);
  // Keeps the origin and y-up fallbacks when the pose is invalid.
  if (PoseValid_()) camera_->GetCAndUp(centre, up);
}

RMatrix TrackballControl::Rotation_() const {
  return PoseValid_() ? camera_->GetR() : RMatrix();
}

void TrackballControl::SetGLProjection(GLProjection* camera) {
  camera_ = camera;
  if (camera_ == nullptr) return;
  RMatrix R;
  Vector3 E(0.0, 0.0, 0.0);
  if (camera_->IsPoseValid(0)) {
    R = camera_->Projection::GetR(0);
    E = camera_->Projection::GetC(0);
  } else {
    KOV_ERR("TrackballControl: PoseInvalid, using identity!");
  }
  // Places poi 10 units along the third column of R, or along +z from the origin when the pose is
  // invalid.
  SetPointOfInterest(E + 10.0 * Column(R, 2));
}

void TrackballControl::SetPointOfInterest(const Vector3& point) {
  poi_ = point;
  if (camera_ == nullptr) return;
  if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
  Vector3 E, U;
  CentreAndUp_(E, U);
  camera_->SetExtrinsics(E, poi_, U);
  // The step becomes 5 % of the distance to poi; for example, 10 gives 0.5.
  step_ = 0.05 * (poi_ - E).NormL2();
}

int TrackballControl::RotateAroundPOI(double ax, double ay, double az, double angle) {
  if (camera_ == nullptr) return -1;
  if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
  Vector3 E, U;
  CentreAndUp_(E, U);
  const Vector3 axis(ax, ay, az);
  // Rotates both the offset from poi and the up vector by the same axis and angle, so the camera
  // orbits while still facing poi.
  return camera_->SetExtrinsics(poi_ + Rotated(axis, angle, E - poi_), poi_,
                                Rotated(axis, angle, U));
}

int TrackballControl::RotateAroundViewingDirection(double angle) {
  if (camera_ == nullptr) return -1;
  if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
  Vector3 E, U;
  CentreAndUp_(E, U);
  Vector3 d = poi_ - E;
  if (d.NormL2() == 0.0) {
    KOV_ERR("point of interest equals camera center\n");
    if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
    // When poi coincides with the centre, the roll axis falls back to the rotation's third column.
    d = Column(Rotation_(), 2);
  }
  return camera_->SetExtrinsics(E, poi_, Rotated(d, angle, U));
}

int TrackballControl::MoveInViewingDirection(double x) {
  if (camera_ == nullptr) return -1;
  if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
  const RMatrix R = Rotation_();
  const Vector3 E = PoseValid_() ? camera_->GetC() : Vector3(0.0, 0.0, 0.0);
  const Vector3 d = poi_ - E;
  double l = d.NormL2();
  Vector3 direction(0.0, 0.0, 1.0);
  // When poi coincides with the centre, the direction defaults to +z with a length of 1.
  if (TARV::Equal(l, 0.0, DBL_EPSILON))
    l = 1.0;
  else
    direction = d / l;
  const double zNear = camera_->GetZNear();
  // Forward moves are clamped to stop at zNear before poi. For example, with l = 10 and zNear = 1,
  // x = 12 gives a step of 9. Backward moves (x < 0) are never clamped.
  const double step = l > zNear + x ? x : l - zNear;
  return camera_->SetPose(E + step * direction, R);
}

bool TrackballControl::ScalarEvent(double value) {
  MoveInViewingDirection(value);
  return true;
}

bool TrackballControl::LeftMouseMoved(int x0, int x1, int y0, int y1) {
  if (camera_ == nullptr) return false;
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
  const RMatrix R = Rotation_();
  Vector3 s0, s1;
  // Maps viewport pixels to [-1, 1] with both axes flipped: the left edge gives a = 1 and the
  // right edge -1. The drag is ignored if either end lies off the sphere.
  if (!OnSphere(1.0 - 2.0 * (x0 - v[0]) / v[2], 1.0 - 2.0 * (y0 - v[1]) / v[3], s0)) return false;
  if (!OnSphere(1.0 - 2.0 * (x1 - v[0]) / v[2], 1.0 - 2.0 * (y1 - v[1]) / v[3], s1)) return false;
  // Rotates the sphere points from camera axes into world axes with R, so the axis p1 × p0 is a
  // world axis. The angle between the points sets the rotation.
  const Vector3 p0 = R * s0, p1 = R * s1;
  Vector3 axis;
  p1.CrossProduct(p0, axis);
  RotateAroundPOI(axis[0], axis[1], axis[2], AngleOf(p1.ScalarProduct(p0)));
  return true;
}

bool TrackballControl::LeftAndRightMouseMoved(int x0, int x1, int y0, int y1) {
  if (camera_ == nullptr) return false;
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
  Vector3 E, U;
  CentreAndUp_(E, U);
  // Positions are measured from the viewport's centre, using only its width and height and not its
  // offset.
  Vector3 a(x0 - v[2] / 2.0, y0 - v[3] / 2.0, 0.0), b(x1 - v[2] / 2.0, y1 - v[3] / 2.0, 0.0);
  // A position at the centre has no direction to roll from or to.
  if (a.NormL2() <= DBL_EPSILON || b.NormL2() <= DBL_EPSILON) return false;
  a.Normalize();
  b.Normalize();
  Vector3 c;
  a.CrossProduct(b, c);
  double angle = AngleOf(a.ScalarProduct(b));
  // The sign follows whether the cross product points along the viewing direction towards poi.
  if (c.ScalarProduct(poi_ - E) > 0.0) angle = -angle;
  RotateAroundViewingDirection(angle);
  return true;
}

bool TrackballControl::MiddleMouseMoved(int x0, int x1, int y0, int y1) {
  if (camera_ == nullptr) return false;
  if (!PoseValid_()) KOV_ERR("TrackballControl: PoseInvalid");
  Vector3 E, U;
  CentreAndUp_(E, U);
  const Vector3 o = poi_ - E;
  // Projects poi and shifts it against the drag, then unprojects it at the same distance. Moving
  // the camera by the same offset keeps both the viewing direction and the distance.
  TARV::HomgPoint2D p = camera_->Project(TARV::HomgPoint3D(poi_[0], poi_[1], poi_[2]), 0, false);
  p[0] += x0 - x1;
  p[1] += y0 - y1;
  poi_ = camera_->UnProjectToPoint(p, o.NormL2(), 0, false);
  camera_->SetExtrinsics(poi_ - o, poi_, U);
  return true;
}

bool TrackballControl::RightMouseMoved(int, int, int y0, int y1) {
  const int dy = y0 - y1;
  if (dy == 0) return false;
  // An upward drag (y0 > y1) moves back one step and a downward drag moves forward one step,
  // however far the mouse went.
  MoveInViewingDirection(dy > 0 ? -step_ : step_);
  return true;
}

bool TrackballControl::LeftMouseDoubleClicked(int x, int y, int) {
  if (camera_ == nullptr) return false;
  if (!camera_->ToViewportCoordinates(x, y)) {
    KOV_ERR("outside used viewport!");
    return false;
  }
  const TARV::HomgPoint3D Q = camera_->UnProject(TARV::HomgPoint2D(x, y));
  // An unprojected point at infinity (w = 0) leaves poi unchanged, yet the click still counts as
  // handled.
  if (Q[3] != 0.0) SetPointOfInterest(Vector3(Q[0], Q[1], Q[2]));
  return true;
}

}  // namespace KOV
