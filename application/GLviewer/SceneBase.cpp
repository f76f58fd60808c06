/*
 * Box geometry, constant-velocity collision timing and momentum exchange for scenes, plus the
 * Render wrapper that applies a scene's colour mask. The collision methods read both boxes through
 * the virtual GetBoundingBox and build them with the shared Corners and Planes helpers, so a
 * subclass that supplies its box gets intersection, timing and response. Render draws only visible
 * scenes and restores the write mask it found.
 */
#include "GLviewer/SceneBase.h"

#include <GL/glew.h>

#include <array>

namespace KOV {

using TARV::Vector3;

namespace {

struct Plane {
  Vector3 n;
  double d;
  // The signed distance to the plane for a unit normal; it is ≥ 0 on the inner side.
  double Evaluate(const Vector3& p) const { return n.ScalarProduct(p) + d; }
};

std::array<Vector3, 8> Corners(const Vector3& min, const Vector3& max) {
  return {Vector3(min[0], min[1], min[2]), Vector3(max[0], min[1], min[2]),
          Vector3(max[0], max[1], min[2]), Vector3(min[0], max[1], min[2]),
          Vector3(min[0], min[1], max[2]), Vector3(max[0], min[1], max[2]),
          Vector3(max[0], max[1], max[2]), Vector3(min[0], max[1], max[2])};
}

std::array<Plane, 6> Planes(const Vector3& min, const Vector3& max) {
  // Each d places its plane on a face; for z = min.z, n = (0, 0, 1) and d = −min.z, so z − min.z ≥
  // 0 inside.
  return {Plane{Vector3(0, 0, 1), -min[2]}, Plane{Vector3(0, 0, -1), max[2]},
          Plane{Vector3(0, 1, 0), -min[1]}, Plane{Vector3(0, -1, 0), max[1]},
          Plane{Vector3(1, 0, 0), -min[0]}, Plane{Vector3(-1, 0, 0), max[0]}};
}

// Bounds are inclusive, so a point lying exactly on a face counts as inside.
bool Inside(const Vector3& p, const Vector3& min, const Vector3& max) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < min[i] || p[i] > max[i]) return false;
  }
  return true;
}

}  // namespace

SceneBase::SceneBase() {
  name_ = "unnamed control listener";
}

void SceneBase::SetGLProjection(GLProjection* camera) {
  camera_ = camera;
  // Attaching a camera also makes the scene visible again.
  visible_ = true;
}

void SceneBase::GetBoundingBox(Vector3& min, Vector3& max) {
  min = Vector3(0, 0, 0);
  max = Vector3(0, 0, 0);
}

bool SceneBase::Intersects(SceneBase* other) {
  Vector3 min, max, otherMin, otherMax;
  GetBoundingBox(min, max);
  other->GetBoundingBox(otherMin, otherMax);
  const auto corners = Corners(min, max);
  // Each face of the other box must have at least one of this box's corners on its inner side. For
  // example, x in [0, 1] against [2, 3] fails at the face x = 2, since x − 2 < 0 at every corner.
  for (const Plane& plane : Planes(otherMin, otherMax)) {
    bool found = false;
    for (const Vector3& c : corners) found = found || plane.Evaluate(c) >= 0;
    if (!found) return false;
  }
  return true;
}

double SceneBase::TimeToCollision(SceneBase* other, Vector3& normal) {
  Vector3 min, max, otherMin, otherMax;
  GetBoundingBox(min, max);
  other->GetBoundingBox(otherMin, otherMax);
  const Vector3 v = velocity_ - other->velocity_;
  double result = 1e100;
  // This box's corners moving into the other box's faces.
  for (const Plane& plane : Planes(otherMin, otherMax)) {
    Vector3 n = plane.n;
    n.Normalize();
    // Faces parallel to the motion (nv near 0) are never reached, so they are skipped.
    const double nv = n.ScalarProduct(v);
    if (std::abs(nv) <= 1e-9) continue;
    for (const Vector3& c : Corners(min, max)) {
      // Solves n·(c + v t) + d = 0: a corner at x = 1 moving at v = (2, 0, 0) reaches x = 5 at t =
      // (−1 + 5) / 2 = 2.
      const double t = (-n.ScalarProduct(c) - plane.d) / nv;
      // Only future hits that land on the face itself, within the other box's bounds, can replace
      // the earliest time found so far.
      if (t > 0 && t < result && Inside(c + v * t, otherMin, otherMax)) {
        result = t;
        normal = n;
      }
    }
  }
  // The other box's corners, moving by −v, into this box's faces.
  for (const Plane& plane : Planes(min, max)) {
    Vector3 n = plane.n;
    n.Normalize();
    const double nv = n.ScalarProduct(v);
    if (std::abs(nv) <= 1e-9) continue;
    for (const Vector3& c : Corners(otherMin, otherMax)) {
      // The same equation for c − v t, so the sign of the numerator flips.
      const double t = (n.ScalarProduct(c) + plane.d) / nv;
      if (t > 0 && t < result && Inside(c - v * t, min, max)) {
        result = t;
        normal = n;
      }
    }
  }
  return result;
}

