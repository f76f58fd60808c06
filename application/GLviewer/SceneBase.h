#pragma once
// The drawable object of the viewer.
//
// A scene remembers the camera it is drawn through, whether it is visible, the colour write
// mask in force while it draws and, for scenes that animate through Move, a simple rigid body:
// an axis-aligned bounding box, a mass (negative: immovable), a velocity and an elasticity.
//
// Boxes: the eight corners of (min, max) are numbered bottom face first, counter-clockwise,
// (min.x, min.y, min.z), (max.x, min.y, min.z), (max.x, max.y, min.z), (min.x, max.y, min.z),
// then the same at max.z; the six face planes (a, b, c, d), with a·x + b·y + c·z + d ≥ 0 inside,
// are z = min.z, z = max.z, y = min.y, y = max.y, x = min.x, x = max.x in that order.
//
// Collisions treat the boxes as moving without rotation: TimeToCollision is the first time at
// which a corner of one box, moving with the relative velocity, reaches a face of the other;
// CollisionResponse exchanges normal momentum with the mean elasticity e, blending the elastic
// result (weight e) with the common velocity (weight 1 − e) and scaling the tangential parts
// by e. An immovable scene acts as an infinitely heavy wall.

#include "Base/Math/Vector3.h"
#include "GLviewer/ControlInterface.h"

namespace KOV {

class SceneBase : public ControlInterface {
 public:
  SceneBase();

  /// Stores the camera and makes the scene visible.
  virtual void SetGLProjection(GLProjection* camera);
  virtual GLProjection* GetGLProjection() { return camera_; }
  virtual void SetDrawBoundingBox(bool draw) { drawBoundingBox_ = draw; }
  /// Called by the drawing pass before the scene is drawn while the camera is marked changed.
  virtual void GLProjectionChanged() {}
  /// Both corners zero means no box.
  virtual void GetBoundingBox(TARV::Vector3& min, TARV::Vector3& max);
  virtual bool Intersects(SceneBase* other);
  /// 1e100 when no corner ever reaches a face (normal unchanged then).
  virtual double TimeToCollision(SceneBase* other, TARV::Vector3& normal);
  /// A normal whose x is −1e10 stands for none: the centres' difference is used instead.
  virtual void CollisionResponse(SceneBase* other, TARV::Vector3 normal);
  virtual void Move(double) {}
  virtual void DrawBoundingBox();
  virtual void Draw() = 0;
  /// Whether the scene computes every pixel of a camera that OpenGL cannot project (spherical
  /// or cylindric) from the pixel's own ray; the camera then draws it once, straight into its
  /// image, instead of into the faces of its fisheye cube.
  virtual bool DrawsPixelRays() const { return false; }

  /// Draws a visible scene with its colour mask (and box), restoring the mask after.
  void Render();

  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  void SetColorMask(bool r, bool g, bool b, bool a);
  void GetColorMask(bool mask[4]) const;
  void SetMass(double mass) { mass_ = mass; }
  double GetMass() const { return mass_; }
  void SetVelocity(const TARV::Vector3& v) { velocity_ = v; }
  const TARV::Vector3& GetVelocity() const { return velocity_; }
  void SetExcludedFromCollisions(bool excluded) { excluded_ = excluded; }
  void SetElasticity(double elasticity) { elasticity_ = elasticity; }

 protected:
  int drawMode_ = 0;
  bool visible_ = true;
  GLProjection* camera_ = nullptr;
  bool colorMask_[4] = {true, true, true, true};
  double mass_ = -1.0;
  TARV::Vector3 velocity_{0.0, 0.0, 0.0};
  bool excluded_ = false;
  double elasticity_ = 0.95;
  bool drawBoundingBox_ = false;
};

}  // namespace KOV
