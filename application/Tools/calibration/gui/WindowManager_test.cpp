// The windows as a window manager stacks and sizes them. The program starts a virtual X display
// of its own with the openbox window manager on it, so that the manager disturbs no other test,
// and runs the cases there.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "GLviewer/ContextWXTestSupport.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"
#include "Tools/calibration/sample/SampleProject.h"

// Last: the X headers define macros (None, Status, ...) that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace KOV {
namespace {

namespace fs = std::filesystem;
using TARV::testsupport::Pump;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::Click;
using testsupport::DialogRecorder;
using testsupport::ShownDialog;

// A property of `window` as a list of 32-bit items (longs, as Xlib hands them over).
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                         &actual, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// The title of a managed window.
std::string Title(Display* display, Window window) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &actual, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return title;
}

// The titles of the managed windows in the manager's stacking order, the lowest first.
std::vector<std::string> StackedTitles() {
  std::vector<std::string> titles;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return titles;
  const Window root = DefaultRootWindow(display);
  for (const unsigned long window :
       Property(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    titles.push_back(Title(display, window));
  }
  XCloseDisplay(display);
  return titles;
}

bool WindowManagerRuns() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool runs =
      !Property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  XCloseDisplay(display);
  return runs;
}

// Whether the window titled `upper` stands above the one titled `lower`; pumps a while first,
// as the manager restacks asynchronously.
::testing::AssertionResult StandsAbove(const std::string& upper, const std::string& lower) {
  std::vector<std::string> titles;
  for (int i = 0; i < 50; ++i) {
    Pump(2);
    titles = StackedTitles();
    const auto u = std::find(titles.begin(), titles.end(), upper);
    const auto l = std::find(titles.begin(), titles.end(), lower);
    if (u != titles.end() && l != titles.end() && u > l) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string order;
  for (const std::string& t : titles) order += " \"" + t + "\"";
  return ::testing::AssertionFailure()
         << "\"" << upper << "\" not above \"" << lower << "\"; stacking, lowest first:" << order;
}

// Whether `holds` comes true within a second; pumps meanwhile, as the manager places windows
// asynchronously.
bool Eventually(const std::function<bool()>& holds) {
  for (int i = 0; i < 50; ++i) {
    Pump(2);
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return holds();
}

// The centre of `inner` lies within 30 pixels of that of `outer`.
::testing::AssertionResult CentredOn(const wxRect& inner, const wxRect& outer) {
  const wxPoint a(inner.x + inner.width / 2, inner.y + inner.height / 2);
  const wxPoint b(outer.x + outer.width / 2, outer.y + outer.height / 2);
  if (std::abs(a.x - b.x) <= 30 && std::abs(a.y - b.y) <= 30) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "centred at " << a.x << ", " << a.y << ", not at " << b.x << ", " << b.y;
}

TEST(UnderAWindowManager, TheProjectWindowOpensCentredOnTheScreen) {
  ASSERT_TRUE(WindowManagerRuns());
  auto* main =
      new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0), wxSize(820, 650), "");
  const wxRect screen = wxDisplay(main).GetGeometry();
  EXPECT_TRUE(Eventually([&] { return CentredOn(main->projectFrame->GetScreenRect(), screen); }))
      << CentredOn(main->projectFrame->GetScreenRect(), screen).message();
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->projectFrame, TARV::testsupport::ScreenshotPath("wm_project_window.png")));
  main->projectFrame->MakeModal(false);
  main->Destroy();
  Pump(3);
}

TEST(UnderAWindowManager, TheErrorBoxOfTheCommandLineProjectOpensAboveTheProjectWindow) {
  ASSERT_TRUE(WindowManagerRuns());
  const std::string missing = TARV::testsupport::ProcessScratchFolder() + "/missing.dcp";
  ::testing::AssertionResult above = ::testing::AssertionFailure();
  ShownDialog shown([&](wxDialog* box) {
    above = StandsAbove("Error", "Project Properties");
    EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
        box->GetParent(), TARV::testsupport::ScreenshotPath("wm_error_box_and_project.png")));
  });
  auto* main = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0),
                                         wxSize(820, 650), missing);
  ASSERT_TRUE(shown.seen);
  EXPECT_TRUE(above);
  EXPECT_EQ(main->projectFrame->GetTitle(), "Project Properties");
  main->projectFrame->MakeModal(false);
  main->Destroy();
  Pump(3);
}

