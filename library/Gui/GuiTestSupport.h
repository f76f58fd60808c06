#pragma once
// Test-only support for driving windows in-process under a virtual X display: the toolkit is
// started once per test program (GDK on X11) with an active event loop, events are processed
// synchronously or posted and pumped, and windows are captured from the screen as PNG files.

#include <wx/event.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include <string>
#include <vector>

namespace TARV {
namespace testsupport {

/// While it lives, every message box (wxMessageDialog) is answered with OK without being
/// shown; its caption and message are recorded. Other modal dialogs run as usual.
class MessageBoxAnswerer : public wxModalDialogHook {
 public:
  MessageBoxAnswerer() { Register(); }
  ~MessageBoxAnswerer() override { Unregister(); }
  std::vector<std::string> Captions, Messages;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

/// Processes pending and posted events and lets the X server paint, a few rounds.
void Pump(int rounds = 5);

/// Sends a mouse event of `type` at window position (x, y) straight to the window's handler.
void SendMouse(wxWindow* window, wxEventType type, int x, int y);

/// Shows the window, pumps until it is painted and saves what the screen shows of it.
bool SaveScreenshot(wxWindow* window, const std::string& path);

/// Pumps until the windows are painted and saves what the whole screen shows.
bool SaveScreenScreenshot(const std::string& path);

/// Where screenshots go: $KOV_SCREENSHOT_DIR, else the folder the program started in.
std::string ScreenshotPath(const std::string& name);

}  // namespace testsupport
}  // namespace TARV
