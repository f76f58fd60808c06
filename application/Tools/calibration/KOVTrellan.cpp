// The program: opens the console, creates the hidden main window with the project window in
// front, and runs the toolkit's event loop until the main window is gone.
//
// SIGTERM and SIGINT close the main window as its close box does; a program without a display
// says how to get one instead of failing inside the toolkit.

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <vector>

#include "Gui/ConsoleRedirectIO.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"

namespace {

std::atomic<bool> g_terminate{false};

void RequestTermination(int) {
  g_terminate = true;
}

}  // namespace

namespace KOV {

// Remembers the modal dialogs that are open, innermost last, so that a termination request
// can answer them with Cancel first.
class OpenDialogs : public wxModalDialogHook {
 public:
  std::vector<wxDialog*> open;

  /// Cancels the innermost dialog; false when none is open.
  bool CancelInnermost() {
    if (open.empty()) return false;
    open.back()->EndModal(wxID_CANCEL);
    return true;
  }

 protected:
  int Enter(wxDialog* dialog) override {
    open.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
  }
};

class KOVTrellan : public wxApp {
 public:
  ~KOVTrellan() override = default;

  bool OnInit() override {
    TARV::ConsoleRedirectIO("Calibration Output Console");
    dialogs_.Register();
    signalPoll_.SetOwner(this);
    Bind(wxEVT_TIMER, &KOVTrellan::OnSignalPoll, this);
    signalPoll_.Start(100);
    const std::string projectFile = argc > 1 ? std::string(argv[1].utf8_str()) : std::string();
    main_ = new DepthCalibrationFrame(wxString("KOV Trellan Version:") + kProgramVersion,
                                      wxPoint(0, 0), wxSize(820, 650), projectFile);
    main_->Show(false);
    return true;
  }

  int OnExit() override {
    signalPoll_.Stop();
    dialogs_.Unregister();
    return wxApp::OnExit();
  }

 private:
  // A termination request first cancels the open dialogs, one per tick, then closes the main
  // window as its close box does.
  void OnSignalPoll(wxTimerEvent&) {
    if (!g_terminate || dialogs_.CancelInnermost()) return;
    g_terminate = false;
    wxWindow* top = GetTopWindow();
    if (top != nullptr && !top->IsBeingDeleted()) {
      top->Close(true);
    } else {
      ExitMainLoop();
    }
  }

  DepthCalibrationFrame* main_ = nullptr;
  OpenDialogs dialogs_;
  wxTimer signalPoll_;
};

}  // namespace KOV

wxIMPLEMENT_APP_NO_MAIN(KOV::KOVTrellan);

int main(int argc, char** argv) {
  XInitThreads();
  if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) {
    std::cerr << "KOV Trellan needs a display. Without one, run it under a virtual X server,\n"
                 "for example: xvfb-run -a -s \"-screen 0 1600x1200x24\" "
              << argv[0] << " [project.dcp]\n";
    return 2;
  }
  setenv("GDK_BACKEND", "x11", 0);
  struct sigaction action {};
  action.sa_handler = RequestTermination;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return wxEntry(argc, argv);
}
