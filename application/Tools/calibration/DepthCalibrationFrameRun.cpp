// The main window's part in a calibration run: starting it, the timer tick that takes every
// new estimate over, pausing and quitting.

#include <wx/progdlg.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/Dialogs.h"
#include "Tools/calibration/ReprojectionFrame.h"

namespace KOV {

std::string SeriesFileName(const std::string& prefix, int number, const std::string& extension) {
  return prefix + TARV::FileHandling::LeadingZeroString(static_cast<unsigned>(number), 5) +
         extension;
}

void DepthCalibrationFrame::OnCalibrate(wxCommandEvent&) {
  rigSaveFailureShown_ = vrmlSaveFailureShown_ = lastRigSaveFailed_ = false;
  PrepareCalibration();
  timer.Start(timerInterval);
  if (!estimatorPrepared) return;  // "No Cameras!": there is nothing to estimate
  estimator.SetCheckerboard(cornersX, cornersY, squareSize, topLeftBlack != 0);
  estimator.Estimate();
  calibrationStarted = true;
  calibrateButton->Enable(false);
}

void DepthCalibrationFrame::OnTimer(wxTimerEvent&) {
  // A box of an earlier tick is open: the toolkit goes on dispatching ticks, which wait.
  if (inTick_) return;
  inTick_ = true;
  if (calibrationStarted && !paused) Tick();
  inTick_ = false;
  Refresh(true);
}

void DepthCalibrationFrame::Tick() {
  SetStatus(estimator.GetStatus(), 1);
  if (estimator.GetLastResult() != 0) {
    timer.Stop();
    std::ostringstream text;
    text << "Optimization failed, errorcode: " << estimator.GetLastResult()
         << "\nThe Calibration is halted, you can save stuff and then exit.";
    dialogs::ShowMessage(this, dialogs::ToWx(text.str()), "Error");
  }
  if (UpdateFromEstimation(false)) {
    // The number is taken before any box is shown, so no later result reuses it.
    const int number = seriesCounter++;
    SetStatus("Updated internal poses and visualization", 0);
    UpdateVisualization(true, {255, 0, 0, 255}, {0, 0, 255, 255});
    const std::string rigName = SeriesFileName("rigEstimated-", number, ".proj");
    lastRigSaveFailed_ = SaveRig(rigName, false) != 0;
    if (lastRigSaveFailed_) ReportSeriesSaveFailure(rigName, rigSaveFailureShown_);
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
    dialogs::ShowMessage(this,
                         lastRigSaveFailed_
                             ? "The calibration process is done! \nCamera parameters could not be "
                               "saved to your disk; save them at \"Calibration\"->\"Save Rig\" "
                             : "The calibration process is done! \nCamera parameters have been "
                               "saved to your disk and you can save them again at "
                               "\"Calibration\"->\"Save Rig\" ",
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
