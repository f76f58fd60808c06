/*
 * Tests of RenderContextBase that draw into a real OpenGL drawable from the GLTest fixture, plus
 * one event test that needs no fixture. TestContext stubs the window hooks, so Render draws
 * straight into the fixture's current drawable. Receiver and TestController return a fixed answer
 * and count the events they receive, so each test can read off which objects an event reached and
 * what the context answered. Receiver's Box also feeds chosen bounding boxes to autoclipping, and
 * Captured collects the diagnostics printed to stdout so they can be searched.
 */
#include "GLviewer/RenderContextBase.h"

#include <gtest/gtest.h>

#include <thread>

#include "GLviewer/SceneBase.h"
#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::Vector3;

/// A context drawing into the test fixture's current drawable.
class TestContext : public RenderContextBase {
 public:
  void MakeCurrent() override {}
  // Redraw renders at once, with no event loop in between.
  void Redraw() override { Render(); }
  void SetTimer(unsigned int) override {}
  void DeactivateTimer() override {}
};

/// A scene with a box and fixed answers, counting the events it receives.
class Receiver : public SceneBase {
 public:
  explicit Receiver(bool answer = false) : answer_(answer) {}
  void Draw() override {}
  void GetBoundingBox(Vector3& min, Vector3& max) override {
    min = min_;
    max = max_;
  }
  // The comma expression counts the call and then returns the fixed answer, so one line both
  // records and answers the event.
  bool LeftMouseMoved(int, int, int, int) override { return ++calls, answer_; }
  bool RightMouseDoubleClicked(int, int) override { return ++calls, answer_; }
  bool LeftMouseDown(int, int) override { return ++calls, answer_; }
  bool SpecialKeyPressed(int) override { return ++calls, answer_; }
  // Counts frames, so a test can check that each scene got exactly one frame-rendered call per
  // Render.
  bool FrameRendered() override { return ++frames, false; }
  /// A box around (0, 0, d) whose half-diagonal is r (flat, along the axis: exact sums).
  void Box(double d, double r) {
    // With both corners on the z axis the centre is (0, 0, d) and the half-diagonal is exactly r;
    // for example, Box(7, 3) spans z from 4 to 10.
    min_ = Vector3(0, 0, d - r);
    max_ = Vector3(0, 0, d + r);
  }
  int calls = 0, frames = 0;

 private:
  bool answer_;
  Vector3 min_{0, 0, 0}, max_{0, 0, 0};
};

class TestController : public Controller {
 public:
  explicit TestController(bool answer) : answer_(answer) {}
  void SetGLProjection(GLProjection* camera) override { this->camera = camera; }
  bool LeftMouseMoved(int, int, int, int) override { return ++calls, answer_; }
  bool RightMouseDoubleClicked(int, int) override { return ++calls, answer_; }
  bool LeftMouseDown(int, int) override { return ++calls, answer_; }
  bool SpecialKeyPressed(int) override { return ++calls, answer_; }
  GLProjection* camera = nullptr;
  int calls = 0;

 private:
  bool answer_;
};

