/*
 * Drives ContextWX through real frames and synthetic wx events. Recorder stands in as controller
 * and as listener, writing each forwarded event as text so that tests compare whole event
 * sequences. Send, Key, Mouse and Drag build events and dispatch them straight to the canvas's
 * handler. The tests cover GLEW's one-time start, the one-shot timer, the mapping of keys, clicks
 * and drags, and a demo window whose trackball rotates, rolls and steps the view, checked on the
 * rendered frames.
 */
#include "GLviewer/ContextWX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "GLviewer/ContextWXTestSupport.h"
#include "GLviewer/ViewerDemo.h"
#include "Gui/GuiTestSupport.h"

namespace KOV {
namespace {

using TARV::Vector3;
using TARV::testsupport::Pump;
using TARV::testsupport::SaveScreenshot;
using TARV::testsupport::ScreenshotPath;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::RenderedFrame;

// Returns what `call` printed on standard output while it ran.
std::string Captured(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

/// Records the events it receives as short texts; handles none of them.
class Recorder : public Controller {
 public:
  void SetGLProjection(GLProjection*) override {}
  bool LeftMouseDoubleClicked(int x, int y, int m) override { return Add("dclick", x, y, m); }
  bool LeftMouseMoved(int x0, int x1, int y0, int y1) override {
    return Add("left", x0, x1, y0, y1);
  }
  bool MiddleMouseMoved(int x0, int x1, int y0, int y1) override {
    return Add("middle", x0, x1, y0, y1);
  }
  bool LeftAndRightMouseMoved(int x0, int x1, int y0, int y1) override {
    return Add("both", x0, x1, y0, y1);
  }
  bool RightMouseMoved(int x0, int x1, int y0, int y1) override {
    return Add("right", x0, x1, y0, y1);
  }
  bool SpecialKeyPressed(int code) override { return Add("special", code); }
  bool KeyPressed(int c, int, int) override { return Add("key", c); }
  bool TimerExpired() override {
    ++ticks;
    // Counts ticks but answers false, so a tick never asks for a redraw.
    return false;
  }

  std::vector<std::string> events;
  int ticks = 0;

 private:
  template <class... Ints>
  bool Add(const std::string& what, Ints... values) {
    std::string text = what;
    ((text += " " + std::to_string(values)), ...);
    events.push_back(text);
    return false;
  }
};

void Send(wxWindow* window, wxEvent& event) {
  event.SetEventObject(window);
  // Processed synchronously, so the Recorder's events are in place when Send returns.
  window->GetEventHandler()->ProcessEvent(event);
}

void Key(wxWindow* window, int code) {
  wxKeyEvent event(wxEVT_CHAR);
  event.m_keyCode = code;
  Send(window, event);
}

/// A mouse event at (x, y) with the given buttons (and Shift) held.
void Mouse(wxWindow* window, wxEventType type, int x, int y, bool left, bool right = false,
           bool middle = false, bool shift = false) {
  wxMouseEvent event(type);
  event.SetPosition(wxPoint(x, y));
  event.SetLeftDown(left);
  event.SetRightDown(right);
  event.SetMiddleDown(middle);
  event.SetShiftDown(shift);
  Send(window, event);
}

/// A drag from `from` to `to` in `steps` motion events.
void Drag(wxWindow* window, std::pair<int, int> from, std::pair<int, int> to, bool left, bool right,
          int steps = 8) {
  // A motion with no button held first sets the canvas's last position to `from`, so the first
  // step reports a move from there.
  Mouse(window, wxEVT_MOTION, from.first, from.second, false);
  // Integer division: from 370 to 470 in 8 steps gives 382, 395, 407 and so on, with the last step
  // exactly at `to`.
  for (int s = 1; s <= steps; ++s)
    Mouse(window, wxEVT_MOTION, from.first + (to.first - from.first) * s / steps,
          from.second + (to.second - from.second) * s / steps, left, right);
}

struct Counts {
  int notWhite = 0, reddish = 0, bluish = 0;
};

Counts CountColours(const wxImage& image) {
  Counts counts;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
      // Near-white pixels have channels summing to 700 or more; the reddish and bluish tests pick
      // out the colour bands the demo test looks for.
      counts.notWhite += r + g + b < 700;
      counts.reddish += r > 150 && g < 90 && b < 120;
      counts.bluish += b > 150 && g < 90 && r < 120;
    }
  return counts;
}

int DifferingPixels(const wxImage& a, const wxImage& b) {
  int n = 0;
  // Only the overlap of the two images is compared, and a pixel counts when its red and blue
  // differences add up to more than 30.
  for (int y = 0; y < std::min(a.GetHeight(), b.GetHeight()); ++y)
    for (int x = 0; x < std::min(a.GetWidth(), b.GetWidth()); ++x)
      n += std::abs(a.GetRed(x, y) - b.GetRed(x, y)) + std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) >
           30;
  return n;
}

// First in the program: GLEW is initialised by the first paint of the first canvas.
TEST(ContextWXTest, PaintBeforeActivationOnlyInitialisesGLEW) {
  EXPECT_FALSE(GLEW_VERSION_1_4);
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("inactive"));
  auto* context = new ContextWX(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 150));
  frame->SetClientSize(200, 150);
  frame->Show();
  // Waits up to 100 yields for the toolkit to give the canvas its X window, without which OnPaint
  // draws nothing.
  for (int i = 0; i < 100 && context->GetXWindow() == 0; ++i) wxYield();
  context->Refresh();
  context->Update();
  Pump(10);
  EXPECT_TRUE(GLEW_VERSION_1_4);
  // The canvas was never activated and has no camera, so a direct Render fails with -1.
  EXPECT_THAT(Captured([&] { EXPECT_EQ(context->Render(), -1); }),
              HasSubstr("No GLProjection object set!"));
  frame->Hide();
  // Once the frame is hidden, MakeCurrent only warns.
  EXPECT_THAT(Captured([&] { context->MakeCurrent(); }),
              HasSubstr("trying to make hidden context current!"));
  frame->Destroy();
  Pump(2);
}

