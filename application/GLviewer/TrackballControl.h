#pragma once
// The 3-D view's mouse navigation: a virtual trackball around a point of interest P.
//
//   left drag         rotation about P: both mouse positions are lifted onto the sphere
//                     a² + b² + c² = √2 over the viewport (a, b in [−1, 1], a to the left and
//                     b up), turned into the world by the camera's rotation; the camera turns
//                     about P by the angle between them, about their cross product
//   left+right drag   roll about the line from the camera centre E to P by the angle between
//                     the two positions seen from the viewport's centre
//   middle drag       panning: P moves to the point at the same distance along the ray through
//                     the shifted pixel, the camera moves with it
//   right drag        a step of s towards P (mouse down) or away (mouse up), never closer to P
//                     than the near clipping distance
//   left double click P becomes the rendered surface point under the mouse
//
// Each new P sets the step s to 5 % of the distance |P − E|. Without a valid camera pose the
// operations report it and go on with the identity rotation, up (0, 1, 0) and E at the origin.

#include "Base/Math/Vector3.h"
#include "GLviewer/TrackballBase.h"
#include "Geometry/RMatrix.h"

namespace KOV {

class TrackballControl : public TrackballBase {
 public:
  bool ScalarEvent(double value) override;
  bool LeftMouseDoubleClicked(int x, int y, int modifier) override;
  bool LeftMouseMoved(int x0, int x1, int y0, int y1) override;
  bool RightMouseMoved(int x0, int x1, int y0, int y1) override;
  bool MiddleMouseMoved(int x0, int x1, int y0, int y1) override;
  bool LeftAndRightMouseMoved(int x0, int x1, int y0, int y1) override;
  /// Stores the camera and places P 10 units ahead of camera 0 of its rig.
  void SetGLProjection(GLProjection* camera) override;

  void SetPointOfInterest(const TARV::Vector3& point);
  const TARV::Vector3& GetPointOfInterest() const { return poi_; }
  /// The results are those of the camera's pose setters; -1 without a camera.
  int RotateAroundPOI(double ax, double ay, double az, double angle);
  int RotateAroundViewingDirection(double angle);
  int MoveInViewingDirection(double distance);

 private:
  bool PoseValid_() const;
  /// Centre and up vector, or the origin and (0, 1, 0) for an invalid pose.
  void CentreAndUp_(TARV::Vector3& centre, TARV::Vector3& up) const;
  TARV::RMatrix Rotation_() const;

  TARV::Vector3 poi_{0.0, 0.0, 0.0};
};

}  // namespace KOV