// Collects what the process writes to its standard error, where the toolkit's warnings go,
// until Text() is asked for.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    Text();
    std::fclose(file_);
  }
  std::string Text() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
      std::rewind(file_);
      for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
        text_ += static_cast<char>(c);
      std::cerr << text_;  // still shown
    }
    return text_;
  }

 private:
  std::FILE* file_;
  int saved_ = -1;
  std::string text_;
};

// The sample project with the true corners of every image, shown as the project set-up leaves
// it.
class SampleUnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WindowManagerRuns());
    directory_ = TARV::testsupport::TestScratchFolder();
    fs::copy(KOV_SAMPLE_PROJECT_DIR, directory_, fs::copy_options::recursive);
    original_ = fs::current_path();
    fs::current_path(directory_);
    ASSERT_EQ(truth.XMLRead("truth-shots.xml"), 0);
    StderrCapture output;
    main = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0), wxSize(820, 650),
                                     "sample.dcp");
    Click(main->projectFrame, ID_PROJECT_OK);
    ASSERT_EQ(main->numCCDCameras, 2);
    testsupport::GiveTrueCorners(*main, truth);
    Pump(10);
    opening = output.Text();
  }
  void TearDown() override {
    if (main != nullptr) {
      main->Destroy();
      Pump(3);
    }
    fs::current_path(original_);
    fs::remove_all(directory_);
  }

  DialogRecorder boxes;
  SampleTruth truth;
  DepthCalibrationFrame* main = nullptr;
  /// What the process wrote to its standard error while the main window opened.
  std::string opening;
  fs::path directory_, original_;
};

TEST_F(SampleUnderAWindowManager, AfterTheApproximationEveryToolStaysReachable) {
  // Tools as wide as a larger font or another theme makes them: more than the window's
  // smallest width.
  wxToolBar* bar = main->GetToolBar();
  auto* rescale = dynamic_cast<wxStaticText*>(bar->FindWindow(ID_RESCALE_TEXT));
  ASSERT_NE(rescale, nullptr);
  rescale->SetLabel(" Rescale the image shown ");
  bar->Realize();
  ASSERT_GT(bar->GetBestSize().x, 900);
  ASSERT_EQ(main->Approximate(), 0);
  Pump(20);
  EXPECT_EQ(dialogs::ToStd(main->GetStatusBar()->GetStatusText(0)), "Approximation done");
  std::string why;
  EXPECT_TRUE(testsupport::EveryToolShows(main, why)) << why;
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("wm_main_window_after_approximation.png")));
  // Made as narrow as the user can: the window keeps its tools.
  main->SetSize(wxSize(400, 400));
  Pump(20);
  EXPECT_TRUE(testsupport::EveryToolShows(main, why)) << why;
}

// Before the approximation, with either label of "Auto" and of "Pause", and at the smallest
// width the window allows.
TEST_F(SampleUnderAWindowManager, EveryToolShowsWithEitherLabelOfItsButtons) {
  const struct {
    const char* autoLabel;
    const char* pauseLabel;
  } states[] = {{"Auto", "Pause"}, {"Pause", "Continue"}};
  // A tool bar that needs more room than it gets makes the toolkit warn on the console.
  EXPECT_THAT(opening, Not(HasSubstr("Gtk-")));
  StderrCapture output;
  for (const auto& state : states) {
    main->autoButton->SetLabel(state.autoLabel);
    main->pauseButton->SetLabel(state.pauseLabel);
    for (const int width : {main->GetSize().x, 400, 1600}) {
      main->SetSize(wxSize(width, 700));
      Pump(20);
      std::string why;
      EXPECT_TRUE(testsupport::EveryToolShows(main, why))
          << why << " with \"" << state.pauseLabel << "\" at " << width;
    }
  }
  EXPECT_THAT(output.Text(), Not(HasSubstr("Gtk-")));
  main->SetSize(wxSize(400, 700));
  Pump(20);
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("wm_main_window_continue.png")));
}

