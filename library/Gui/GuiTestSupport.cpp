#include "Gui/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <chrono>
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

// Starts the toolkit before the first test and ends it after the last.
class ToolkitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("GDK_BACKEND", "x11", 1);
    static int argc = 1;
    static char name[] = "kov_gui_test";
    static char* argv[] = {name, nullptr};
    wxSetAssertHandler(FailOnAssert);
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxInitAllImageHandlers();
    Loop_ = std::make_unique<wxGUIEventLoop>();
    Activator_ = std::make_unique<wxEventLoopActivator>(Loop_.get());
  }
  void TearDown() override {
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    Pump(2);
    Activator_.reset();
    Loop_.reset();
    wxEntryCleanup();
  }

 private:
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

bool SaveScreenshot(wxWindow* window, const std::string& path) {
  wxWindow* top = wxGetTopLevelParent(window);
  top->Show();
  top->Raise();
  top->Refresh();
  top->Update();
  Pump(20);
  const wxImage image = GrabScreen(top->GetScreenRect());
  return image.IsOk() && image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

bool SaveScreenScreenshot(const std::string& path) {
  Pump(20);
  const wxImage image = GrabScreen(wxRect(0, 0, 1 << 16, 1 << 16));
  return image.IsOk() && image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

std::string ScreenshotPath(const std::string& name) {
  const char* dir = getenv("KOV_SCREENSHOT_DIR");
  return (dir && *dir ? std::string(dir) + "/" : std::string()) + name;
}

}  // namespace testsupport
}  // namespace TARV