// Returns everything the call printed to stdout, where the context's diagnostics go.
std::string Captured(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

using RenderContextTest = TARV::testsupport::GLTest;

TEST_F(RenderContextTest, WithoutACameraNothingIsDrawnAndTheMutexIsFree) {
  TestContext context;
  glClearColor(0, 1, 0, 1);
  // The drawable is cleared to green while the context's clear colour is red, so a pixel still
  // green after Render shows that Render cleared nothing without a camera.
  glClear(GL_COLOR_BUFFER_BIT);
  context.SetClearColor(1, 0, 0, 1);
  const std::string out = Captured([&] { EXPECT_EQ(context.Render(), -1); });
  EXPECT_NE(out.find("KOV::RenderContextBase::Render\n  No GLProjection object set!\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(TARV::testsupport::ReadPixel(3, 3), (std::vector<unsigned char>{0, 255, 0, 255}));
  // Locking from another thread shows that the early return left the render mutex unlocked;
  // calling try_lock again on the owning thread would be undefined for std::mutex.
  std::thread other([] {
    EXPECT_TRUE(RenderMutex().try_lock());
    RenderMutex().unlock();
  });
  other.join();
  TARV::Image<unsigned char> image;
  EXPECT_NE(Captured([&] { EXPECT_EQ(context.GetImage(image), -1); }).find("No camera set!\n"),
            std::string::npos);
  EXPECT_NE(Captured([&] { context.DeleteSceneAt(0); }).find("Index out of range"),
            std::string::npos);
  EXPECT_NE(Captured([&] {
              context.SetGLProjection(nullptr);
            }).find("RenderContextBase: specified camera is NULL"),
            std::string::npos);
}

TEST_F(RenderContextTest, AutoclippingFollowsTheBoundingBoxes) {
  // Each expectation is the union of [d − r, d + r] widened by 10 %: (2, 10) gives 1.8 and 11, and
  // (−2, 4) gives a far of 4.4 with near held at 0.001. In the third case 3.6 = 0.9 × 4, which
  // shows the first box's near of 0 is not taken as the minimum.
  const struct {
    std::vector<std::pair<double, double>> boxes;  // (distance, half-diagonal)
    double zNear, zFar;
  } cases[] = {
      {{{7, 3}, {4, 2}}, 1.8, 11.0},  // candidates (4, 10) and (2, 6)
      {{{1, 3}}, 0.001, 4.4},         // camera inside the box
      {{{3, 3}, {7, 3}}, 3.6, 11.0},  // a first near of exactly 0 is replaced
  };
  for (const auto& c : cases) {
    TestContext context;
    GLProjection camera(true);
    camera.SetSimplePerspectiveCam(60.0, 32, 24);
    context.SetGLProjection(&camera);
    context.SetAutoClipping(true);
    std::vector<std::unique_ptr<Receiver>> scenes;
    for (const auto& box : c.boxes) {
      scenes.push_back(std::make_unique<Receiver>());
      scenes.back()->Box(box.first, box.second);
      context.AppendScene(scenes.back().get());
    }
    EXPECT_EQ(context.Render(), 0);
    EXPECT_NEAR(camera.GetZNear(), c.zNear, 1e-6);
    EXPECT_NEAR(camera.GetZFar(), c.zFar, 1e-5);
    for (const auto& scene : scenes) EXPECT_EQ(scene->frames, 1);
  }
  // Receiver's default box has both corners zero, which means no box, so autoclipping reports this
  // and leaves the camera's 2 and 30 as they were.
  TestContext context;
  GLProjection camera(true);
  camera.SetSimplePerspectiveCam(60.0, 32, 24);
  camera.SetZNearZFar(2.0f, 30.0f);
  context.SetGLProjection(&camera);
  context.SetAutoClipping(true);
  Receiver empty;
  context.AppendScene(&empty);
  EXPECT_NE(Captured([&] {
              context.Render();
            }).find("autoclipping active but no bounding boxes could be retrieved."),
            std::string::npos);
  EXPECT_EQ(camera.GetZNear(), 2.0);
  EXPECT_EQ(camera.GetZFar(), 30.0);
}

TEST(RenderContextEvents, ForwardByTheirRules) {
  TestContext context;
  TestController handles(true), ignores(false);
  Receiver first(true), second(true), third(false);
  context.AppendScene(&first);
  context.AppendScene(&second);
  context.AppendScene(&third);
  Receiver listener(false);
  context.AddListener(&listener);

  // A controller that answers true keeps the drag from every scene.
  context.SetController(&handles);
  EXPECT_TRUE(context.LeftMouseMoved(0, 1, 0, 1));
  EXPECT_EQ(first.calls + second.calls + third.calls, 0);
  context.SetController(&ignores);
  // When the controller answers false, every scene gets the drag. The context still answers false
  // although two scenes said true, and the listener never sees a drag.
  EXPECT_FALSE(context.LeftMouseMoved(0, 1, 0, 1));
  EXPECT_EQ(first.calls + second.calls + third.calls, 3);
  EXPECT_EQ(listener.calls, 0);

  first.calls = second.calls = third.calls = 0;
  Receiver no(false);
  TestContext chain;
  chain.SetController(&ignores);
  chain.AppendScene(&no);
  chain.AppendScene(&second);
  chain.AppendScene(&third);
  chain.AddListener(&listener);
  // The chain stops at second, the first to answer true: the controller and no each count one
  // call, while third and the listener count none.
  EXPECT_TRUE(chain.RightMouseDoubleClicked(4, 5));
  EXPECT_EQ(no.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(third.calls, 0);
  EXPECT_EQ(listener.calls, 0);

  // Clicks: all called, the scenes' answers ignored; keys: the OR of all answers.
  EXPECT_FALSE(chain.LeftMouseDown(1, 1));
  // The listener, which neither the drag nor the answered double-click reached, now counts its
  // first call.
  EXPECT_EQ(listener.calls, 1);
  // The true comes from second alone; the controller, no, third and the listener all answer false.
  EXPECT_TRUE(chain.SpecialKeyPressed(3));
  EXPECT_TRUE(chain.KeyPressed('a', 0, 0));
  // Only the controller gets scalar events; TestController does not override ScalarEvent, and the
  // test expects false.
  EXPECT_FALSE(chain.ScalarEvent(1.0));
}

TEST_F(RenderContextTest, CentredViewportKeepsItsSize) {
  TestContext context;
  context.SetCenteredViewport(true);
  // Before Reshape the viewport is 400 × 300. After Reshape(800, 200) it is expected to be 400
  // wide and 200 high, shifted right by (800 − 400) / 2 = 200.
  glViewport(0, 0, 400, 300);
  EXPECT_TRUE(context.Reshape(800, 200));
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{200, 0, 400, 200}));
  context.SetCenteredViewport(false);
  // Without centring, the viewport covers the whole window.
  context.Reshape(64, 48);
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{0, 0, 64, 48}));
}

}  // namespace
}  // namespace KOV
