#pragma once
// The abstract render context of the viewer.
//
// A context draws an ordered list of scenes and one background scene through its OpenGL camera,
// one frame at a time, and forwards input events to its controller, its scenes and further
// listeners. Every frame of a window context runs under one process-wide render mutex, held
// from making the context current to the last frame-rendered call. An off-screen context draws
// and reads back only its own buffers, on one thread at a time, and renders without it, so that
// the off-screen contexts of several threads draw side by side. The mutex is not recursive:
// nothing called during Render may render again.
//
// Event forwarding (controller first, then scenes, then listeners):
//   ScalarEvent, LeftMouseUp          controller only
//   LeftMouseDoubleClicked, Left/RightMouseDown
//                                     all called; controller's answer OR any listener's
//   RightMouseDoubleClicked           chain until one answers true
//   the four drags                    controller; unless it handles them (or there are no
//                                     scenes), every scene, answering false; no listeners
//   SpecialKeyPressed, TimerExpired   all called; OR of all answers
//   KeyPressed                        all called; true
//   Reshape                           viewport rule, then controller and scenes; true
//
// With autoclipping the near and far distances follow the scenes' bounding boxes: around each
// box's centre at distance d with half-diagonal r, [d − r, d + r]; the union is widened by 10 %
// and near kept above 0.001.
//
// The context owns none of the objects it points to.

#include <mutex>
#include <vector>

#include "Base/Image/Image.h"
#include "GLviewer/ControlInterface.h"
#include "GLviewer/GLProjection.h"

namespace KOV {

class SceneBase;

/// An extra view drawn into a rectangle of the same drawable after the main view.
struct InsetView {
  int x = 0, y = 0, width = 0, height = 0;
  float r = 0, g = 0, b = 0, a = 0;
  GLProjection* camera = nullptr;
  std::vector<SceneBase*> scenes;
  SceneBase* background = nullptr;
};

/// The process-wide render mutex.
std::mutex& RenderMutex();

class RenderContextBase : public ControlInterface {
 public:
  RenderContextBase();

  bool ScalarEvent(double value) override;
  bool LeftMouseDoubleClicked(int x, int y, int modifier) override;
  bool LeftMouseDown(int x, int y) override;
  bool LeftMouseMoved(int oldX, int x, int oldY, int y) override;
  bool LeftMouseUp(int x, int y) override;
  bool RightMouseDown(int x, int y) override;
  bool RightMouseDoubleClicked(int x, int y) override;
  bool RightMouseMoved(int oldX, int x, int oldY, int y) override;
  bool MiddleMouseMoved(int oldX, int x, int oldY, int y) override;
  bool LeftAndRightMouseMoved(int oldX, int x, int oldY, int y) override;
  bool SpecialKeyPressed(int key) override;
  bool KeyPressed(int character, int x, int y) override;
  bool TimerExpired() override;
  bool Reshape(int width, int height) override;

  /// One frame (a window's under the render mutex); the camera's draw result, or -1 without a
  /// camera.
  virtual int Render();
  virtual void MakeCurrent() = 0;
  virtual void Redraw() = 0;
  virtual int GetImage(TARV::Image<unsigned char>& image);
  virtual int GetGreyImage(TARV::Image<unsigned char>& image);
  virtual int GetDepthMap(TARV::Image<float>& image, float invalid);
  virtual int GetZBuffer(TARV::Image<float>& image);
  virtual int GetMetricZMap(TARV::Image<float>& image, float invalid);
  virtual void SetTimer(unsigned int milliseconds) = 0;
  virtual void DeactivateTimer() = 0;

  void AppendScene(SceneBase* scene);
  void DeleteSceneAt(unsigned int index);
  void SetBackgroundScene(SceneBase* scene) { background_ = scene; }
  void SetController(Controller* controller);
  void SetGLProjection(GLProjection* camera);
  GLProjection* GetGLProjection() { return camera_; }
  void SetClearColor(float r, float g, float b, float a);
  void SetAutoClipping(bool on) { autoClipping_ = on; }
  void AddListener(ControlInterface* listener) { listeners_.push_back(listener); }
  void AddInsetView(InsetView* view) { insets_.push_back(view); }
  void SetBlendWhenAlpha(bool on) { blendWhenAlpha_ = on; }
  void SetCenteredViewport(bool on) { centeredViewport_ = on; }
  size_t GetNumScenes() const { return scenes_.size(); }

 protected:
  void Init_();
  void AutoClip_();
  void DrawInset_(InsetView& inset);

  std::vector<SceneBase*> scenes_;
  SceneBase* background_ = nullptr;
  Controller* controller_ = nullptr;
  GLProjection* camera_ = nullptr;
  unsigned int timerInterval_ = 0;
  bool autoClipping_ = false;
  float clearColor_[4] = {0, 0, 0, 0};
  std::vector<ControlInterface*> listeners_;
  bool initialized_ = false;
  bool blendWhenAlpha_ = false;
  bool centeredViewport_ = false;
  std::vector<InsetView*> insets_;
  /// Cleared by an off-screen context, whose frames need not wait for other contexts.
  bool framesUnderRenderMutex_ = true;
};

}  // namespace KOV
