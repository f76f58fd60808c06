#pragma once
// A calibration run on the worker, seen from the thread that polls it: its start on the fed
// estimator, pausing, every new estimate taken over with the series files it is written to,
// and the texts of its progress, its failure and its end. The window polls it on its timer
// and shows the texts; nothing here opens a window.

#include <chrono>
#include <string>
#include <vector>

#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/project/CalibrationState.h"
#include "Tools/calibration/workflow/EstimatorFeed.h"

namespace KOV {

/// A name of a calibration run's series: prefix, the number with at least five digits,
/// extension ("rigEstimated-00042.proj").
std::string SeriesFileName(const std::string& prefix, int number, const std::string& extension);

/// The progress of a run in the status bar: the estimator's status (stage, iteration, image of
/// images), then the time since the start ("…, elapsed: 2:05", "elapsed: 1:02:05").
std::string ProgressText(const std::string& status, std::chrono::seconds elapsed);

/// A camera's lens blur as the rendering stage left it: the Gaussian's sigma in pixels, and
/// whether the camera's images determined it (else it is the default the stage starts from).
struct CameraBlur {
  double sigma;
  bool determined;
};

/// One line per camera, CCD cameras first: "Lens blur (sigma) CCD camera:0 : 0.612 pixel", with
/// " (not determined by its images)" after a default kept.
std::string LensBlurLines(const std::vector<CameraBlur>& ccd, const std::vector<CameraBlur>& pmd);

/// The file of the run's folder that holds the lens blur lines of its end.
inline constexpr const char* kLensBlurFile = "lensBlur.txt";

/// The text of the box that ends a calibration run: whether the final estimate reached the disk
/// (`lastSaved`), every camera's final reprojection error (RMS over all its corners, "-" for
/// NaN), the lens blur lines and the rig file that holds the final estimate (none when empty).
std::string DoneBoxText(const std::vector<double>& ccdRms, const std::vector<double>& pmdRms,
                        const std::string& blurLines, const std::string& rigFile, bool lastSaved);

class CalibrationRunDriver {
 public:
  using Clock = std::chrono::steady_clock;

  CalibrationRunDriver(CalibrationState& state, DepthCalibration& estimator, EstimatorFeed& feed)
      : state_(state), estimator_(estimator), feed_(feed) {}

  /// Forgets the series files of an earlier start.
  void ForgetSeries();
  /// Starts the worker on the fed estimator, the clock at `now`; false when nothing was fed.
  bool Start(Clock::time_point now);
  /// Whether pausing means something: a worker runs (a paused one too) and has not failed.
  bool CanPause() const;
  /// Whether a tick looks at the run: it was started and the user has not paused it, or it has
  /// ended, finished or failed, so that a pause can no longer be undone and its end is due.
  bool Polled() const;
  /// Pauses a running worker or lets a paused one go on; whether it is paused now.
  bool TogglePause();

  /// The status bar's progress at `now`; the clock stops when the run ends.
  std::string Progress(Clock::time_point now);
  /// Whether Progress has seen the run end: finished, or failed.
  bool Ended() const { return runEnded_; }
  /// Whether a run was started and ended with an "Error" box: the state holds the last estimate
  /// before the failure.
  bool Failed() const { return state_.calibrationStarted && estimator_.GetLastResult() != 0; }
  /// The text of the "Error" box of a failed run; empty while the run has not failed.
  std::string FailureBoxText();
  /// The line of the "Error" box that says which stage and camera ended the run; empty when
  /// the estimator names none.
  std::string FailureText(const DepthCalibrationFailure& failure) const;
  /// Takes a new estimate over into the state; false without one.
  bool TakeNewEstimate() { return feed_.TakeEstimate(false); }
  /// Whether the estimate just taken gets the "Reprojection error" box: the worker entered the
  /// rendering stage since the last one (test and clear) and the run has not ended.
  bool ReprojectionBoxDue();
  /// Records whether the series rig `file` was written. The text of the "Error" box when it was
  /// not; empty when it was, or when a file of this series failed before in this run.
  std::string RecordSeriesRig(const std::string& file, bool written);
  /// The same for a series VRML file that could not be written.
  std::string RecordSeriesVrmlFailure(const std::string& file);
  /// The text of the "Reprojection error" box: every camera's mean error at the state's poses.
  std::string ReprojectionErrorText();
  /// Once the worker has finished and its final estimate was taken over (and written to the
  /// series): writes every camera's lens blur to kLensBlurFile and gives the text of the done
  /// box, once per window; false otherwise, and while a result waits to be taken.
  bool TakeEnd(std::string& doneText);
  /// Every camera's lens blur in the estimator, per kind in camera order; the default for a
  /// camera without a usable image.
  void LensBlurs(std::vector<CameraBlur>& ccd, std::vector<CameraBlur>& pmd);

 private:
  /// The box text for a series file that could not be written, the first time per series.
  std::string SeriesFailure_(const std::string& file, bool& shown);

  CalibrationState& state_;
  DepthCalibration& estimator_;
  EstimatorFeed& feed_;
  Clock::time_point runStart_, runEnd_;
  bool runEnded_ = false;
  bool doneShown_ = false;
  /// The series rig file written last in this run; the done box names it while no later
  /// estimate failed to be written.
  std::string lastSavedRig_;
  // Failed series files are reported once per series and run; the done box must know whether
  // the last estimate reached the disk.
  bool rigSaveFailureShown_ = false;
  bool vrmlSaveFailureShown_ = false;
  bool lastRigSaveFailed_ = false;
};

}  // namespace KOV