TEST(ContextWXTest, TimerIsOneShotAndRearmedAfterEachTick) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("timer"));
  auto* context = new ContextWX(frame, wxID_ANY, wxDefaultPosition, wxSize(100, 100));
  Recorder recorder;
  context->AddListener(&recorder);
  // 9 ms is below the 10 ms floor: the request is rejected and no tick follows.
  EXPECT_THAT(Captured([&] { context->SetTimer(9); }),
              HasSubstr("KOV::ContextWX::SetTimer\n  Timer smaller then 10ms are prohibited"));
  Pump(5);
  EXPECT_EQ(recorder.ticks, 0);
  context->SetTimer(10);
  // Each tick has to re-arm the one-shot timer, so three ticks show the re-arming works.
  for (int i = 0; i < 40 && recorder.ticks < 3; ++i) Pump(1);
  EXPECT_GE(recorder.ticks, 3);
  context->DeactivateTimer();
  // Two pumps let a tick that is already queued finish; after that the count must stay the same.
  Pump(2);
  const int ticks = recorder.ticks;
  Pump(10);
  EXPECT_EQ(recorder.ticks, ticks);
  frame->Destroy();
  Pump(2);
}

TEST(ContextWXTest, KeysClicksAndDragsAreForwarded) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("events"));
  auto* context = new ContextWX(frame, wxID_ANY, wxDefaultPosition, wxSize(100, 100));
  Recorder controller, listener;
  context->SetController(&controller);
  context->AddListener(&listener);

  // Page Up is above 300 and is neither Home nor one of F1 to F12, so it yields no event; F5 is F1
  // + 4, and F12 is special key 11.
  for (int code : {int{WXK_F5}, int{WXK_HOME}, int{WXK_PAGEUP}, int{'a'}, int{WXK_F12}})
    Key(context, code);
  EXPECT_THAT(listener.events, ElementsAre("special 4", "special 12", "key 97", "special 11"));

  listener.events.clear();
  // The first double click holds Shift and gets modifier 3; the second holds nothing and gets 0.
  Mouse(context, wxEVT_LEFT_DCLICK, 10, 20, false, false, false, true);
  Mouse(context, wxEVT_LEFT_DCLICK, 11, 21, false);
  EXPECT_THAT(listener.events, ElementsAre("dclick 10 20 3", "dclick 11 21 0"));

  controller.events.clear();
  // No button held: nothing is recorded, and only the position (5, 6) is remembered for the next
  // motion.
  Mouse(context, wxEVT_MOTION, 5, 6, false);
  Mouse(context, wxEVT_MOTION, 7, 8, true, true);
  // Left and middle held together give two events for the same move.
  Mouse(context, wxEVT_MOTION, 9, 10, true, false, true);
  Mouse(context, wxEVT_MOTION, 11, 12, false, true);
  EXPECT_THAT(controller.events,
              ElementsAre("both 5 7 6 8", "left 7 9 8 10", "middle 7 9 8 10", "right 9 11 10 12"));
  frame->Destroy();
  Pump(2);
}

