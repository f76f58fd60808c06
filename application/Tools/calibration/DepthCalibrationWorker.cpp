// The estimation worker: its thread, its stages and its end.

#include <cfloat>
#include <cmath>
#include <iostream>
#include <system_error>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/DepthCalibration.h"

using namespace TARV;

namespace KOV {

namespace {
// Every stage runs at least one iteration: every threshold is below this.
constexpr double kStartImprovement = 100000.0;
constexpr double kSplineKnotSpacing = 750.0;
// Half the span a depth range of equal limits is widened to.
constexpr double kHalfSpan = 500.0;
const char* const kStageErrors[] = {
    "Reprojection exits thread, error:", "ReprojectionWithDepth exits thread, error:",
    "Rendering exits thread, error:", "Intensity rendering exits thread, error:"};
}  // namespace

DepthCalibration::~DepthCalibration() {
  if (workerThread.joinable()) {
    stopRequest = true;
    paused = false;
    workerThread.join();
  }
}

int DepthCalibration::Estimate() {
  if (workerThread.joinable()) {
    KOV_ERR("The estimation is already running");
    return -1;
  }
  stopRequest = false;
  // Raised here already, so that a poll right after the start sees the worker running.
  running = true;
  try {
    workerThread = std::thread(&DepthCalibration::EstimationThreadFunction_, this);
  } catch (const std::system_error&) {
    KOV_ERR("Could not create worker thread");
    KOV_ABORT;
  }
  return 0;
}

void DepthCalibration::SetDepthRange_(double smallest, double largest) {
  // No depth image was seen: keep the range.
  if (!(smallest <= largest) || !std::isfinite(smallest) || !std::isfinite(largest) ||
      smallest >= FLT_MAX)
    return;
  // The depth model needs two different limits (one depth image, or equal mean depths).
  if (largest - smallest < 1.0) {
    const double centre = 0.5 * (smallest + largest);
    smallest = std::max(0.0, centre - kHalfSpan);
    largest = centre + kHalfSpan;
  }
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  minDepth = smallest;
  maxDepth = largest;
}

void DepthCalibration::PrepareDepthStage_() {
  std::vector<double> depths, minimum, maximum, radii, radial;
  DetermineMinMaxIntensityNormalization(depths, minimum, maximum, radii, radial);
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  intensityNormDepths = depths;
  intensityNormMin = minimum;
  intensityNormMax = maximum;
  intensityNormRadii = radii;
  intensityNormRadialMean = radial;
  if (depthModel == DEPTH_MODEL_SPLINE)
    for (std::vector<double>& block : depthParams)
      for (size_t k = 0; k < block.size(); ++k) block[k] = (k + 1) * kSplineKnotSpacing;
}

bool DepthCalibration::RunStage_(int stage, double threshold) {
  double improvement = kStartImprovement;
  stageIteration = 0;
  while (improvement >= threshold) {
    if (stopRequest) break;
    if (stage != STAGE_INTENSITY) ++iterationCount;
    if (stage == STAGE_DEPTH) depthStageReached = true;
    if (stage == STAGE_INTENSITY) intensityStageReached = true;
    if (stage == STAGE_DEPTH || stage == STAGE_RENDERING) {
      double smallest = 0.0, largest = 0.0;
      DetermineMinMaxDepthRange(smallest, largest);
      SetDepthRange_(smallest, largest);
    }
    const int result = EstimationIteration_(stage, improvement);
    if (result == kStopped) break;
    lastResult = result;
    if (result < 0) {
      KOV_ERR(kStageErrors[stage] << result);
      running = false;
      return false;
    }
    newResult = true;
  }
  if (stopRequest) {
    running = false;
    return false;
  }
  return true;
}

void DepthCalibration::EstimationThreadFunction_() {
  iterationCount = 0;
  running = true;
  if (!RunStage_(STAGE_REPROJECTION, reprojectionThreshold)) return;
  PrepareDepthStage_();
  if (!RunStage_(STAGE_DEPTH, depthThreshold)) return;
  renderingStageEntered = true;
  // The stage starts its grey images from their fitted gain and offset: from 0, its first step
  // would take the geometry along with a gain several times off and overshoot by that factor.
  FitIntensityParameters_();
  if (!RunStage_(STAGE_RENDERING, renderingThreshold)) return;
  if (intensityCalibrationOn && !RunStage_(STAGE_INTENSITY, intensityThreshold)) return;
  std::cout << "Leaving Rendering mode, end of optimization" << std::endl;
  finished = true;
  running = false;
}

}  // namespace KOV
