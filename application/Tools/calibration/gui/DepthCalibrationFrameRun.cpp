// The main window's part in a calibration run: starting it, the timer tick that takes every
// new estimate over, pausing and quitting.

#include <wx/progdlg.h>

#include <chrono>
#include <iomanip>
#include <sstream>
#include <thread>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"

namespace KOV {

std::string SeriesFileName(const std::string& prefix, int number, const std::string& extension) {
  return prefix + TARV::FileHandling::LeadingZeroString(static_cast<unsigned>(number), 5) +
         extension;
}

std::string ProgressText(const std::string& status, std::chrono::seconds elapsed) {
  const long long total = elapsed.count() < 0 ? 0 : elapsed.count();
  const long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  std::ostringstream text;
  if (!status.empty()) text << status << ", ";
  text << "elapsed: ";
  if (hours > 0) text << hours << ':' << std::setw(2) << std::setfill('0');
  text << minutes << ':' << std::setw(2) << std::setfill('0') << seconds;
  return text.str();
}

void DepthCalibrationFrame::OnCalibrate(wxCommandEvent&) {
  rigSaveFailureShown_ = vrmlSaveFailureShown_ = lastRigSaveFailed_ = false;
  lastSavedRig_.clear();
  PrepareCalibration();
  timer.Start(timerInterval);
  if (!estimatorPrepared) return;  // "No Cameras!": there is nothing to estimate
  estimator.SetCheckerboard(cornersX, cornersY, squareSize, topLeftBlack != 0);
  estimator.Estimate();
  runStart_ = std::chrono::steady_clock::now();
  calibrationStarted = true;
  calibrateButton->Enable(false);
  pauseButton->Enable(true);
}

void DepthCalibrationFrame::OnTimer(wxTimerEvent&) {
  // A box of an earlier tick is open: the toolkit goes on dispatching ticks, which wait.
  if (inTick_) return;
  inTick_ = true;
  if (calibrationStarted && !paused) Tick();
  inTick_ = false;
  // Pausing means something only while a worker runs; a paused one still runs.
  pauseButton->Enable(calibrationStarted && DepthCalibration::running &&
                      !DepthCalibration::IsFinished() && estimator.GetLastResult() == 0);
  // No repaint here: the 3-D view is drawn again by a new estimate, the image chosen in the
  // list, the trackball and a resize, and only then; redrawing it on every tick through a
  // software OpenGL cost as much CPU as the worker's renderings.
}

void DepthCalibrationFrame::Tick() {
  // The clock stops with the run.
  const auto now = std::chrono::steady_clock::now();
  if (!runEnded_ && (DepthCalibration::IsFinished() || estimator.GetLastResult() != 0)) {
    runEnded_ = true;
    runEnd_ = now;
  }
  SetStatus(ProgressText(estimator.GetStatus(), std::chrono::duration_cast<std::chrono::seconds>(
                                                    (runEnded_ ? runEnd_ : now) - runStart_)),
            1);
  if (estimator.GetLastResult() != 0) {
    timer.Stop();
    std::ostringstream text;
    text << "Optimization failed, errorcode: " << estimator.GetLastResult();
    const std::string reason = FailureText(estimator.GetFailure());
    if (!reason.empty()) text << "\n" << reason;
    text << "\nThe Calibration is halted, you can save stuff and then exit.";
    dialogs::ShowMessage(this, dialogs::ToWx(text.str()), "Error");
  }
  if (UpdateFromEstimation(false)) {
    // The number is taken before any box is shown, so no later result reuses it.
    const int number = seriesCounter++;
    SetStatus("Updated internal poses and visualization", 0);
    UpdateVisualization(true, {255, 0, 0, 255}, {0, 0, 255, 255});
    const std::string rigFile = SeriesFileName("rigEstimated-", number, ".proj");
    lastRigSaveFailed_ = SaveRig(rigFile, false) != 0;
    if (lastRigSaveFailed_)
      ReportSeriesSaveFailure(rigFile, rigSaveFailureShown_);
    else
      lastSavedRig_ = rigFile;
    if (saveVRMLDuringCalibration) {
      SetStatus("Saved VRML", 1);
      const std::string name = SeriesFileName("VRMLCalibration-", number, ".wrl");
      if (scene && scene->VRMLOut(name) != 0) {
        ReportSeriesSaveFailure(name, vrmlSaveFailureShown_);
      }
    }
    if (DepthCalibration::HasEnteredRenderingStage()) {
      std::vector<double> ccdErrors, pmdErrors;
      ShowReprojectionErrors(ccdErrors, pmdErrors);
      dialogs::ShowMessage(this, dialogs::ToWx(ReprojectionErrorLines(ccdErrors, pmdErrors)),
                           "Reprojection error");
    }
  }
  // The end is looked at on every tick, so a result taken just before it is not missed.
  if (DepthCalibration::IsFinished() && !doneShown_) {
    doneShown_ = true;
    UpdateFromEstimation(true);
    std::vector<double> ccdRms, pmdRms;
    FinalReprojectionRms(ccdRms, pmdRms);
    dialogs::ShowMessage(
        this, dialogs::ToWx(DoneBoxText(ccdRms, pmdRms, lastSavedRig_, !lastRigSaveFailed_)),
        "Info");
    SetStatus("Depth Calibration converged!", 0);
  }
  if (reprojectionFrame != nullptr) {
    if (showReprojection) {
      TARV::Image<unsigned char> image;
      if (estimator.GetCurrentImage(image) >= 0) {
        reprojectionFrame->ShowImage(image, true);
        reprojectionFrame->Show();
      }
    } else {
      reprojectionFrame->Hide();
    }
  }
}

void DepthCalibrationFrame::ReportSeriesSaveFailure(const std::string& name, bool& shown) {
  KOV_ERR("Could not save:" << name);
  // Every estimate writes its file: a box for each would stack up while the run goes on.
  if (shown) return;
  shown = true;
  dialogs::ShowMessage(this,
                       dialogs::ToWx("Could not save:" + name +
                                     "\nThe reason: " + TARV::FileHandling::WriteProblem(name) +
                                     ".\nThe calibration goes on, and this is not shown again "
                                     "for later files of this series; the rig can still be "
                                     "saved elsewhere with \"Save Rig\"."),
                       "Error");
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
