/*
 * Ties a camera, its scenes, an optional controller, listeners and inset views to one GL context;
 * it draws frames and forwards input events. Render makes the context current, initialises
 * blending once, clears, optionally fits the clip planes to the scenes' bounding boxes, lets the
 * camera draw every scene, draws the insets on top, and then tells scenes and listeners the frame
 * is done. The scenes and the controller are handed the current camera whenever either is set, so
 * they all share one GLProjection. Image reads go to the camera and return -1 while none is set.
 */
#include "GLviewer/RenderContextBase.h"

#include <GL/glew.h>

#include "Base/Common/Diagnostics.h"
#include "GLviewer/SceneBase.h"

namespace KOV {

std::mutex& RenderMutex() {
  static std::mutex mutex;
  return mutex;
}

namespace {
// Created before the program's entry point, so no two threads race to construct it.
[[maybe_unused]] std::mutex& renderMutexAtStartUp = RenderMutex();
}  // namespace

RenderContextBase::RenderContextBase() {
  name_ = "unnamed control listener";
}

void RenderContextBase::AppendScene(SceneBase* scene) {
  // A scene added later gets the camera current at that moment; SetGLProjection updates the scenes
  // already added.
  scene->SetGLProjection(camera_);
  scenes_.push_back(scene);
}

void RenderContextBase::DeleteSceneAt(unsigned int index) {
  if (index >= scenes_.size()) {
    KOV_ERR("Index out of range");
    return;
  }
  scenes_.erase(scenes_.begin() + index);
}

void RenderContextBase::SetController(Controller* controller) {
  controller_ = controller;
  // A null controller is allowed and turns off forwarding to the controller.
  if (controller_ != nullptr) controller_->SetGLProjection(camera_);
}

void RenderContextBase::SetGLProjection(GLProjection* camera) {
  if (camera == nullptr) {
    KOV_ERR("RenderContextBase: specified camera is NULL");
    return;
  }
  camera_ = camera;
  // The stored clear colour goes to the new camera, so a colour set before any camera existed is
  // not lost.
  camera_->SetClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
  for (SceneBase* scene : scenes_) scene->SetGLProjection(camera_);
  if (controller_ != nullptr) controller_->SetGLProjection(camera_);
}

void RenderContextBase::SetClearColor(float r, float g, float b, float a) {
  clearColor_[0] = r;
  clearColor_[1] = g;
  clearColor_[2] = b;
  clearColor_[3] = a;
  if (camera_ != nullptr) camera_->SetClearColor(r, g, b, a);
}

int RenderContextBase::Render() {
  // The lock is deferred so that the mutex is held only when frames are serialised, and it is
  // released on every return path.
  std::unique_lock<std::mutex> lock(RenderMutex(), std::defer_lock);
  if (framesUnderRenderMutex_) lock.lock();
  // The context is made current before any GL call, including those in Init_ and the clear.
  MakeCurrent();
  if (camera_ == nullptr) {
    KOV_ERR("No GLProjection object set!\n");
    return -1;
  }
  if (!initialized_) Init_();
  glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Runs before the draw, so the new clip planes apply to this frame.
  if (autoClipping_) AutoClip_();
  const int result = camera_->Draw(scenes_, background_);
  // Runs after the main draw, so the insets paint over it.
  for (InsetView* inset : insets_) DrawInset_(*inset);
  for (SceneBase* scene : scenes_) scene->FrameRendered();
  for (ControlInterface* listener : listeners_) listener->FrameRendered();
  return result;
}

void RenderContextBase::Init_() {
  GLint alphaBits = 0, depthBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  // Blending is enabled only when the frame buffer has alpha bits and blendWhenAlpha_ is set.
  if (alphaBits > 0 && blendWhenAlpha_) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  if (depthBits == 0) KOV_ERR("No depth buffer was found most functionality is unavailable!");
  initialized_ = true;
}

void RenderContextBase::AutoClip_() {
  double zNear = 0.0, zFar = 0.0;
  bool found = false;
  for (SceneBase* scene : scenes_) {
    TARV::Vector3 min, max;
    scene->GetBoundingBox(min, max);
    // A box with both corners at the origin is treated as unavailable and skipped.
    if (min.NormL2() == 0.0 && max.NormL2() == 0.0) continue;
    const TARV::Vector3 half = (max - min) * 0.5;
    const TARV::Vector3 centre = min + half;
    const double d = (centre - camera_->GetC()).NormL2();
    const double r = half.NormL2();
    // Each box is replaced by its bounding sphere. For example, box (0,0,0)-(2,2,2) with the
    // camera at (1,1,11) gives centre (1,1,1), d = 10 and r ≈ 1.73, so n ≈ 8.27 and f ≈ 11.73.
    const double n = d - r, f = d + r;
    if (zNear == 0.0) zNear = n;  // 0 stands for a near distance not set yet
    if (n < zNear) zNear = n;
    if (f > zFar) zFar = f;
    found = true;
  }
  if (!found) {
    KOV_ERR("autoclipping active but no bounding boxes could be retrieved.");
    return;
  }
  // Adds a 10 % margin each way, so 8.27 and 11.73 become 7.44 and 12.90. zNear is kept at 0.001
  // or more, and zFar at least 1 % beyond zNear.
  zNear *= 0.9;
  if (zNear < 0.001) zNear = 0.001;
  zFar *= 1.1;
  if (zFar < zNear * 1.01) zFar = zNear * 1.01;
  camera_->SetZFar(static_cast<float>(zFar));
  camera_->SetZNear(static_cast<float>(zNear));
}

void RenderContextBase::DrawInset_(InsetView& inset) {
  GLint saved[4];
  glGetIntegerv(GL_VIEWPORT, saved);
  // The inset draws into its own viewport, and the caller's viewport is restored at the end.
  glViewport(inset.x, inset.y, inset.width, inset.height);
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // GL_ALWAYS with a quad at z = 1 paints the inset's colour and far depth over whatever was drawn
  // beneath, so the inset camera starts on a fresh depth buffer.
  glDepthFunc(GL_ALWAYS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // Identity matrices make the quad at plus and minus 1 cover exactly the inset viewport.
  glLoadIdentity();
  glColor4f(inset.r, inset.g, inset.b, inset.a);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, 1);
  glVertex3f(1, -1, 1);
  glVertex3f(1, 1, 1);
  glVertex3f(-1, 1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  if (inset.camera != nullptr) inset.camera->Draw(inset.scenes, inset.background);
  glViewport(saved[0], saved[1], saved[2], saved[3]);
}

int RenderContextBase::GetImage(TARV::Image<unsigned char>& image) {
  if (camera_ == nullptr) {
    KOV_ERR("No camera set!\n");
    return -1;
  }
  camera_->GetImage(image);
  return 0;
}

int RenderContextBase::GetGreyImage(TARV::Image<unsigned char>& image) {
  if (camera_ == nullptr) {
    KOV_ERR("No camera set!\n");
    return -1;
  }
  camera_->GetGreyImage(image);
  return 0;
}

int RenderContextBase::GetDepthMap(TARV::Image<float>& image, float invalid) {
  if (camera_ == nullptr) {
    KOV_ERR("No camera set!\n");
    return -1;
  }
  return camera_->GetDepthMap(image, invalid);
}

int RenderContextBase::GetZBuffer(TARV::Image<float>& image) {
  if (camera_ == nullptr) {
    KOV_ERR("No camera set!\n");
    return -1;
  }
  return camera_->GetZBuffer(image);
}

int RenderContextBase::GetMetricZMap(TARV::Image<float>& image, float invalid) {
  if (camera_ == nullptr) {
    KOV_ERR("No camera set!\n");
    return -1;
  }
  return camera_->GetMetricZMap(image, invalid);
}

// ---- event forwarding ---------------------------------------------------------------------

bool RenderContextBase::ScalarEvent(double value) {
  return controller_ != nullptr && controller_->ScalarEvent(value);
}

bool RenderContextBase::LeftMouseUp(int x, int y) {
  return controller_ != nullptr && controller_->LeftMouseUp(x, y);
}

namespace {

/// Controller, every scene and every listener; the controller's answer OR any listener's.
template <class Event>
bool ClickAll(Controller* controller, const std::vector<SceneBase*>& scenes,
              const std::vector<ControlInterface*>& listeners, Event event) {
  // Scenes are called but their answers are ignored. Because event(listener) comes before the ||,
  // every listener is called even after the event has been handled.
  bool handled = controller != nullptr && event(controller);
  for (SceneBase* scene : scenes) event(scene);
  for (ControlInterface* listener : listeners) handled = event(listener) || handled;
  return handled;
}

/// Controller, every scene and every listener; the OR of all answers.
template <class Event>
bool AnyOf(Controller* controller, const std::vector<SceneBase*>& scenes,
           const std::vector<ControlInterface*>& listeners, Event event) {
  bool handled = controller != nullptr && event(controller);
  // Unlike in ClickAll, the scenes' answers count here.
  for (SceneBase* scene : scenes) handled = event(scene) || handled;
  for (ControlInterface* listener : listeners) handled = event(listener) || handled;
  return handled;
}

/// Controller first; unless it handles the drag, every scene, and false.
template <class Event>
bool Drag(Controller* controller, const std::vector<SceneBase*>& scenes, Event event) {
  const bool handled = controller != nullptr && event(controller);
  // A drag the controller handles reaches no scene.
  if (handled || scenes.empty()) return handled;
  for (SceneBase* scene : scenes) event(scene);
  return false;
}

}  // namespace

bool RenderContextBase::LeftMouseDoubleClicked(int x, int y, int modifier) {
  return ClickAll(controller_, scenes_, listeners_,
                  [&](ControlInterface* c) { return c->LeftMouseDoubleClicked(x, y, modifier); });
}

bool RenderContextBase::LeftMouseDown(int x, int y) {
  return ClickAll(controller_, scenes_, listeners_,
                  [&](ControlInterface* c) { return c->LeftMouseDown(x, y); });
}

bool RenderContextBase::RightMouseDown(int x, int y) {
  return ClickAll(controller_, scenes_, listeners_,
                  [&](ControlInterface* c) { return c->RightMouseDown(x, y); });
}

bool RenderContextBase::RightMouseDoubleClicked(int x, int y) {
  // Stops at the first receiver that handles the event, trying the controller, then the scenes,
  // then the listeners.
  if (controller_ != nullptr && controller_->RightMouseDoubleClicked(x, y)) return true;
  for (SceneBase* scene : scenes_) {
    if (scene->RightMouseDoubleClicked(x, y)) return true;
  }
  for (ControlInterface* listener : listeners_) {
    if (listener->RightMouseDoubleClicked(x, y)) return true;
  }
  return false;
}

bool RenderContextBase::LeftMouseMoved(int oldX, int x, int oldY, int y) {
  return Drag(controller_, scenes_,
              [&](ControlInterface* c) { return c->LeftMouseMoved(oldX, x, oldY, y); });
}

bool RenderContextBase::RightMouseMoved(int oldX, int x, int oldY, int y) {
  return Drag(controller_, scenes_,
              [&](ControlInterface* c) { return c->RightMouseMoved(oldX, x, oldY, y); });
}

bool RenderContextBase::MiddleMouseMoved(int oldX, int x, int oldY, int y) {
  return Drag(controller_, scenes_,
              [&](ControlInterface* c) { return c->MiddleMouseMoved(oldX, x, oldY, y); });
}

bool RenderContextBase::LeftAndRightMouseMoved(int oldX, int x, int oldY, int y) {
  return Drag(controller_, scenes_,
              [&](ControlInterface* c) { return c->LeftAndRightMouseMoved(oldX, x, oldY, y); });
}

bool RenderContextBase::SpecialKeyPressed(int key) {
  return AnyOf(controller_, scenes_, listeners_,
               [&](ControlInterface* c) { return c->SpecialKeyPressed(key); });
}

bool RenderContextBase::TimerExpired() {
  return AnyOf(controller_, scenes_, listeners_,
               [](ControlInterface* c) { return c->TimerExpired(); });
}

bool RenderContextBase::KeyPressed(int character, int x, int y) {
  AnyOf(controller_, scenes_, listeners_,
        [&](ControlInterface* c) { return c->KeyPressed(character, x, y); });
  // Reports the key as handled whatever the receivers answered.
  return true;
}

bool RenderContextBase::Reshape(int width, int height) {
  // The context is made current first, since the viewport belongs to the context.
  MakeCurrent();
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  if (!centeredViewport_) {
    glViewport(0, 0, width, height);
  } else {
    const auto axis = [](int current, int size, int& offset, int& extent) {
      if (current > size) {
        offset = 0;
        extent = size;
      } else {
        extent = current;
        // Keeps the current size and centres it: a 640 x 480 viewport in an 800 x 600 window gets
        // offset (80, 60). A viewport larger than the window is cut to the window's size and
        // placed at 0.
        offset = size / 2 - current / 2;
      }
    };
    int x = 0, y = 0, w = 0, h = 0;
    axis(v[2], width, x, w);
    axis(v[3], height, y, h);
    glViewport(x, y, w, h);
  }
  // Only the controller and the scenes learn of the new size; listeners do not.
  if (controller_ != nullptr) controller_->Reshape(width, height);
  for (SceneBase* scene : scenes_) scene->Reshape(width, height);
  return true;
}

}  // namespace KOV
