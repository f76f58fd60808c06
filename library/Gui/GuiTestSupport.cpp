#include "Gui/GuiTestSupport.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

// Last: the X headers define macros (None, Status, ...) that clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace TARV {
namespace testsupport {

namespace {

// A failed toolkit assertion fails the test instead of waiting in a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
  ADD_FAILURE() << "wx assertion " << condition << " " << message << " in " << function << " at "
                << file << ":" << line;
}

// Starts the toolkit before the first test and ends it after the last. A toolkit that cannot
// start ends the program with the reason: the tests would only crash without it. Its log goes to
// the console: the default log shows what is pending at the end in a box, which nobody answers
// in a test run and which hung one.
class ToolkitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("GDK_BACKEND", "x11", 1);
    static int argc = 1;
    static char name[] = "kov_gui_test";
    static char* argv[] = {name, nullptr};
    wxSetAssertHandler(FailOnAssert);
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
    } else {
      NotStarted(std::string("cannot open display '") + XDisplayName(nullptr) + "'");
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
      NotStarted(std::string("wxEntryStart failed on display '") + XDisplayName(nullptr) + "'");
    }
    // Not before: the start drops the log target it finds. The end flushes into this one.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit()) {
      wxEntryCleanup();
      NotStarted("the application did not initialise");
    }
    started_ = true;
    wxInitAllImageHandlers();
    Loop_ = std::make_unique<wxGUIEventLoop>();
    Activator_ = std::make_unique<wxEventLoopActivator>(Loop_.get());
  }
  void TearDown() override {
    if (!started_) return;
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    Pump(2);
    Activator_.reset();
    Loop_.reset();
    wxEntryCleanup();
    started_ = false;
  }

 private:
  // Not a fatal failure of the set-up: the test framework would report every test skipped.
  [[noreturn]] static void NotStarted(const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the toolkit did not start: %s; no test ran\n",
                 program_invocation_short_name, reason.c_str());
    std::exit(1);
  }

  bool started_ = false;
  std::unique_ptr<wxGUIEventLoop> Loop_;
  std::unique_ptr<wxEventLoopActivator> Activator_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

int MessageBoxAnswerer::Enter(wxDialog* dialog) {
  const auto* box = dynamic_cast<wxMessageDialog*>(dialog);
  if (!box) return wxID_NONE;
  Captions.push_back(box->GetCaption().ToStdString());
  Messages.push_back(box->GetMessage().ToStdString());
  return wxID_OK;
}

namespace {

// What the X server shows now in `rect` (clipped to the screen); not ok without a display.
// The toolkit's screen device context is no use here: it keeps serving the pixels it read the
// first time in the process, so every later capture showed the screen as it was then (a window
// shown after the first capture came out black, one raised since then covered by its old
// neighbour).
wxImage GrabScreen(wxRect rect) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return wxImage();
  const Window root = DefaultRootWindow(display);
  XWindowAttributes screen;
  XGetWindowAttributes(display, root, &screen);
  rect.Intersect(wxRect(0, 0, screen.width, screen.height));
  XImage* pixels = rect.IsEmpty() ? nullptr
                                  : XGetImage(display, root, rect.x, rect.y, rect.width,
                                              rect.height, AllPlanes, ZPixmap);
  wxImage image;
  if (pixels != nullptr) {
    image.Create(rect.width, rect.height, false);
    const auto channel = [](unsigned long pixel, unsigned long mask) -> unsigned char {
      if (mask == 0) return 0;
      const unsigned long low = mask & ~(mask - 1);  // the lowest bit of the channel
      return static_cast<unsigned char>((pixel & mask) / low * 255 / (mask / low));
    };
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long pixel = XGetPixel(pixels, x, y);
        image.SetRGB(x, y, channel(pixel, pixels->red_mask), channel(pixel, pixels->green_mask),
                     channel(pixel, pixels->blue_mask));
      }
    }
    XDestroyImage(pixels);
  }
  XCloseDisplay(display);
  return image;
}

}  // namespace

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  wxTheApp->ProcessPendingEvents();
}

void SendMouse(wxWindow* window, wxEventType type, int x, int y) {
  wxMouseEvent event(type);
  event.SetPosition(wxPoint(x, y));
  event.SetEventObject(window);
  event.SetId(window->GetId());
  window->GetEventHandler()->ProcessEvent(event);
}

namespace {

// Written under a name of this process's own and then renamed: the same program run twice at
// once saves the same names into one folder, and neither may read the other's half-written file.
bool SavePng(const wxImage& image, const std::string& path) {
  if (!image.IsOk()) return false;
  const std::string part = path + "." + std::to_string(getpid()) + ".part";
  if (!image.SaveFile(part, wxBITMAP_TYPE_PNG)) return false;
  if (std::rename(part.c_str(), path.c_str()) == 0) return true;
  std::remove(part.c_str());
  return false;
}

// Where the program started, before any test moved into a scratch folder of its own.
const std::string kStartFolder = std::filesystem::current_path().string();

}  // namespace

bool SaveScreenshot(wxWindow* window, const std::string& path) {
  wxWindow* top = wxGetTopLevelParent(window);
  top->Show();
  top->Raise();
  top->Refresh();
  top->Update();
  Pump(20);
  return SavePng(GrabScreen(top->GetScreenRect()), path);
}

bool SaveScreenScreenshot(const std::string& path) {
  Pump(20);
  return SavePng(GrabScreen(wxRect(0, 0, 1 << 16, 1 << 16)), path);
}

std::string ScreenshotPath(const std::string& name) {
  const char* dir = getenv("KOV_SCREENSHOT_DIR");
  return (dir && *dir ? std::string(dir) : kStartFolder) + "/" + name;
}

}  // namespace testsupport
}  // namespace TARV