// The question of "Invalidate" on the first camera, shown for real: whole, over the main window.
TEST_F(SampleUnderAWindowManager, TheInvalidationQuestionOpensWholeCentredOnTheMainWindow) {
  boxes.Unregister();  // the box runs for real
  wxRect box, frame, content;
  ShownDialog shown([&](wxDialog* dialog) {
    frame = main->GetScreenRect();
    Eventually([&] { return CentredOn(dialog->GetScreenRect(), frame); });
    box = dialog->GetScreenRect();
    for (wxWindow* child : dialog->GetChildren()) {
      content.Union(child->GetScreenRect());
      // Squeezed, a button shows no label.
      EXPECT_GE(child->GetSize().y, child->GetBestSize().y) << child->GetLabel();
    }
    EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
        dialog, TARV::testsupport::ScreenshotPath("wm_invalidate_question.png")));
  });
  Click(main, ID_INVALIDATE);
  boxes.Register();
  ASSERT_TRUE(shown.seen);
  EXPECT_TRUE(box.Contains(content)) << "box " << box.width << " x " << box.height << ", content "
                                     << content.width << " x " << content.height;
  EXPECT_TRUE(CentredOn(box, frame));
}

// The horizontal offset of the drawing's middle from the middle of the frame, in pixels: the
// middle of the pixels that are not the white background.
int DrawingOffset(const wxImage& frame) {
  int left = frame.GetWidth(), right = -1;
  for (int y = 0; y < frame.GetHeight(); ++y) {
    for (int x = 0; x < frame.GetWidth(); ++x) {
      if (frame.GetRed(x, y) < 200 || frame.GetGreen(x, y) < 200 || frame.GetBlue(x, y) < 200) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return right < 0 ? frame.GetWidth() : (left + right) / 2 - frame.GetWidth() / 2;
}

// Widened to the screen's width at the same height, the 3-D view draws the rig about the middle
// of the whole canvas, as large as before.
TEST_F(SampleUnderAWindowManager, The3DViewFollowsTheSizeOfItsCanvas) {
  ASSERT_EQ(main->Approximate(), 0);
  const wxImage before = testsupport::RenderedFrame(main->glCanvas, "wm_3d_view_default.png");
  const int offset = DrawingOffset(before);
  ASSERT_LT(std::abs(offset), before.GetWidth() / 4) << "no rig drawn";
  main->SetSize(wxSize(1600, main->GetSize().y));
  ASSERT_TRUE(Eventually([&] { return main->glCanvas->GetClientSize().x > 1400; }));
  const wxImage after = testsupport::RenderedFrame(main->glCanvas, "wm_3d_view_wide.png");
  EXPECT_EQ(after.GetWidth(), main->glCanvas->GetClientSize().x);
  EXPECT_NEAR(DrawingOffset(after), offset, 5);
}

// Real keys, as the user types them, with the keyboard focus in the checkerboard canvas and,
// after the approximation, in the 3-D view.
TEST_F(SampleUnderAWindowManager, TheShortcutsTheMenusShowWork) {
  int quits = 0;
  bool fileMenuOpened = false;
  main->Bind(
      wxEVT_MENU, [&](wxCommandEvent&) { ++quits; }, wxID_EXIT);
  main->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    if (event.GetMenu() == main->GetMenuBar()->GetMenu(0)) fileMenuOpened = true;
    event.Skip();
  });
  wxUIActionSimulator keys;
  for (const bool approximated : {false, true}) {
    if (approximated) {
      ASSERT_EQ(main->Approximate(), 0);
    }
    wxWindow* focus =
        approximated ? static_cast<wxWindow*>(main->glCanvas) : main->checkerboardCanvas;
    main->Raise();
    ASSERT_TRUE(Eventually([&] { return main->IsActive(); }));
    focus->SetFocus();
    ASSERT_TRUE(Eventually([&] { return wxWindow::FindFocus() == focus; }));
    const int before = quits;
    keys.Char('q', wxMOD_CONTROL);
    EXPECT_TRUE(Eventually([&] { return quits == before + 1; })) << "Ctrl+Q, " << approximated;
    fileMenuOpened = false;
    keys.Char('f', wxMOD_ALT);
    EXPECT_TRUE(Eventually([&] { return fileMenuOpened; })) << "Alt+F, " << approximated;
    keys.Char(WXK_ESCAPE);
    Pump(10);
  }
}

