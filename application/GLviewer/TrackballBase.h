#pragma once
// Controllers that move the OpenGL camera's pose (its extrinsics) from input events.
//
// TrackballBase keeps the camera it moves and the step a single move along the viewing
// direction covers; special keys 13 and 14 grow and shrink the step by 10 %.

#include "GLviewer/ControlInterface.h"

namespace KOV {

class ExtrinsicsControlBase : public Controller {};

class TrackballBase : public ExtrinsicsControlBase {
 public:
  TrackballBase() { SetName("unnamed control listener"); }
  void SetGLProjection(GLProjection* camera) override { camera_ = camera; }
  /// Every key counts as handled.
  bool SpecialKeyPressed(int code) override;

  double GetStep() const { return step_; }

 protected:
  GLProjection* camera_ = nullptr;
  double step_ = 0.2;
};

}  // namespace KOV
