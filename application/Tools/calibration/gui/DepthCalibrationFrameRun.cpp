// The main window's part in a calibration run: its feed and start, the timer tick that shows
// every new estimate, pausing and quitting; the run itself is CalibrationRunDriver's.

#include <wx/progdlg.h>

#include <chrono>
#include <thread>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"

namespace KOV {

void DepthCalibrationFrame::PrepareCalibration() {
  if (timer.IsRunning()) timer.Stop();
  SetStatus("Compute MeanRelativeTransform..", 0);
  feed_.ComputeRelativePoses();
  if (PrepareDepthCalibrationProc_() < 0) return;
  feed_.TakeEstimate(true);
  UpdateVisualization(true, {255, 0, 0, 255}, {0, 0, 255, 255});
}

int DepthCalibrationFrame::PrepareDepthCalibrationProc_() {
  std::string error;
  const EstimatorFeed::Result result = feed_.Feed(error);
  if (result == EstimatorFeed::kNotEstimable) {
    dialogs::ShowMessage(this, dialogs::ToWx(error), "Error");
  } else if (result == EstimatorFeed::kNoCameras) {
    KOV_ERR("No Cameras!");
  }
  return result;
}

void DepthCalibrationFrame::OnCalibrate(wxCommandEvent&) {
  run_.ForgetSeries();
  PrepareCalibration();
  timer.Start(timerInterval);
  if (!run_.Start(std::chrono::steady_clock::now())) return;
  calibrateButton->Enable(false);
  pauseButton->Enable(true);
}

void DepthCalibrationFrame::OnTimer(wxTimerEvent&) {
  // A box of an earlier tick is open: the toolkit goes on dispatching ticks, which wait.
  if (inTick_) return;
  inTick_ = true;
  if (run_.Polled()) Tick();
  inTick_ = false;
  pauseButton->Enable(run_.CanPause());
  // No repaint here: the 3-D view is drawn again by a new estimate, the image chosen in the
  // list, the trackball and a resize, and only then; redrawing it on every tick through a
  // software OpenGL cost as much CPU as the worker's renderings.
}

void DepthCalibrationFrame::Tick() {
  const std::string progress = run_.Progress(std::chrono::steady_clock::now());
  // An ended run's box says how it ended; the progress before it stays until the box closes.
  if (!run_.Ended()) SetStatus(progress, 1);
  const std::string failure = run_.FailureBoxText();
  if (!failure.empty()) {
    timer.Stop();
    dialogs::ShowMessage(this, dialogs::ToWx(failure), "Error");
    CloseProgressField();
  }
  if (run_.TakeNewEstimate()) {
    // The number is taken before any box is shown, so no later result reuses it.
    const int number = seriesCounter++;
    SetStatus("Updated internal poses and visualization", 0);
    UpdateVisualization(true, {255, 0, 0, 255}, {0, 0, 255, 255});
    const std::string rigFile = SeriesFileName("rigEstimated-", number, ".proj");
    const std::string rigFailure = run_.RecordSeriesRig(rigFile, SaveRig(rigFile, false) == 0);
    if (!rigFailure.empty()) dialogs::ShowMessage(this, dialogs::ToWx(rigFailure), "Error");
    if (saveVRMLDuringCalibration) {
      SetStatus("Saved VRML", 1);
      const std::string name = SeriesFileName("VRMLCalibration-", number, ".wrl");
      if (scene && scene->VRMLOut(name) != 0) {
        const std::string vrmlFailure = run_.RecordSeriesVrmlFailure(name);
        if (!vrmlFailure.empty()) dialogs::ShowMessage(this, dialogs::ToWx(vrmlFailure), "Error");
      }
    }
    if (run_.ReprojectionBoxDue()) {
      dialogs::ShowMessage(this, dialogs::ToWx(run_.ReprojectionErrorText()), "Reprojection error");
    }
  }
  std::string done;
  if (run_.TakeEnd(done)) {
    dialogs::ShowMessage(this, dialogs::ToWx(done), "Info");
    SetStatus("Depth Calibration converged!", 0);
    CloseProgressField();
  }
  if (reprojectionFrame != nullptr) {
    if (showReprojection) {
      TARV::Image<unsigned char> image;
      if (estimator.GetCurrentImage(image) >= 0) {
        // Placed first: the image is fitted to the size the window has where it goes.
        reprojectionFrame->ShowBeside(this);
        reprojectionFrame->ShowImage(image, true);
      }
    } else {
      reprojectionFrame->Hide();
    }
  }
}

void DepthCalibrationFrame::OnPause(wxCommandEvent&) {
  pauseButton->SetLabel(run_.TogglePause() ? "Continue" : "Pause");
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