// A run, ticked by hand, that publishes its first reprojection image: the window opens where
// it was placed.
void OpenTheReprojectionWindow(DepthCalibrationFrame* main) {
  ASSERT_EQ(main->Approximate(), 0);
  main->timer.Stop();
  main->calibrationStarted = true;
  wxCommandEvent on(wxEVT_MENU, ID_SHOW_REPROJECTION);
  on.SetInt(1);
  main->GetEventHandler()->ProcessEvent(on);
  {
    std::lock_guard<std::mutex> lock(main->estimator.displayImageMutex);
    main->estimator.displayImage.Init(640, 480, 1);
    main->estimator.displayImage.FillROIWithValue(128);
    main->estimator.displayImageTaken = false;
  }
  main->Tick();
  ASSERT_TRUE(main->reprojectionFrame->IsShown());
  const wxPoint placed = main->reprojectionFrame->GetPosition();
  Eventually([&] { return main->reprojectionFrame->GetScreenPosition() == placed; });
}

// The reprojection window stands wholly on the screen and hides neither the main window's tool
// bar (with "Pause") nor its status bar (with the run's progress).
::testing::AssertionResult LeavesTheBarsFree(DepthCalibrationFrame* main) {
  const wxRect side = main->reprojectionFrame->GetScreenRect();
  const auto failure = [&side]() {
    return ::testing::AssertionFailure() << "the window at " << side.x << ", " << side.y << ", "
                                         << side.width << " x " << side.height;
  };
  const struct {
    const char* name;
    wxWindow* bar;
  } bars[] = {{"tool bar", main->GetToolBar()}, {"status bar", main->GetStatusBar()}};
  for (const auto& b : bars) {
    const wxRect covered = b.bar->GetScreenRect();
    if (side.Intersects(covered)) {
      return failure() << " covers the " << b.name << " at " << covered.x << ", " << covered.y
                       << ", " << covered.width << " x " << covered.height;
    }
  }
  if (!wxDisplay(main).GetClientArea().Contains(side)) return failure() << " leaves the screen";
  return ::testing::AssertionSuccess();
}

TEST_F(SampleUnderAWindowManager, TheReprojectionWindowOfARunOpensAboveTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenTheReprojectionWindow(main));
  EXPECT_TRUE(StandsAbove("Reprojection", dialogs::ToStd(main->GetTitle())));
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->reprojectionFrame, TARV::testsupport::ScreenshotPath("wm_reprojection_window.png")));
  EXPECT_TRUE(TARV::testsupport::SaveScreenScreenshot(
      TARV::testsupport::ScreenshotPath("wm_reprojection_beside_main_window.png")));
  // Beside the main window, to its right.
  EXPECT_TRUE(LeavesTheBarsFree(main));
  const wxRect side = main->reprojectionFrame->GetScreenRect();
  EXPECT_GT(side.x, main->GetScreenRect().x + main->GetScreenRect().width / 2);

  // After the run, unticked and ticked again: the window shows its last image again.
  main->calibrationStarted = false;
  wxCommandEvent on(wxEVT_MENU, ID_SHOW_REPROJECTION);
  on.SetInt(0);
  main->GetEventHandler()->ProcessEvent(on);
  Pump(5);
  EXPECT_FALSE(main->reprojectionFrame->IsShown());
  on.SetInt(1);
  main->GetEventHandler()->ProcessEvent(on);
  Pump(5);
  EXPECT_TRUE(main->reprojectionFrame->IsShown());
  EXPECT_EQ(main->reprojectionFrame->GetScreenRect().GetTopLeft(), side.GetTopLeft());
}

