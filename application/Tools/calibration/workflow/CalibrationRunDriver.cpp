/*
 * Drives a calibration run from the thread that polls it. Start gives the estimator the state's
 * checkerboard and calls Estimate. After that, the window's timer uses Polled, Progress,
 * TakeNewEstimate, ReprojectionBoxDue and TakeEnd. Progress fixes the end time the first time it
 * sees the run finished or failed, so the elapsed time stops there. RecordSeriesRig and
 * RecordSeriesVrmlFailure report only the first failed file of each series and remember the last
 * rig that was written. TakeEnd relies on that memory, and ForgetSeries clears it between starts.
 */
#include "Tools/calibration/workflow/CalibrationRunDriver.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Tools/calibration/workflow/ReprojectionErrors.h"

namespace KOV {

std::string SeriesFileName(const std::string& prefix, int number, const std::string& extension) {
  // With prefix "rigEstimated-", number 42 and extension ".proj", the result is
  // "rigEstimated-00042.proj".
  return prefix + TARV::FileHandling::LeadingZeroString(static_cast<unsigned>(number), 5) +
         extension;
}

std::string ProgressText(const std::string& status, std::chrono::seconds elapsed) {
  // A negative duration counts as zero.
  const long long total = elapsed.count() < 0 ? 0 : elapsed.count();
  // For 3725 s: hours 1, minutes 3725/60%60 = 2, seconds 5, which gives "1:02:05".
  const long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  std::ostringstream text;
  if (!status.empty()) text << status << ", ";
  text << "elapsed: ";
  // setw applies only to the next value written, so minutes are padded to two digits only when
  // hours come first. Seconds are always padded: 125 s gives "2:05".
  if (hours > 0) text << hours << ':' << std::setw(2) << std::setfill('0');
  text << minutes << ':' << std::setw(2) << std::setfill('0') << seconds;
  return text.str();
}

std::string LensBlurLines(const std::vector<CameraBlur>& ccd, const std::vector<CameraBlur>& pmd) {
  std::ostringstream text;
  // The classic locale keeps the decimal point a '.', whatever the global locale is.
  text.imbue(std::locale::classic());
  const auto lines = [&text](const std::vector<CameraBlur>& blurs, const char* kind) {
    for (std::size_t i = 0; i < blurs.size(); ++i) {
      // std::fixed and setprecision stay set on the stream, so every sigma has three decimals:
      // 0.61234 gives "0.612".
      text << "Lens blur (sigma) " << kind << " camera:" << i << " : " << std::fixed
           << std::setprecision(3) << blurs[i].sigma << " pixel"
           << (blurs[i].determined ? "" : " (not determined by its images)") << "\n";
    }
  };
  lines(ccd, "CCD");
  lines(pmd, "ToF");
  return text.str();
}

std::string DoneBoxText(const std::vector<double>& ccdRms, const std::vector<double>& pmdRms,
                        const std::string& blurLines, const std::string& rigFile, bool lastSaved) {
  std::ostringstream text;
  text << (lastSaved ? "The calibration process is done! \nCamera parameters have been saved to "
                       "your disk and you can save them again at \"Calibration\"->\"Save Rig\" "
                       "\n\n"
                     : "The calibration process is done! \nCamera parameters could not be saved "
                       "to your disk; save them at \"Calibration\"->\"Save Rig\" \n\n");
  const auto lines = [&text](const std::vector<double>& rms, const char* kind) {
    for (std::size_t i = 0; i < rms.size(); ++i) {
      text << "Final reprojection error (RMS) " << kind << " camera:" << i << " : ";
      // A NaN error stands for a camera without a usable image.
      if (std::isnan(rms[i])) {
        text << "- (no usable image)\n";
      } else {
        text << rms[i] << " pixel\n";
      }
    }
  };
  lines(ccdRms, "CCD");
  lines(pmdRms, "ToF");
  if (!blurLines.empty()) text << "\n" << blurLines;
  if (!rigFile.empty()) text << "\nLast saved rig: " << rigFile;
  return text.str();
}

void CalibrationRunDriver::ForgetSeries() {
  // The chained assignment clears all three flags, so the next series reports its first failure
  // again.
  rigSaveFailureShown_ = vrmlSaveFailureShown_ = lastRigSaveFailed_ = false;
  lastSavedRig_.clear();
}

bool CalibrationRunDriver::Start(Clock::time_point now) {
  // Without a prepared estimator nothing is called, and calibrationStarted stays false.
  if (!state_.estimatorPrepared) return false;  // "No Cameras!": there is nothing to estimate
  // topLeftBlack is stored as a number, and any nonzero value means a black top-left square.
  estimator_.SetCheckerboard(state_.cornersX, state_.cornersY, state_.squareSize,
                             state_.topLeftBlack != 0);
  estimator_.Estimate();
  runStart_ = now;
  // Clearing runEnded_ lets Progress fix a new end time for this run.
  runEnded_ = false;
  state_.calibrationStarted = true;
  return true;
}

bool CalibrationRunDriver::CanPause() const {
  // A nonzero last result marks a failed run, which can no longer be paused.
  return state_.calibrationStarted && DepthCalibration::running &&
         !DepthCalibration::IsFinished() && estimator_.GetLastResult() == 0;
}

bool CalibrationRunDriver::Polled() const {
  if (!state_.calibrationStarted) return false;
  // While the run is paused, ticks skip it unless it has finished or failed, so the end and error
  // boxes still come.
  return !state_.paused || DepthCalibration::IsFinished() || estimator_.GetLastResult() != 0;
}

bool CalibrationRunDriver::TogglePause() {
  // The state flips first. Then the worker is asked to pause, or to go on, which clears its pause
  // request and paused flag.
  state_.paused = !state_.paused;
  if (state_.paused) {
    estimator_.RequestPause();
  } else {
    estimator_.Continue();
  }
  return state_.paused;
}

std::string CalibrationRunDriver::Progress(Clock::time_point now) {
  // The end time is set only once: a run that ended at 70 s still shows "1:10" when asked two
  // hours later.
  if (!runEnded_ && (DepthCalibration::IsFinished() || estimator_.GetLastResult() != 0)) {
    runEnded_ = true;
    runEnd_ = now;
  }
  // Before any Start, runStart_ is the clock's epoch, so the time counts from zero.
  return ProgressText(estimator_.GetStatus(), std::chrono::duration_cast<std::chrono::seconds>(
                                                  (runEnded_ ? runEnd_ : now) - runStart_));
}

std::string CalibrationRunDriver::FailureBoxText() {
  const int result = estimator_.GetLastResult();
  // A last result of 0 means no failure, so no box.
  if (result == 0) return "";
  std::ostringstream text;
  text << "Optimization failed, errorcode: " << result;
  // The reason line is added only when FailureText names a stage.
  const std::string reason = FailureText(estimator_.GetFailure());
  if (!reason.empty()) text << "\n" << reason;
  text << "\nThe Calibration is halted, you can save stuff and then exit.";
  return text.str();
}

std::string CalibrationRunDriver::FailureText(const DepthCalibrationFailure& failure) const {
  if (failure.kind == DepthCalibrationFailure::kNone) return "";
  const auto& imageIndices = state_.imageIndices;
  const auto& depthImageIndices = state_.depthImageIndices;
  const int ccdCameras = state_.numCCDCameras;
  std::ostringstream text;
  text << "Stage " << DepthCalibration::StageLabel(failure.stage);
  // The camera whose image the estimator names.
  for (int g = 0; g < static_cast<int>(imageIndices.size()) && failure.image >= 0; ++g) {
    std::vector<int> images = imageIndices[g];
    if (g >= ccdCameras && g - ccdCameras < static_cast<int>(depthImageIndices.size())) {
      const std::vector<int>& depth = depthImageIndices[g - ccdCameras];
      images.insert(images.end(), depth.begin(), depth.end());
    }
    if (std::find(images.begin(), images.end(), failure.image) == images.end()) continue;
    if (g < ccdCameras) {
      text << ", CCD camera:" << g;
    } else {
      // ToF cameras are counted from 0 after the CCD cameras.
      text << ", ToF camera:" << g - ccdCameras;
    }
    break;
  }
  switch (failure.kind) {
    case DepthCalibrationFailure::kCornerError:
      text << ": the corners lie " << failure.cornerRms
           << " pixels (RMS) from the estimate; a usable calibration stays below "
           << DepthCalibration::kCornerRmsLimit << " pixels.";
      break;
    case DepthCalibrationFailure::kNonFiniteCost:
      text << ": the cost is no finite number.";
      break;
    // Every other kind falls through to the behind-the-camera text.
    default:
      text << ": the board lies behind the camera, no rendering can show it.";
      break;
  }
  return text.str();
}

std::string CalibrationRunDriver::RecordSeriesRig(const std::string& file, bool written) {
  // Only the latest write counts, so a later successful rig clears an earlier failure.
  lastRigSaveFailed_ = !written;
  if (!written) return SeriesFailure_(file, rigSaveFailureShown_);
  lastSavedRig_ = file;
  return "";
}

std::string CalibrationRunDriver::RecordSeriesVrmlFailure(const std::string& file) {
  return SeriesFailure_(file, vrmlSaveFailureShown_);
}

std::string CalibrationRunDriver::SeriesFailure_(const std::string& file, bool& shown) {
  // Every failure is logged, even when its box is held back.
  KOV_ERR("Could not save:" << file);
  // Every estimate writes its file: a box for each would stack up while the run goes on.
  if (shown) return "";
  // Rig and VRML files each have their own flag; ForgetSeries clears both.
  shown = true;
  return "Could not save:" + file + "\nThe reason: " + TARV::FileHandling::WriteProblem(file) +
         ".\nThe calibration goes on, and this is not shown again for later files of this "
         "series; the rig can still be saved elsewhere with \"Save Rig\".";
}

bool CalibrationRunDriver::ReprojectionBoxDue() {
  // The rendering-stage query comes first, so it runs on every call and is never skipped by the
  // other conditions.
  const bool entered = DepthCalibration::HasEnteredRenderingStage();
  return entered && !DepthCalibration::IsFinished() && estimator_.GetLastResult() == 0;
}

std::string CalibrationRunDriver::ReprojectionErrorText() {
  const CameraErrors errors = MeanReprojectionErrors(state_);
  return ReprojectionErrorLines(errors.ccd, errors.pmd);
}

bool CalibrationRunDriver::TakeEnd(std::string& doneText) {
  // The end is looked at on every tick, so a result taken just before it is not missed. The
  // worker raises its last result before "finished": one still waiting then (it came while a
  // box was open) is the final estimate, which a tick takes and writes first.
  if (!DepthCalibration::IsFinished() || doneShown_ || DepthCalibration::newResult) return false;
  // Setting doneShown_ before the text is built makes TakeEnd return true only once per driver;
  // ForgetSeries does not reset it.
  doneShown_ = true;
  const CameraErrors rms = ReprojectionRms(state_);
  std::vector<CameraBlur> ccd, pmd;
  LensBlurs(ccd, pmd);
  std::string blurLines = LensBlurLines(ccd, pmd);
  // The file name has no folder, so it is opened relative to the current working directory.
  std::ofstream file(kLensBlurFile);
  file << blurLines;
  file.close();
  // The write is checked after close. The reason is added to the box text only, not to the file.
  if (file.fail()) {
    blurLines += std::string("Could not save:") + kLensBlurFile +
                 "\nThe reason: " + TARV::FileHandling::WriteProblem(kLensBlurFile) + ".\n";
  }
  // An older file of the series is named only while it holds the final estimate.
  const bool saved = !lastRigSaveFailed_ && !lastSavedRig_.empty();
  doneText = DoneBoxText(rms.ccd, rms.pmd, blurLines, saved ? lastSavedRig_ : "", saved);
  return true;
}

void CalibrationRunDriver::LensBlurs(std::vector<CameraBlur>& ccd, std::vector<CameraBlur>& pmd) {
  ccd.clear();
  pmd.clear();
  // Cameras are indexed CCD first, then PMD, in the same order as imageIndices.
  const int cameras = state_.numCCDCameras + state_.numPMDCameras;
  for (int g = 0; g < cameras; ++g) {
    CameraBlur blur{DepthCalibration::kDefaultLensBlur, false};
    if (g < static_cast<int>(state_.imageIndices.size())) {
      // The first non-negative image of the camera is asked for the blur, and that call sets
      // whether the images determined it.
      for (const int image : state_.imageIndices[g])
        if (image >= 0) {
          blur.sigma = estimator_.GetLensBlur(image, &blur.determined);
          break;
        }
    }
    (g < state_.numCCDCameras ? ccd : pmd).push_back(blur);
  }
}

}  // namespace KOV
