#pragma once
// Receivers of the viewer's input events.
//
// A render context forwards every mouse, key, timer and resize event first to its controller,
// then to its scenes and further listeners, by the rules of the context. Every event operation
// answers whether it handled the event; the defaults handle nothing. Coordinates and key codes
// are those of the window context.

#include <string>

#include "Base/Common/Debug.h"

namespace KOV {

class GLProjection;

class ControlInterface : public TARV::Debug {
 public:
  virtual std::string GetName() const { return name_; }
  virtual ~ControlInterface() = default;
  virtual bool ScalarEvent(double) { return false; }
  virtual bool LeftMouseDoubleClicked(int, int, int) { return false; }
  virtual bool LeftMouseDown(int, int) { return false; }
  virtual bool LeftMouseMoved(int, int, int, int) { return false; }
  virtual bool LeftMouseUp(int, int) { return false; }
  virtual bool RightMouseDown(int, int) { return false; }
  virtual bool RightMouseDoubleClicked(int, int) { return false; }
  virtual bool RightMouseMoved(int, int, int, int) { return false; }
  virtual bool MiddleMouseMoved(int, int, int, int) { return false; }
  virtual bool LeftAndRightMouseMoved(int, int, int, int) { return false; }
  virtual bool SpecialKeyPressed(int) { return false; }
  virtual bool KeyPressed(int, int, int) { return false; }
  /// True asks for a redraw.
  virtual bool TimerExpired() { return false; }
  virtual bool Reshape(int, int) { return false; }
  virtual bool FrameRendered() { return false; }

  void SetName(const std::string& name) { name_ = name; }

 protected:
  std::string name_;
};

/// A render context's first receiver of input, which also gets the context's camera.
class Controller : public ControlInterface {
 public:
  virtual void SetGLProjection(GLProjection* camera) = 0;
};

}  // namespace KOV