// Whether the main window, moved to x = 700, stands there; the manager's frame may or may not be
// counted in the position reported.
bool MovedRight(DepthCalibrationFrame* main) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    main->Move(700, 0);
    if (Eventually([&] { return std::abs(main->GetScreenPosition().x - 700) <= 5; })) return true;
  }
  return false;
}

// With the main window moved to the right half of the screen, where no room beside it holds the
// window whole.
TEST_F(SampleUnderAWindowManager, TheReprojectionWindowLeavesTheMainWindowsBarsFreeOnTheRight) {
  ASSERT_TRUE(Eventually([&] { return main->IsShownOnScreen(); }));
  ASSERT_TRUE(MovedRight(main)) << "at " << main->GetScreenPosition().x;
  ASSERT_NO_FATAL_FAILURE(OpenTheReprojectionWindow(main));
  EXPECT_TRUE(TARV::testsupport::SaveScreenScreenshot(
      TARV::testsupport::ScreenshotPath("wm_reprojection_main_window_on_the_right.png")));
  EXPECT_TRUE(LeavesTheBarsFree(main));
}

// "Analyse Depth Error": the DepthAnalysis window opens with its plot (1024 × 768) whole in its
// canvas, counting the manager's frame, the tool bar, the status bar and the canvas's border,
// and without a word from the toolkit about its tool bar. An image larger than the screen
// scrolls in a window that stays on the screen.
TEST_F(SampleUnderAWindowManager, TheDepthAnalysisWindowShowsItsPlotWhole) {
  ReprojectionFrame* window = main->depthAnalysisFrame;
  const wxRect screen = wxDisplay(main).GetClientArea();
  const auto describe = [window] {
    const wxRect frame = window->GetScreenRect();
    const wxSize canvas = window->canvas->GetClientSize();
    return "window at " + std::to_string(frame.x) + ", " + std::to_string(frame.y) + ", " +
           std::to_string(frame.width) + " x " + std::to_string(frame.height) + ", canvas " +
           std::to_string(canvas.x) + " x " + std::to_string(canvas.y);
  };
  main->estimatorPrepared = true;
  DepthCalibration::depthStageReached = true;  // no depth image was fed: empty tables
  StderrCapture output;
  wxCommandEvent analyse(wxEVT_MENU, ID_ANALYSE_DEPTH_ERROR);
  main->GetEventHandler()->ProcessEvent(analyse);
  DepthCalibration::depthStageReached = false;
  ASSERT_TRUE(window->IsShown());
  ASSERT_TRUE(Eventually([&] { return window->IsShownOnScreen(); }));
  // Long enough for the manager to frame it and for a late correction of the toolkit.
  Pump(40);
  EXPECT_THAT(output.Text(), Not(HasSubstr("Gtk-")));
  EXPECT_TRUE(Eventually([&] {
    const wxSize canvas = window->canvas->GetClientSize();
    return canvas.x >= 1024 && canvas.y >= 768 && screen.Contains(window->GetScreenRect());
  })) << describe();
  EXPECT_TRUE(TARV::testsupport::SaveScreenScreenshot(
      TARV::testsupport::ScreenshotPath("wm_depth_analysis_window.png")));

  TARV::Image<unsigned char> large;
  large.Init(2000, 1500, 1);
  large.FillROIWithValue(200);
  window->ShowWholeImage(large);
  EXPECT_TRUE(Eventually([&] { return screen.Contains(window->GetScreenRect()); })) << describe();
  EXPECT_LT(window->canvas->GetClientSize().x, 2000);
  EXPECT_EQ(window->canvas->GetVirtualSize(), wxSize(2000, 1500));
}

