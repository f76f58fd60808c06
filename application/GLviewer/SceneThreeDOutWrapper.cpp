/*
 * Draws a collector held by pointer: images first, then face sets chosen by draw mode, then the
 * parts selected by flag bits. The scene's box, motion and centre are derived from the same
 * collector. A null collector turns Draw and Move into no-ops, and it makes the box and centre the
 * origin. The destructor deletes the collector only when ownership was set.
 */
#include "GLviewer/SceneThreeDOutWrapper.h"

namespace KOV {

using TARV::Vector3;

SceneThreeDOutWrapper::~SceneThreeDOutWrapper() {
  if (ownsCollector_) delete threeDOut;
}

void SceneThreeDOutWrapper::AddDrawFlag(int flag) {
  // A flag is refused if it shares any bit with the current flags. For example, with 1 set, adding
  // 3 leaves 1, and adding 4 then gives 5.
  if ((drawFlags_ & flag) == 0) drawFlags_ |= flag;
}

void SceneThreeDOutWrapper::Draw() {
  if (threeDOut == nullptr) return;
  threeDOut->OpenGLOutImages(true);
  // Modes other than 0 and 1 draw no face sets.
  if (drawMode_ == 0) {
    threeDOut->OpenGLOutIndexedFaceSets();
  } else if (drawMode_ == 1) {
    // The current projection is handed over on every draw, so the splat depth pass pushes faces
    // away from the viewpoint of this frame. The tolerance is 2 % of the splat collectors' largest
    // extent.
    splatRenderer_.SetGLProjection(GetGLProjection());
    splatRenderer_.UpdateDepthTolerance(0.02f);
    splatRenderer_.Render();
  }
  // Set only when it changes: scenes in several contexts may draw one collector side by side.
  const bool ellipsoids = (drawFlags_ & 4) != 0;
  if (threeDOut->GetParameters().DrawCameraEllipsoids != ellipsoids)
    threeDOut->SetDrawCameraEllipsoids(ellipsoids);
  if ((drawFlags_ & 1) != 0) {
    threeDOut->OpenGLOutPMatrices();
    threeDOut->OpenGLOutWorldCoordinateSystem();
  }
  threeDOut->OpenGLOutPoints();
  threeDOut->OpenGLOutLines();
  if ((drawFlags_ & 2) != 0) threeDOut->OpenGLOutEllipsoids();
}

void SceneThreeDOutWrapper::GetBoundingBox(Vector3& min, Vector3& max) {
  if (threeDOut == nullptr) {
    min = max = Vector3(0.0, 0.0, 0.0);
    return;
  }
  threeDOut->GetBoundingBox(min, max);
  // The zero box, as from an empty collector, is returned unwidened.
  if (min.NormL2() == 0.0 && max.NormL2() == 0.0) return;
  for (int i = 0; i < 3; ++i) {
    min[i] -= 1e-10;
    max[i] += 1e-10;
    // The 1 % is taken of the already widened side. For a side of 1, d = 0.01 × (1 + 2e-10), so
    // min goes from 0 to about -0.010000000102.
    const double d = 0.01 * (max[i] - min[i]);
    min[i] -= d;
    max[i] += d;
  }
}

void SceneThreeDOutWrapper::Move(double dt) {
  // The collector itself is translated, so its box and centre move with the scene.
  if (threeDOut != nullptr) threeDOut->Translate(velocity_ * dt);
}

Vector3 SceneThreeDOutWrapper::GetCenter() {
  return threeDOut != nullptr ? threeDOut->GetCenterOfPoints() : Vector3(0.0, 0.0, 0.0);
}

}  // namespace KOV
