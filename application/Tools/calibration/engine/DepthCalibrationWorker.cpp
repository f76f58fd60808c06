// The estimation worker: its thread, its stages and its end.

#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <system_error>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/engine/DepthCalibration.h"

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
  {
    // A new run reads the images anew.
    std::lock_guard<std::mutex> lock(measuredMutex_);
    measured_.clear();
  }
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

void DepthCalibration::SetFailure_(DepthCalibrationFailure::Kind kind, int stage, int image,
                                   double cornerRms) {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  failure_.kind = kind;
  failure_.stage = stage;
  failure_.image = image;
  failure_.cornerRms = cornerRms;
}

DepthCalibrationFailure DepthCalibration::GetFailure() {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  return failure_;
}

double DepthCalibration::CornerRms(int image) {
  if (image < 0 || static_cast<unsigned>(image) >= GetImageCount() || imageCorners[image].empty())
    return std::numeric_limits<double>::quiet_NaN();
  return std::sqrt(ComputeOmegaReprojection_(image) /
                   static_cast<double>(imageCorners[image].size()));
}

bool DepthCalibration::CornersAcceptable_(int stage) {
  // A camera of the rig is told apart by its relative pose; the first camera has none.
  struct Camera {
    int firstImage;
    double sum;
    double count;
  };
  std::map<int, Camera> cameras;
  for (unsigned i = 0; i < GetImageCount(); ++i) {
    if (imageIsDepth[i] || imageCorners[i].empty()) continue;
    const int key = imageInRig[i] ? imagePose[i] : -1;
    Camera& camera = cameras.emplace(key, Camera{static_cast<int>(i), 0.0, 0.0}).first->second;
    const double rms = CornerRms(static_cast<int>(i));
    camera.sum += rms * rms * static_cast<double>(imageCorners[i].size());
    camera.count += static_cast<double>(imageCorners[i].size());
  }
  // The camera furthest off is named: a bad camera drags the shared poses, and with them the
  // others' corners, along.
  const Camera* worst = nullptr;
  double worstRms = 0.0;
  for (const auto& entry : cameras) {
    const double rms = std::sqrt(entry.second.sum / entry.second.count);
    if (worst == nullptr || !(rms <= worstRms)) {
      worst = &entry.second;
      worstRms = rms;
      if (std::isnan(rms)) break;
    }
  }
  if (worst != nullptr && !(worstRms <= kCornerRmsLimit)) {
    KOV_ERR(StageLabel(stage) << " ends with the corners of image " << worst->firstImage
                              << "'s camera " << worstRms << " pixels RMS off");
    SetFailure_(DepthCalibrationFailure::kCornerError, stage, worst->firstImage, worstRms);
    lastResult = kUnusableEstimate;
    running = false;
    return false;
  }
  return true;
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
    if (stage != STAGE_REPROJECTION && !UpdateClipRange_(stage)) {
      lastResult = kUnusableEstimate;
      running = false;
      return false;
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
    // Between two steps the blur follows the geometry; the step that ends the stage was taken
    // with the blur of the geometry it barely moved.
    if (stage == STAGE_RENDERING && improvement >= threshold) FitLensBlur_();
  }
  if (stopRequest) {
    running = false;
    return false;
  }
  if (stage == STAGE_REPROJECTION || stage == STAGE_DEPTH) return CornersAcceptable_(stage);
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
  FitLensBlur_();
  FitIntensityParameters_();
  if (!RunStage_(STAGE_RENDERING, renderingThreshold)) return;
  if (intensityCalibrationOn && !RunStage_(STAGE_INTENSITY, intensityThreshold)) return;
  std::cout << "Leaving Rendering mode, end of optimization" << std::endl;
  // What "Show Reprojection" shows after the run: the final estimate's corners over an image.
  debugImageCounter = -1;
  for (unsigned i = 0; i < GetImageCount(); ++i)
    if (!imageIsDepth[i]) {
      std::vector<HomgPoint2D> corners;
      ReprojectCorners_(static_cast<int>(i), corners, true);
      break;
    }
  finished = true;
  running = false;
}

}  // namespace KOV
