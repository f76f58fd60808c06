#include "Gui/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <memory>
#include <thread>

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
  const wxRect rect = top->GetScreenRect();
  wxBitmap bitmap(rect.width, rect.height, 24);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  if (!memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y)) return false;
  memory.SelectObject(wxNullBitmap);
  return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
}

std::string ScreenshotPath(const std::string& name) {
  const char* dir = getenv("KOV_SCREENSHOT_DIR");
  return (dir && *dir ? std::string(dir) + "/" : std::string()) + name;
}

}  // namespace testsupport
}  // namespace TARV