// "Show Reprojection" switched off and on again after the run.
void ShowTheReprojectionWindowAgain(DepthCalibrationFrame* main) {
  main->calibrationStarted = false;
  wxCommandEvent toggle(wxEVT_MENU, ID_SHOW_REPROJECTION);
  toggle.SetInt(0);
  main->GetEventHandler()->ProcessEvent(toggle);
  Pump(5);
  ASSERT_FALSE(main->reprojectionFrame->IsShown());
  toggle.SetInt(1);
  main->GetEventHandler()->ProcessEvent(toggle);
  ASSERT_TRUE(main->reprojectionFrame->IsShown());
  // Past the second in which the window is kept at its place.
  for (int i = 0; i < 30; ++i) {
    Pump(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Shown again after the main window moved to the right half of the screen, the window is placed
// beside it anew; moved by the user, it comes back where the user put it.
TEST_F(SampleUnderAWindowManager, TheReprojectionWindowShownAgainGoesBesideTheMainWindowWhereItIs) {
  ASSERT_NO_FATAL_FAILURE(OpenTheReprojectionWindow(main));
  ReprojectionFrame* window = main->reprojectionFrame;
  ASSERT_TRUE(MovedRight(main)) << "at " << main->GetScreenPosition().x;
  ASSERT_NO_FATAL_FAILURE(ShowTheReprojectionWindowAgain(main));
  EXPECT_TRUE(TARV::testsupport::SaveScreenScreenshot(
      TARV::testsupport::ScreenshotPath("wm_reprojection_shown_again_main_window_moved.png")));
  EXPECT_TRUE(LeavesTheBarsFree(main));
  const wxRect side = window->GetScreenRect();
  // The room left of the main window takes it, made narrower.
  EXPECT_FALSE(side.Intersects(main->GetScreenRect()))
      << "the window at " << side.x << ", " << side.y << ", " << side.width << " x " << side.height;

  // The user drags it by its title bar through the window manager.
  wxUIActionSimulator mouse;
  const wxPoint grip(side.x + side.width / 2, side.y + 8);
  const wxPoint target(grip.x + 150, grip.y + 400);
  mouse.MouseMove(grip);
  Pump(5);
  mouse.MouseDown();
  Pump(5);
  for (int step = 1; step <= 10; ++step) {
    mouse.MouseMove(grip + (target - grip) * step / 10);
    Pump(2);
  }
  mouse.MouseUp();
  const wxPoint dragged = side.GetTopLeft() + (target - grip);
  ASSERT_TRUE(Eventually([&] {
    const wxPoint at = window->GetScreenPosition();
    return std::abs(at.x - dragged.x) <= 5 && std::abs(at.y - dragged.y) <= 5;
  })) << "dragged to "
      << window->GetScreenPosition().x << ", " << window->GetScreenPosition().y;
  const wxPoint put = window->GetScreenPosition();
  ASSERT_NO_FATAL_FAILURE(ShowTheReprojectionWindowAgain(main));
  EXPECT_TRUE(TARV::testsupport::SaveScreenScreenshot(
      TARV::testsupport::ScreenshotPath("wm_reprojection_shown_again_moved_by_the_user.png")));
  EXPECT_EQ(window->GetScreenPosition(), put);
}

// The questions with "Do not bother me again!", answered from the keyboard: the focus starts
// on OK, Enter answers OK and Escape Cancel, and neither ticks the check box.
TEST_F(SampleUnderAWindowManager, EnterAndEscapeAnswerTheQuestionsWithTheCheckBox) {
  boxes.Unregister();  // the boxes run for real
  wxUIActionSimulator keys;
  struct Seen {
    std::string caption;
    int focus = wxID_NONE;
    bool closedByTheKey = false;
    bool checked = true;
  };
  // Presses `key` in the box that `ask` opens.
  const auto press = [&](int key, const std::function<void()>& ask) {
    Seen seen;
    ShownDialog shown([&](wxDialog* box) {
      seen.caption = dialogs::ToStd(box->GetTitle());
      Eventually([&] { return box->IsActive(); });
      const wxWindow* focus = wxWindow::FindFocus();
      seen.focus = focus != nullptr ? focus->GetId() : wxID_NONE;
      keys.Char(key);
      seen.closedByTheKey = Eventually([&] { return !box->IsModal(); });
      const auto* check = dynamic_cast<wxCheckBox*>(box->FindWindow("check"));
      seen.checked = check == nullptr || check->GetValue();
    });
    ask();
    EXPECT_TRUE(shown.seen);
    return seen;
  };
  const auto expectAnsweredUnticked = [](const Seen& seen, const std::string& caption) {
    EXPECT_EQ(seen.caption, caption);
    EXPECT_EQ(seen.focus, wxID_OK);
    EXPECT_TRUE(seen.closedByTheKey);
    EXPECT_FALSE(seen.checked);
  };

  // "Invalidate" on image 0 of the first camera asks first: Escape keeps the shot's corners,
  // Enter invalidates the whole shot.
  expectAnsweredUnticked(press(WXK_ESCAPE, [&] { Click(main, ID_INVALIDATE); }), "Continue?");
  EXPECT_TRUE(main->ccdCornersValid[1][0]);
  EXPECT_FALSE(main->dontAskInvalidate);
  expectAnsweredUnticked(press(WXK_RETURN, [&] { Click(main, ID_INVALIDATE); }), "Continue?");
  EXPECT_FALSE(main->ccdCornersValid[0][0]);
  EXPECT_FALSE(main->ccdCornersValid[1][0]);
  EXPECT_FALSE(main->dontAskInvalidate);

  // An image of that shot, shown, says why it cannot take corners, and says it again next time.
  const std::vector<std::string> order = main->ImageOrderNames();
  const int row =
      static_cast<int>(std::find(order.begin(), order.end(), "right-00.png") - order.begin()) +
      1;  // row 0 is "NONE"
  for (const int key : {WXK_RETURN, WXK_ESCAPE}) {
    expectAnsweredUnticked(press(key, [&] { main->SelectImage(row); }), "Information!");
    EXPECT_FALSE(main->dontShowInvalidationInfo);
  }
  boxes.Register();
}

// The child of the root window that holds `window` (the manager's frame of a managed window).
Window TopOf(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  for (;;) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// Where the X server has the windows titled `upper` and `lower`: whether it stacks the first
// above the second (the root's children come lowest first) and gives it the input focus.
struct ServerView {
  bool above = false;
  bool focused = false;
  std::string why;
};
ServerView SeenByTheServer(const std::string& upper, const std::string& lower) {
  ServerView view;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return view;
  const Window root = DefaultRootWindow(display);
  Window upperTop = 0, lowerTop = 0;
  for (const unsigned long window : Property(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    const std::string title = Title(display, window);
    if (title == upper) upperTop = TopOf(display, window);
    if (title == lower) lowerTop = TopOf(display, window);
  }
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, root, &rootReturn, &parent, &children, &count);
  const std::vector<Window> stack(children, children + count);
  if (children != nullptr) XFree(children);
  const auto u = std::find(stack.begin(), stack.end(), upperTop);
  const auto l = std::find(stack.begin(), stack.end(), lowerTop);
  view.above = upperTop != 0 && lowerTop != 0 && u != stack.end() && l != stack.end() && u > l;
  view.why = "\"" + upper + "\" at " + std::to_string(u - stack.begin()) + ", \"" + lower +
             "\" at " + std::to_string(l - stack.begin()) + " of " + std::to_string(count);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  view.focused = upperTop != 0 && focus > PointerRoot && TopOf(display, focus) == upperTop;
  XCloseDisplay(display);
  return view;
}

// "OK" in Project Properties, which stays on top, with a corners file that does not exist: the
// boxes that follow belong to the main window, yet open above the Properties window with the
// focus on their button, and Enter answers them.
TEST(UnderAWindowManager, TheBoxesThatOKLeadsToOpenAboveTheProjectWindow) {
  ASSERT_TRUE(WindowManagerRuns());
  const fs::path directory = TARV::testsupport::TestScratchFolder();
  fs::copy(KOV_SAMPLE_PROJECT_DIR, directory, fs::copy_options::recursive);
  const fs::path original = fs::current_path();
  fs::current_path(directory);
  auto* main = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0),
                                         wxSize(820, 650), "sample.dcp");
  auto* cornersFile = dynamic_cast<wxTextCtrl*>(main->projectFrame->FindWindow("cornersFileText"));
  ASSERT_NE(cornersFile, nullptr);
  const std::string missing = (directory / "missing.corners").string();
  cornersFile->ChangeValue(missing);
  ASSERT_TRUE(Eventually([&] { return main->projectFrame->IsActive(); }));

  struct Seen {
    std::string message;
    ServerView server;
    int focus = wxID_NONE;
    bool closedByTheKey = false;
  };
  std::vector<Seen> seen;
  wxUIActionSimulator keys;
  ShownDialog shown([&](wxDialog* box) {
    Seen s;
    if (const auto* message = dynamic_cast<wxMessageDialogBase*>(box))
      s.message = dialogs::ToStd(message->GetMessage());
    Eventually([&] {
      s.server = SeenByTheServer(dialogs::ToStd(box->GetTitle()), "Project Properties");
      return s.server.above && s.server.focused && box->IsActive();
    });
    if (seen.empty()) {
      EXPECT_TRUE(TARV::testsupport::SaveScreenScreenshot(
          TARV::testsupport::ScreenshotPath("wm_corners_box_above_project_window.png")));
    }
    const wxWindow* focus = wxWindow::FindFocus();
    s.focus = focus != nullptr ? focus->GetId() : wxID_NONE;
    keys.Char(WXK_RETURN);
    s.closedByTheKey = Eventually([&] { return !box->IsModal(); });
    seen.push_back(s);
  });
  Click(main->projectFrame, ID_PROJECT_OK);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message,
            "Could not load corners file:" + missing + "\nThe reason: it does not exist.");
  EXPECT_EQ(seen[1].message, "Loading of corners failed! Check them!");
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.message);
    EXPECT_TRUE(s.server.above) << s.server.why;
    EXPECT_TRUE(s.server.focused);
    EXPECT_EQ(s.focus, wxID_OK);
    EXPECT_TRUE(s.closedByTheKey);
  }
  main->Destroy();
  Pump(3);
  fs::current_path(original);
  fs::remove_all(directory);
}

// A child process, ended (SIGTERM) and reaped when this goes.
class Child {
 public:
  explicit Child(std::vector<std::string> command) {
    pid_ = fork();
    if (pid_ != 0) return;
    // Ends with this process, however that ends, and keeps off its output (ctest reads that
    // until every holder has closed it).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace
}  // namespace KOV

// A display of its own (the X server names a free one through a pipe) with openbox on it.
int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return 1;
  const std::string fd = std::to_string(pipeEnds[1]);
  KOV::Child server(
      {"Xvfb", "-displayfd", fd, "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"});
  close(pipeEnds[1]);
  std::string number;
  char c = 0;
  while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeEnds[0]);
  if (number.empty()) {
    std::cerr << "Xvfb did not start\n";
    return 1;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  KOV::Child manager({"openbox", "--sm-disable"});
  for (int i = 0; i < 100 && !KOV::WindowManagerRuns(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!KOV::WindowManagerRuns()) {
    std::cerr << "openbox did not start (scripts/install-deps.sh installs it)\n";
    return 1;
  }
  return RUN_ALL_TESTS();
}
