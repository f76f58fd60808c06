// Residuals of measured against rendered images, their normal equations and the depth range.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/NormalEquations.h"
#include "Tools/calibration/engine/ParallelTasks.h"
#include "Tools/calibration/engine/ParameterMove.h"
#include "Tools/calibration/engine/StraightLineFit.h"

using namespace TARV;

namespace KOV {

namespace {
// Compares width and height only; the channel count is not checked.
bool SameSize(const ImageBase& a, const ImageBase& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}
}  // namespace

// Fills N and y for one image from measured-minus-rendered residuals and their numeric
// derivatives. It also stores this rendering's residuals for RenderingImprovement_.
int DepthCalibration::ComputeNormalEquationSystemRendering_(unsigned image, Matrix<double>& N,
                                                            Vector<double>& y, double& sumOfSquares,
                                                            double& variance,
                                                            bool withIntensityBlocks) {
  // The counter restarts at 0, so debug images of this pass are saved and numbered from the start.
  debugImageCounter = 0;
  // Depth images are compared as distances, every other image as grey values.
  const std::shared_ptr<const Image<float>> measured = MeasuredImage_(image, imageIsDepth[image]);
  std::vector<unsigned> params;
  // Depth images always take their model blocks; other images take them only when
  // withIntensityBlocks is set.
  GetParameterIndices_(image, params, withIntensityBlocks || imageIsDepth[image], false);
  const size_t P = params.size();
  Image<float> base;
  Image<unsigned char> mask;
  int baseResult = 0;
  std::unique_ptr<PixelNormalEquations> system;
  const int result =
      DeriveByRendering_(image, params, *measured, base, mask, baseResult, system,
                         [this, image](Image<float>& rendered, Image<unsigned char>& renderedMask) {
                           return Render_(image, rendered, renderedMask, true, false, false);
                         });
  if (baseResult < 0) return baseResult;
  if (result < 0) {
    KOV_ERR("Rendering image:" << image << " failed.");
    return result;
  }
  {
    std::vector<float>& residuals = baseResiduals_[image];
    // Pixels outside the mask stay NaN, and so does every pixel when the sizes differ.
    // RenderingImprovement_ skips those NaN pixels.
    residuals.assign(base.GetPixelCount(), NAN);
    if (SameSize(*measured, base)) {
      const float* m = measured->GetImageData();
      const float* r = base.GetImageData();
      const unsigned char* valid = mask.GetImageData();
      for (size_t k = 0; k < residuals.size(); ++k)
        if (valid[k] != 0) residuals[k] = m[k] - r[k];
    }
  }
  // N and y span every parameter of the stage. Accumulate writes this image's P parameters at the
  // indices in params.
  ResizeAndZero(N, y, GetStageParameterCount_(withIntensityBlocks ? STAGE_RENDERING : STAGE_DEPTH));
  size_t count = 0;
  system->Accumulate(N, y, params, 0, sumOfSquares, count, renderThreads_);
  // The variance divides by the degrees of freedom: 1000 counted residuals and 14 parameters give
  // sumOfSquares / 986.
  variance = sumOfSquares / (static_cast<double>(count) - static_cast<double>(P));
  return 0;
}

// Renders the base image and, for each parameter, the image moved by plus and minus a step, as
// params.size() + 1 parallel tasks. The base task builds system from the base rendering, and the
// other tasks feed it central derivatives. Returns the base result if that failed, else the first
// failed moved rendering, else 0.
int DepthCalibration::DeriveByRendering_(
    int image, const std::vector<unsigned>& params, const Image<float>& measured,
    Image<float>& base, Image<unsigned char>& mask, int& baseResult,
    std::unique_ptr<PixelNormalEquations>& system,
    const std::function<int(Image<float>&, Image<unsigned char>&)>& render) {
  // Task 0 renders the image as it stands, task 1 + p the image with parameter p moved, each
  // with its own moved copy of the value. The moved renderings wait for the base one only to
  // set their derivatives, so that it is not rendered alone before them.
  std::mutex baseLock;
  std::condition_variable baseDone;
  bool baseReady = false;
  const auto made = [&](std::unique_ptr<PixelNormalEquations> equations) {
    {
      const std::lock_guard<std::mutex> lock(baseLock);
      system = std::move(equations);
      baseReady = true;
    }
    baseDone.notify_all();
  };
  std::vector<int> results(params.size(), 0);
  RunInParallel(RenderThreads_(), params.size() + 1, [&](size_t task) {
    if (task == 0) {
      try {
        baseResult = render(base, mask);
        made(baseResult < 0
                 ? nullptr
                 : std::make_unique<PixelNormalEquations>(measured, base, mask, params.size()));
      } catch (...) {
        made(nullptr);  // the waiting tasks go on, and the caller gets the exception
        throw;
      }
      return;
    }
    const size_t p = task - 1;
    ++debugImageCounter;
    // A step of 0.5 renders the parameter moved by +0.5 and by -0.5.
    const double step = GetParameterStep_(params[p], image);
    // Central differences: the renderings' edges curve over a pixel, and a one-sided quotient
    // carries half a step of that curvature, which the residuals of a real image (blur and
    // lighting the board model does not share) turn into a false gradient.
    Image<float> moved[2];
    Image<unsigned char> movedMask[2];
    // The second rendering is skipped once the first has failed.
    for (int side = 0; side < 2 && results[p] == 0; ++side) {
      const ParameterMove move(params[p], side == 0 ? step : -step);
      results[p] = render(moved[side], movedMask[side]);
    }
    std::unique_lock<std::mutex> lock(baseLock);
    // system exists only after task 0 has made it, so each task waits for baseReady before setting
    // its derivative. A null system means the base failed, and the derivative is then dropped.
    baseDone.wait(lock, [&] { return baseReady; });
    lock.unlock();
    if (results[p] == 0 && system)
      system->SetCentralDerivative(p, moved[0], movedMask[0], moved[1], movedMask[1], step);
  });
  if (baseResult < 0) return baseResult;
  for (const int result : results)
    if (result < 0) return result;
  return 0;
}

// Returns the sum of squared measured-minus-rendered values over masked pixels at the current
// estimate. It returns -2 when rendering fails and 0 when the sizes differ. Setting the counter to
// -1 keeps this pass from saving debug images.
double DepthCalibration::ComputeOmegaRendering_(unsigned image) {
  debugImageCounter = -1;
  const std::shared_ptr<const Image<float>> measuredImage =
      MeasuredImage_(image, imageIsDepth[image]);
  Image<float> rendered;
  Image<unsigned char> renderedMask;
  if (Render_(image, rendered, renderedMask, true, false, false) < 0) {
    KOV_ERR("Rendering failed");
    return -2.0;
  }
  if (!SameSize(*measuredImage, rendered)) return 0.0;
  double sum = 0.0;
  const float* measured = measuredImage->GetImageData();
  const float* r = rendered.GetImageData();
  const unsigned char* mask = renderedMask.GetImageData();
  for (size_t k = 0; k < rendered.GetPixelCount(); ++k)
    if (mask[k] != 0) {
      const double d = static_cast<double>(measured[k]) - r[k];
      sum += d * d;
    }
  return sum;
}

// Sets improvement to the drop in squared residuals since the last normal-equation pass: a
// residual of 3 before and 1 now adds 9 - 1 = 8. A pixel counts only where both residuals are
// finite and the new mask is set. Returns false only when rendering fails; without stored
// residuals or with another size it returns true with 0.
bool DepthCalibration::RenderingImprovement_(unsigned image, double& improvement) {
  improvement = 0.0;
  debugImageCounter = -1;
  const std::shared_ptr<const Image<float>> measuredImage =
      MeasuredImage_(image, imageIsDepth[image]);
  Image<float> rendered;
  Image<unsigned char> renderedMask;
  if (Render_(image, rendered, renderedMask, true, false, false) < 0) {
    KOV_ERR("Rendering failed");
    return false;
  }
  const auto base = baseResiduals_.find(image);
  if (base == baseResiduals_.end() || !SameSize(*measuredImage, rendered) ||
      base->second.size() != rendered.GetPixelCount())
    return true;
  const float* measured = measuredImage->GetImageData();
  const float* r = rendered.GetImageData();
  const unsigned char* valid = renderedMask.GetImageData();
  for (size_t k = 0; k < rendered.GetPixelCount(); ++k) {
    const double before = base->second[k];
    const double now = static_cast<double>(measured[k]) - r[k];
    if (valid[k] != 0 && std::isfinite(before) && std::isfinite(now))
      improvement += before * before - now * now;
  }
  return true;
}

// Fits each intensity block as a straight line of measured over rendered grey values. For example,
// measured = 10 + 1.5 x rendered gives the block {10, 0.5}.
int DepthCalibration::FitIntensityParameters_() {
  // Per block: the straight line of measured over rendered grey values.
  std::vector<StraightLineFit> sums(intensityParams.size());
  std::vector<std::vector<double>> start;
  {
    std::lock_guard<std::recursive_mutex> lock(parameterMutex);
    start = intensityParams;
    // Zeroed blocks make the renderings uncorrected grey values, since offset 0 and gain 0 leave a
    // value unchanged. The line is fitted against those values.
    for (std::vector<double>& block : intensityParams) std::fill(block.begin(), block.end(), 0.0);
  }
  // Any failed rendering puts every block back as it was.
  const auto restore = [this, &start]() {
    std::lock_guard<std::recursive_mutex> lock(parameterMutex);
    intensityParams = start;
  };
  // The images side by side, each into sums of its own, added per block in image order.
  const unsigned n = static_cast<unsigned>(imageFiles.size());
  std::vector<StraightLineFit> imageSums(n);
  std::vector<int> results(n, 0);
  RunInParallel(RenderThreads_(), n, [&](size_t i) {
    const int block = imageModelBlock[i];
    // Depth images and images without a valid block add nothing.
    if (imageIsDepth[i] || block < 0 || block >= static_cast<int>(sums.size())) return;
    Image<float> rendered;
    Image<unsigned char> mask;
    results[i] = Render_(static_cast<unsigned>(i), rendered, mask, true, false, true);
    if (results[i] < 0) return;
    const std::shared_ptr<const Image<float>> measured =
        MeasuredImage_(static_cast<unsigned>(i), false);
    if (!SameSize(*measured, rendered)) return;
    const float* m = measured->GetImageData();
    const float* r = rendered.GetImageData();
    const unsigned char* valid = mask.GetImageData();
    for (size_t k = 0; k < rendered.GetPixelCount(); ++k)
      if (valid[k] != 0 && std::isfinite(m[k]) && std::isfinite(r[k])) imageSums[i].Add(r[k], m[k]);
  });
  // Adding the per-image sums in index order makes the fit the same whatever the thread count.
  for (unsigned i = 0; i < n; ++i) {
    if (results[i] < 0) {
      restore();
      return results[i];
    }
    const int block = imageModelBlock[i];
    if (imageIsDepth[i] || block < 0 || block >= static_cast<int>(sums.size())) continue;
    sums[block].Add(imageSums[i]);
  }
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  for (size_t b = 0; b < sums.size(); ++b) {
    const StraightLineFit& s = sums[b];
    const double gain = s.Gain();
    // A block keeps its start value if it has fewer than two points, no spread in the rendered
    // values, a gain that is not finite and positive, or a size other than two.
    if (!(s.n > 1 && s.SpreadX() > 0.0 && std::isfinite(gain) && gain > 0.0) ||
        intensityParams[b].size() != 2) {
      intensityParams[b] = start[b];
      continue;
    }
    // The gain is stored as gain - 1, because the block applies offset + (1 + value) times grey.
    intensityParams[b] = {s.Offset(), gain - 1.0};
  }
  return 0;
}

// Reports the smallest and largest mean rendered depth over the depth images, rendered without the
// depth model and with all pixels valid. Without depth images, smallest stays FLT_MAX and largest
// stays 0. A rendering failure returns -2.
int DepthCalibration::DetermineMinMaxDepthRange(double& smallest, double& largest) {
  smallest = FLT_MAX;
  largest = 0.0;
  for (unsigned i = 0; i < imageFiles.size(); ++i) {
    if (!imageIsDepth[i]) continue;
    Image<float> depth;
    Image<unsigned char> mask;
    if (Render_(i, depth, mask, false, true, true) < 0) {
      KOV_ERR("Rendering failed");
      return -2;
    }
    double sum = 0.0;
    size_t count = 0;
    for (size_t k = 0; k < depth.GetPixelCount(); ++k)
      if (mask.GetImageData()[k] != 0) {
        sum += depth.GetImageData()[k];
        ++count;
      }
    const double mean = sum / static_cast<double>(count);  // NaN without pixels: no change
    if (mean < smallest) smallest = mean;
    if (mean > largest) largest = mean;
  }
  return 0;
}

}  // namespace KOV