TEST(ContextWXTest, DemoViewIsDrivenByTrackballAndKeys) {
  auto* frame = new ViewerDemoFrame();
  ASSERT_EQ(frame->ShowAndActivate(), 0);
  ContextWX* context = frame->GetContext();
  Pump(10);
  EXPECT_TRUE(SaveScreenshot(frame, ScreenshotPath("viewer_window.png")));
  const wxImage before = RenderedFrame(context, "viewer_before.png");
  ASSERT_EQ(before.GetWidth(), ViewerDemoFrame::kWidth);
  ASSERT_EQ(before.GetHeight(), ViewerDemoFrame::kHeight);
  const Counts seen = CountColours(before);
  const int area = before.GetWidth() * before.GetHeight();
  EXPECT_GT(seen.notWhite, area / 50);  // cameras, images and the cloud on white
  EXPECT_LT(seen.notWhite, area / 2);
  EXPECT_GT(seen.reddish, 50);  // the top of the cloud and camera 0
  EXPECT_GT(seen.bluish, 50);   // the bottom of the cloud and camera 2

  // Rotate about the point of interest: the distance to it stays.
  TrackballControl& trackball = frame->GetTrackball();
  GLProjection& camera = frame->GetCamera();
  // The distance from the camera centre to the trackball's point of interest, which the rotation
  // must keep.
  const double distance = (trackball.GetPointOfInterest() - camera.GetC()).NormL2();
  const Vector3 centre = camera.GetC();
  Drag(context, {370, 270}, {470, 250}, true, false);
  EXPECT_NEAR((trackball.GetPointOfInterest() - camera.GetC()).NormL2(), distance, 1e-6);
  EXPECT_GT((camera.GetC() - centre).NormL2(), 100.0);
  const wxImage rotated = RenderedFrame(context, "viewer_rotated.png");
  EXPECT_GT(DifferingPixels(before, rotated), area / 100);

  // Roll a quarter turn around the viewing direction: the up vector turns, the centre stays.
  Vector3 E0, up0, E1, up1;
  camera.GetCAndUp(E0, up0);
  // A single step with both buttons, from (570, 270) to (370, 70), is a roll: the centre must not
  // move, and the new up vector must be perpendicular to the old one.
  Drag(context, {570, 270}, {370, 70}, true, true, 1);
  camera.GetCAndUp(E1, up1);
  EXPECT_NEAR((E1 - E0).NormL2(), 0.0, 1e-6);
  EXPECT_NEAR(up1.ScalarProduct(up0), 0.0, 1e-6);
  // Step towards the point of interest with the right button; Home and F5 are ignored keys.
  Drag(context, {300, 200}, {300, 260}, false, true, 3);
  EXPECT_NEAR((trackball.GetPointOfInterest() - camera.GetC()).NormL2(),
              distance - 3 * trackball.GetStep(), 1e-6);
  Key(context, WXK_HOME);
  Key(context, WXK_F5);
  // The frame after the roll and steps must differ from the rotated one in more than a hundredth
  // of the pixels.
  const wxImage after = RenderedFrame(context, "viewer_after.png");
  EXPECT_GT(DifferingPixels(rotated, after), area / 100);
  EXPECT_GT(CountColours(after).notWhite, area / 50);
  frame->Destroy();
  Pump(2);
}

}  // namespace
}  // namespace KOV
