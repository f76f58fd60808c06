// The main window's part in a calibration run: the timer tick, pausing and quitting.

#include <wx/progdlg.h>

#include <chrono>
#include <thread>

#include "Tools/calibration/DepthCalibrationFrame.h"

namespace KOV {

void DepthCalibrationFrame::OnTimer(wxTimerEvent&) {
  Refresh(true);
}

void DepthCalibrationFrame::OnPause(wxCommandEvent&) {
  if (paused) {
    paused = false;
    estimator.Continue();
    pauseButton->SetLabel("Pause");
  } else {
    paused = true;
    estimator.RequestPause();
    pauseButton->SetLabel("Continue");
  }
}

void DepthCalibrationFrame::OnQuit(wxCommandEvent&) {
  if (quitting_) return;
  quitting_ = true;
  timer.Stop();
  estimator.RequestPause();
  {
    wxProgressDialog progress(
        "Cleaning up...", "Cleaning up, please wait.", 100, this,
        wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME | wxPD_SMOOTH | wxPD_AUTO_HIDE);
    while (estimator.IsRunning()) {
      progress.Update(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    progress.Update(100);
  }
  // The estimator's destructor, run with the window, stops and joins a paused worker.
  Destroy();
}

void DepthCalibrationFrame::OnClose(wxCloseEvent&) {
  wxCommandEvent quit;
  OnQuit(quit);
}

}  // namespace KOV