void SceneBase::CollisionResponse(SceneBase* other, Vector3 normal) {
  if (other->excluded_) return;
  const Vector3 r = velocity_ - other->velocity_;
  // Boxes at rest relative to each other exchange nothing.
  if (r.NormL2() < 1e-10) return;
  Vector3 n = normal;
  if (normal[0] == -1e10) {
    Vector3 min, max, otherMin, otherMax;
    GetBoundingBox(min, max);
    other->GetBoundingBox(otherMin, otherMax);
    n = (min * 0.5 + max * 0.5) - (otherMin * 0.5 + otherMax * 0.5);
    // If the centres coincide, the direction of the relative velocity is used instead.
    if (n.NormL2() < 1e-10) n = r;
  }
  n = n * (1.0 / n.NormL2());
  const double u1 = velocity_.ScalarProduct(n);
  const double u2 = other->velocity_.ScalarProduct(n);
  double m1 = mass_, m2 = other->mass_;
  // A negative mass is weighted 1 against 0, so its normal speed is kept (e1 = u1). A wall at rest
  // sends a body arriving at u2 = −3 back at 3e. This scene is checked first, so when both masses
  // are negative it acts as the wall.
  if (m1 < 0) {
    m1 = 1;
    m2 = 0;
  } else if (m2 < 0) {
    m1 = 0;
    m2 = 1;
  }
  const double e = (elasticity_ + other->elasticity_) * 0.5;
  const double w = (m1 * u1 + m2 * u2) / (m1 + m2);
  // With equal masses and e = 1 the normal speeds are swapped: u1 = 2 and u2 = 0 give e1 = 0 and
  // e2 = 2.
  const double e1 = ((m1 - m2) * u1 + 2 * m2 * u2) / (m1 + m2);
  const double e2 = ((m2 - m1) * u2 + 2 * m1 * u1) / (m1 + m2);
  const double u1n = e * e1 + (1 - e) * w;
  const double u2n = e * e2 + (1 - e) * w;
  // The tangential part of the velocity is scaled by e.
  velocity_ = (velocity_ - n * u1) * e + n * u1n;
  other->velocity_ = (other->velocity_ - n * u2) * e + n * u2n;
}

void SceneBase::DrawBoundingBox() {
  Vector3 min, max;
  GetBoundingBox(min, max);
  const auto c = Corners(min, max);
  // The bottom ring, then the top ring, then the four vertical edges, using the corner numbering
  // of Corners.
  static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {5, 1}, {2, 6}, {3, 7}};
  glColor3f(255, 0, 0);  // clamped by OpenGL: pure red
  glBegin(GL_LINES);
  for (const auto& e : edges) {
    glVertex3d(c[e[0]][0], c[e[0]][1], c[e[0]][2]);
    glVertex3d(c[e[1]][0], c[e[1]][1], c[e[1]][2]);
  }
  glEnd();
}

void SceneBase::SetColorMask(bool r, bool g, bool b, bool a) {
  colorMask_[0] = r;
  colorMask_[1] = g;
  colorMask_[2] = b;
  colorMask_[3] = a;
}

void SceneBase::GetColorMask(bool mask[4]) const {
  for (int i = 0; i < 4; ++i) mask[i] = colorMask_[i];
}

void SceneBase::Render() {
  if (!visible_) return;
  GLboolean saved[4];
  // Saves the mask in force so that the scene's own mask does not carry over into later drawing.
  glGetBooleanv(GL_COLOR_WRITEMASK, saved);
  glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
  if (drawBoundingBox_) DrawBoundingBox();
  Draw();
  glColorMask(saved[0], saved[1], saved[2], saved[3]);
}

}  // namespace KOV
