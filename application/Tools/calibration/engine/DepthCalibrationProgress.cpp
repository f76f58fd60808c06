// Class-wide progress flags, the pause handshake, the status text and the display image.

#include <chrono>

#include "Tools/calibration/engine/DepthCalibration.h"

using namespace TARV;

namespace KOV {

// These flags are static atomics, so every instance and every thread sees the same values without
// taking a lock.
std::atomic<bool> DepthCalibration::running{false};
std::atomic<bool> DepthCalibration::finished{false};
std::atomic<bool> DepthCalibration::newResult{false};
std::atomic<bool> DepthCalibration::renderingStageEntered{false};
std::atomic<bool> DepthCalibration::depthStageReached{false};
std::atomic<bool> DepthCalibration::intensityStageReached{false};
std::atomic<bool> DepthCalibration::intensityCalibrationOn{false};
std::atomic<int> DepthCalibration::iterationCount{0};
std::atomic<int> DepthCalibration::debugImageCounter{0};
// The thresholds are plain statics, not atomics, so they are shared by all instances but not
// guarded against concurrent writes.
double DepthCalibration::reprojectionThreshold = 0.001;
double DepthCalibration::depthThreshold = 1e-5;
double DepthCalibration::renderingThreshold = 1e-8;
double DepthCalibration::intensityThreshold = 1e-20;

bool DepthCalibration::IsRunning() const {
  // A paused calibration reports false even while running is still set.
  return running && !finished && !paused;
}

bool DepthCalibration::IsFinished() {
  return finished;
}

bool DepthCalibration::HasNewResult() {
  // exchange(false) consumes the event, so a second poll returns false until a worker sets the
  // flag again.
  return newResult.exchange(false);
}

bool DepthCalibration::HasEnteredRenderingStage() {
  return renderingStageEntered.exchange(false);
}

int DepthCalibration::GetCurrentImage(ImageBase& out) {
  // This check runs before the lock; on -1 the caller's image is left as it was.
  if (!publishDisplayImage) return -1;
  std::lock_guard<std::mutex> lock(displayImageMutex);
  if (displayImageTaken) return -1;
  out = displayImage;
  displayImageTaken = true;
  return 0;
}

void DepthCalibration::PublishDisplayImage_(const Image<unsigned char>& image) {
  std::lock_guard<std::mutex> lock(displayImageMutex);
  displayImage = image;
  // Clearing the taken flag lets the next GetCurrentImage hand out this image exactly once.
  displayImageTaken = false;
}

std::string DepthCalibration::GetStatus() {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  // A copy is returned under the lock, so callers never read status while it is being rewritten.
  return status;
}

bool DepthCalibration::PauseHandshake_() {
  // A pending request is turned into the paused state here, which is how IsPaused becomes true for
  // the requesting thread.
  if (pauseRequest) {
    pauseRequest = false;
    paused = true;
  }
  // This polls every pauseStepMs until paused is cleared or a stop is requested; a return of false
  // tells the worker to stop.
  while (paused && !stopRequest)
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseStepMs));
  return !stopRequest;
}

}  // namespace KOV
