// The estimation worker: its thread, its stages and its end.

#include "Tools/calibration/DepthCalibration.h"

namespace KOV {

DepthCalibration::~DepthCalibration() {
  if (workerThread.joinable()) {
    stopRequest = true;
    paused = false;
    workerThread.join();
  }
}

}  // namespace KOV
