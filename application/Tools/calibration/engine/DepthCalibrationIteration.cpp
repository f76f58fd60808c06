// One weighted Gauss-Newton step of a stage with its halving line search.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Base/Math/Lapack.h"
#include "Base/Math/SVD.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/ParallelTasks.h"

using namespace TARV;

namespace KOV {

namespace {
constexpr double kSmallestFactor = 1e-12;
// The farthest a rendering stage's step is taken beyond the step its system gives.
constexpr double kLargestFactor = 16.0;
// A step that improves the weighted cost by less than this part of it has reached the noise of
// the cost (single-precision renderings of real images): the stage has converged. Without it a
// stage on real images would go on taking tiny steps whose gains are rounding noise.
constexpr double kConvergedPart = 1e-4;
const char* const kStageLabels[] = {"Reprojection", "ReprojectionWithDepth", "Rendering",
                                    "IntensityCalib"};
// Fixed variances: squared pixels of a corner, squared millimetres of a distance, squared grey
// levels of an intensity.
constexpr double kCornerVariance = 0.25;
constexpr double kDepthVariance = 90000.0;
constexpr double kGreyVariance = 25.0;

/// Whether a stage handles an image, with the variance that weights it.
bool Handles(int stage, bool depth, double& variance) {
  switch (stage) {
    case DepthCalibration::STAGE_REPROJECTION:
      variance = kCornerVariance;
      return !depth;
    case DepthCalibration::STAGE_DEPTH:
      variance = depth ? kDepthVariance : kCornerVariance;
      return true;
    case DepthCalibration::STAGE_RENDERING:
      variance = depth ? kDepthVariance : kGreyVariance;
      return true;
    case DepthCalibration::STAGE_INTENSITY:
      variance = kDepthVariance;
      return depth;
  }
  return false;
}
}  // namespace

const char* DepthCalibration::StageLabel(int stage) {
  return stage >= 0 && stage <= STAGE_INTENSITY ? kStageLabels[stage] : "";
}

double DepthCalibration::GreyUnitSquared_(unsigned image) {
  // The fixed grey variance counts grey levels of the rendered board (0 to 255). An image whose
  // units are larger (a time-of-flight amplitude in the thousands) meets the rendering through
  // its gain 1 + b above 1: its residuals are counted in the board's grey levels, or it would
  // outweigh every 8-bit image by the square of that gain.
  std::vector<double> intensity;
  if (GetIntensityParams_(static_cast<int>(image), intensity) != 0 || intensity.size() != 2)
    return 1.0;
  const double gain = 1.0 + intensity[1];
  return gain > 1.0 && std::isfinite(gain) ? gain * gain : 1.0;
}

void DepthCalibration::ApplyStep_(unsigned offset, const Vector<double>& step, double f) {
  for (int j = 0; j < step.size(); ++j) IncrementParameter_(offset + j, f * step[j]);
}

int DepthCalibration::EstimationIteration_(int stage, double& expectedImprovement) {
  const unsigned D = GetStageParameterCount_(stage);
  const unsigned offset = stage == STAGE_INTENSITY ? GetKindOffset_(4) : 0;
  const unsigned n = GetImageCount();
  Matrix<double> N(D, D);
  N.set(0.0);
  Vector<double> y(D, 0.0);
  std::vector<double> omega(n, 0.0), variance(n, 0.0);
  std::vector<bool> handled(n, false);
  baseResiduals_.clear();
  ++stageIteration;

  for (unsigned i = 0; i < n; ++i) {
    if (!PauseHandshake_()) return kStopped;
    {
      std::lock_guard<std::recursive_mutex> lock(parameterMutex);
      status.clear();
      if (!(stage == STAGE_REPROJECTION && imageIsDepth[i]))
        status = std::string(kStageLabels[stage]) + ", iteration " +
                 std::to_string(stageIteration) + ", handling image: " + std::to_string(i + 1) +
                 " of " + std::to_string(n);
    }
    if (!Handles(stage, imageIsDepth[i], variance[i])) continue;
    if (stage == STAGE_RENDERING && !imageIsDepth[i]) variance[i] *= GreyUnitSquared_(i);
    handled[i] = true;
    Matrix<double> Ni;
    Vector<double> yi;
    double ownVariance = 0.0;
    int result = 0;
    if (stage == STAGE_INTENSITY) {
      result = ComputeNormalEquationSystemIntensity_(i, Ni, yi, omega[i], ownVariance);
      if (result < 0) KOV_ERR("ComputeNormalEquationSystemIntensity_ failed.");
    } else if (stage == STAGE_RENDERING || (stage == STAGE_DEPTH && imageIsDepth[i])) {
      result = ComputeNormalEquationSystemRendering_(i, Ni, yi, omega[i], ownVariance,
                                                     stage == STAGE_RENDERING);
      if (result < 0) KOV_ERR("ComputeNormalEquationSystemRendering_ failed.");
    } else {
      result = ComputeNormalEquationSystemReprojection_(i, Ni, yi, omega[i], ownVariance,
                                                        stage == STAGE_DEPTH);
      if (result < 0) KOV_ERR("ComputeNormalEquationSystemReprojection_ failed.");
    }
    if (result < 0) return result;
    const double weight = 1.0 / variance[i];
    for (unsigned a = 0; a < D; ++a) {
      y[a] += yi[a] * weight;
      for (unsigned b = 0; b < D; ++b) N[a][b] += Ni[a][b] * weight;
    }
  }

  Vector<double> delta = D > 0 ? Lapack_LU_Linear_solve(N, y) : Vector<double>();
  if (D > 0 && delta.size() == 0) {
    SVD svd(N, 1e-8, true);
    if (!svd.IsValid()) {
      KOV_ERR("SVD failed! Aborting...");
      std::cout << "N:" << N << "\n"
                << "y:" << y << "\n";
      return -1;
    }
    delta = Vector<double>(svd.Invert() * y);
  }
  // A cost that is no number gives a step that is none: applied and taken back, it would leave
  // the estimate no number either, and every halving would fail on it.
  int nonFiniteImage = -1;
  bool finiteStep = true;
  for (unsigned i = 0; i < n && nonFiniteImage < 0; ++i)
    if (handled[i] && !std::isfinite(omega[i])) nonFiniteImage = static_cast<int>(i);
  for (int a = 0; a < delta.size(); ++a) finiteStep = finiteStep && std::isfinite(delta[a]);
  if (nonFiniteImage >= 0 || !finiteStep) {
    KOV_ERR(kStageLabels[stage] << ": the cost is no finite number");
    SetFailure_(DepthCalibrationFailure::kNonFiniteCost, stage, nonFiniteImage, 0.0);
    return kUnusableEstimate;
  }

  // Images compared with renderings of the board.
  const auto rendered = [this, stage](unsigned i) {
    return stage == STAGE_RENDERING || (stage == STAGE_DEPTH && imageIsDepth[i]);
  };
  const auto cost = [this, stage](unsigned i) {
    if (stage == STAGE_INTENSITY) return ComputeOmegaIntensity_(i);
    return ComputeOmegaReprojection_(i);
  };
  // The improvement of the estimate as it stands over the one the system was built at, whether a
  // cost failed, and the last image whose cost is no number (-1 when every one is).
  struct Trial {
    double improvement = 0.0;
    bool failed = false;
    int nonFiniteAt = -1;
  };
  const auto measure = [&]() {
    Trial trial;
    // The renderings of the images side by side, their gains summed in image order below.
    std::vector<double> gains(n, 0.0);
    std::vector<char> renderedOk(n, 1);
    RunInParallel(RenderThreads_(), n, [&](size_t i) {
      if (handled[i] && rendered(static_cast<unsigned>(i)))
        renderedOk[i] = RenderingImprovement_(static_cast<unsigned>(i), gains[i]);
    });
    for (unsigned i = 0; i < n; ++i) {
      if (!handled[i]) continue;
      double gain = gains[i];
      if (rendered(i)) {
        trial.failed = trial.failed || renderedOk[i] == 0;
      } else {
        const double c = cost(i);
        trial.failed = trial.failed || c < 0.0;  // a failed rendering
        gain = omega[i] - c;
      }
      if (!std::isfinite(gain)) trial.nonFiniteAt = static_cast<int>(i);
      trial.improvement += gain / variance[i];
    }
    return trial;
  };
  double f = 1.0, improvement = 0.0;
  bool rejected = true;
  // Whether every rejected step ended on a cost that is no number, and the last image whose did.
  bool everyNonFinite = true;
  int nonFiniteAt = -1;
  while (rejected) {
    std::cout << "Line search factor: " << f << std::endl;
    ApplyStep_(offset, delta, f);
    const Trial trial = measure();
    improvement = trial.improvement;
    if (trial.nonFiniteAt >= 0) nonFiniteAt = trial.nonFiniteAt;
    // A failed cost or an improvement that is no number is as bad as a worse estimate.
    rejected = trial.failed || !(improvement >= 0.0);
    if (rejected && trial.nonFiniteAt < 0) everyNonFinite = false;
    if (rejected) {
      ApplyStep_(offset, delta, -f);
      f *= 0.5;
    }
    if (f < kSmallestFactor) break;
    std::cout << "Improvement: " << improvement << std::endl;
  }
  // The rendering stage's system falls short of the images' minimum along some directions, so
  // that whole steps crawl towards it a fraction at a time; a step the images take whole is
  // doubled while that improves the estimate further.
  while (stage == STAGE_RENDERING && !rejected && f >= 1.0 && f < kLargestFactor) {
    ApplyStep_(offset, delta, f);
    const Trial trial = measure();
    if (trial.failed || trial.nonFiniteAt >= 0 || !(trial.improvement > improvement)) {
      ApplyStep_(offset, delta, -f);
      break;
    }
    f *= 2.0;
    improvement = trial.improvement;
    std::cout << "Line search factor: " << f << "\nImprovement: " << improvement << std::endl;
  }
  if (rejected && everyNonFinite && nonFiniteAt >= 0) {
    // Every halving ended on a cost that is no number: the stage cannot go on from here.
    KOV_ERR(kStageLabels[stage] << ": every step ends on a cost that is no finite number");
    baseResiduals_.clear();
    SetFailure_(DepthCalibrationFailure::kNonFiniteCost, stage, nonFiniteAt, 0.0);
    return kUnusableEstimate;
  }
  {
    std::ostringstream text;
    text << " Improvement:" << improvement;
    std::lock_guard<std::recursive_mutex> lock(parameterMutex);
    status += text.str();
  }
  baseResiduals_.clear();
  FoldRotationIncrements_();

  double expected = 0.0;
  for (unsigned a = 0; a < D; ++a) {
    double Nd = 0.0;
    for (unsigned b = 0; b < D; ++b) Nd += N[a][b] * delta[b];
    expected += delta[a] * Nd;
  }
  expected *= f * f;
  double before = 0.0;
  for (unsigned i = 0; i < n; ++i)
    if (handled[i]) before += omega[i] / variance[i];
  if (improvement < kConvergedPart * before) expected = std::min(expected, 0.0);

  if ((stage == STAGE_RENDERING && expected < renderingThreshold) ||
      (stage == STAGE_INTENSITY && intensityCalibrationOn && expected < intensityThreshold)) {
    SVD svd(N, 1e-8, true);
    std::ofstream covariance("covariance.log");
    if (covariance && svd.IsValid()) {
      covariance.imbue(std::locale::classic());
      svd.Invert().Print(covariance);
      covariance << "\n";
    }
    covariance.close();
    if (covariance.fail()) {
      ReportToUser("Could not save:covariance.log\nThe reason: " +
                   TARV::FileHandling::WriteProblem("covariance.log") + ".");
    }
    paused = true;
    WriteResiduals();
  }
  expectedImprovement = expected;
  return 0;
}

}  // namespace KOV
