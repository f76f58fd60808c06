// Every camera's lens blur, fitted to its grey images between the rendering stage's steps.
//
// The blur is no parameter of the Gauss-Newton step: its effect on a rendering is a smoothing
// of the covered board area, which can be done again at any sigma without rendering anew. So
// the images are rendered once, unblurred, at the current estimate, and the one-dimensional
// cost over sigma is searched directly: on a grid over the whole range the first time (the
// cost need not be convex there), then within a small bracket about the last fit.

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/LensBlur.h"
#include "Tools/calibration/engine/ParallelTasks.h"
#include "Tools/calibration/engine/StraightLineFit.h"

using namespace TARV;

namespace KOV {

namespace {

/// The grid of the first search, and the bracket and tolerance of the later ones (pixels).
constexpr double kGridStep = 0.1;
constexpr double kBracket = 0.15;
constexpr double kTolerance = 1e-3;
/// Relative spread of the cost over the whole range below which the images say nothing of the
/// blur (a board too small or too far to show its edges' spread).
constexpr double kFlatCost = 1e-9;

/// An image's part that a blur of the largest sigma can reach from a valid pixel: its unblurred
/// coverage, and the measured values of its valid pixels with their places in the part.
struct CoveragePart {
  Image<float> coverage;
  std::vector<unsigned> at;
  std::vector<float> measured;
  double weight = 0.0;
};

/// Takes the part of an image that the blur reaches from its valid pixels, empty when the
/// measured image differs in size or no pixel is valid.
void CutCoveragePart(const Image<float>& coverage, const Image<unsigned char>& mask,
                     const Image<float>& measured, int reach, CoveragePart& part) {
  const int w = static_cast<int>(coverage.GetWidth()), h = static_cast<int>(coverage.GetHeight());
  if (static_cast<int>(measured.GetWidth()) != w || static_cast<int>(measured.GetHeight()) != h ||
      measured.GetChannelCount() != 1)
    return;
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  const unsigned char* const* valid = mask.GetImageDataArray();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (valid[y][x] != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return;
  // Pixels further than the kernel reaches from every valid pixel change nothing.
  x0 = std::max(0, x0 - reach), y0 = std::max(0, y0 - reach);
  x1 = std::min(w - 1, x1 + reach), y1 = std::min(h - 1, y1 + reach);
  const unsigned pw = static_cast<unsigned>(x1 - x0 + 1);
  part.coverage.Init(pw, static_cast<unsigned>(y1 - y0 + 1), 1);
  const float* const* c = coverage.GetImageDataArray();
  const float* const* m = measured.GetImageDataArray();
  float* const* out = part.coverage.GetImageDataArray();
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      out[y - y0][x - x0] = c[y][x];
      if (valid[y][x] != 0 && std::isfinite(m[y][x])) {
        part.at.push_back(static_cast<unsigned>(y - y0) * pw + static_cast<unsigned>(x - x0));
        part.measured.push_back(m[y][x]);
      }
    }
}

/// The squared difference left after the straight line of measured over rendered values that
/// fits best: the image's offset and gain chosen for this blur.
double LineFitResidual(const CoveragePart& part, const LensBlur& blur) {
  Image<float> blurred = part.coverage;
  blur.Apply(blurred);
  const float* r = blurred.GetImageData();
  StraightLineFit fit;
  for (size_t k = 0; k < part.at.size(); ++k) fit.Add(r[part.at[k]], part.measured[k]);
  return fit.n < 2 ? 0.0 : fit.Residual();
}

/// The blur in [0, largest] of least cost: near `last` when that was fitted, else from a grid
/// over the whole range (the cost need not be convex there). `determined` is false when the
/// cost hardly changes over the range.
double MinimiseOverBlur(const std::function<double(double)>& cost, double last, bool fitted,
                        double largest, bool& determined) {
  double low = 0.0, high = largest;
  // The best point of the grid and its neighbours bracket the minimum.
  const auto searchGrid = [&]() {
    const int steps = static_cast<int>(std::lround(largest / kGridStep));
    std::vector<double> costs(steps + 1);
    for (int k = 0; k <= steps; ++k) costs[k] = cost(k * kGridStep);
    const int best = static_cast<int>(std::min_element(costs.begin(), costs.end()) - costs.begin());
    const double worst = *std::max_element(costs.begin(), costs.end());
    low = std::max(0, best - 1) * kGridStep;
    high = std::min(steps, best + 1) * kGridStep;
    return std::isfinite(worst) && worst - costs[best] > kFlatCost * worst;
  };
  // Golden-section search within the bracket; it closes in on a bound only from inside, so the
  // lower bound itself is taken where it is best.
  const auto searchBracket = [&]() {
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = low, hi = high;
    double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
    double fa = cost(a), fb = cost(b);
    while (hi - lo > kTolerance) {
      if (fa <= fb) {
        hi = b, b = a, fb = fa;
        a = hi - ratio * (hi - lo);
        fa = cost(a);
      } else {
        lo = a, a = b, fa = fb;
        b = lo + ratio * (hi - lo);
        fb = cost(b);
      }
    }
    const double sigma = 0.5 * (lo + hi);
    return lo == 0.0 && cost(0.0) <= cost(sigma) ? 0.0 : sigma;
  };
  determined = true;
  if (fitted) {
    // Where the minimum lies at the bracket's edge, it has moved further than the bracket reaches.
    low = std::max(0.0, last - kBracket);
    high = std::min(largest, last + kBracket);
    const double sigma = searchBracket();
    const bool atEdge = (low > 0.0 && sigma - low < 2 * kTolerance) ||
                        (high < largest && high - sigma < 2 * kTolerance);
    if (!atEdge) return sigma;
  }
  determined = searchGrid();
  return determined ? searchBracket() : last;
}

}  // namespace

int DepthCalibration::LensKey_(unsigned image) const {
  if (!imageHasProjection[image]) return imageCamera[image];
  return imageInRig[image] ? -2 - imagePose[image] : -1;
}

double DepthCalibration::LensBlurOf_(unsigned image) {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const auto found = lensBlur_.find(LensKey_(image));
  return found == lensBlur_.end() ? kDefaultLensBlur : found->second.sigma;
}

double DepthCalibration::GetLensBlur(int image, bool* determined) {
  if (determined != nullptr) *determined = false;
  if (image < 0 || static_cast<unsigned>(image) >= GetImageCount())
    return std::numeric_limits<double>::quiet_NaN();
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const auto found = lensBlur_.find(LensKey_(static_cast<unsigned>(image)));
  if (found == lensBlur_.end()) return kDefaultLensBlur;
  if (determined != nullptr) *determined = found->second.determined;
  return found->second.sigma;
}

int DepthCalibration::FitLensBlur_() {
  // With the intensity stage on, grey images are rendered with its levels and smoothing, which
  // no lens blur enters.
  if (intensityCalibrationOn) return 0;
  const unsigned n = GetImageCount();
  std::vector<CoveragePart> parts(n);
  std::vector<int> results(n, 0);
  const int reach = LensBlur(kLargestLensBlur).Radius() + 1;
  RunInParallel(RenderThreads_(), n, [&](size_t i) {
    if (imageIsDepth[i]) return;
    Image<float> coverage;
    Image<unsigned char> mask;
    results[i] = RenderCoverage_(static_cast<unsigned>(i), coverage, mask);
    if (results[i] < 0) return;
    const std::shared_ptr<const Image<float>> measured =
        MeasuredImage_(static_cast<unsigned>(i), false);
    CoveragePart& part = parts[i];
    CutCoveragePart(coverage, mask, *measured, reach, part);
    part.weight = 1.0 / GreyUnitSquared_(static_cast<unsigned>(i));
  });
  for (unsigned i = 0; i < n; ++i)
    if (results[i] < 0) return results[i];

  std::map<int, std::vector<unsigned>> cameras;
  for (unsigned i = 0; i < n; ++i)
    if (!imageIsDepth[i]) cameras[LensKey_(i)].push_back(i);
  for (const auto& [key, images] : cameras) {
    std::vector<unsigned> used;
    for (unsigned i : images)
      if (parts[i].at.size() >= 2) used.push_back(i);
    LensBlurFit fit;
    {
      std::lock_guard<std::recursive_mutex> lock(parameterMutex);
      const auto found = lensBlur_.find(key);
      if (found != lensBlur_.end()) fit = found->second;
    }
    const auto cost = [&](double sigma) {
      const LensBlur blur(sigma);
      std::vector<double> residual(used.size(), 0.0);
      RunInParallel(RenderThreads_(), used.size(), [&](size_t k) {
        residual[k] = parts[used[k]].weight * LineFitResidual(parts[used[k]], blur);
      });
      double sum = 0.0;
      for (double r : residual) sum += r;
      return sum;
    };
    if (used.empty()) {
      // No image of the camera shows the board: it keeps what it has.
      std::lock_guard<std::recursive_mutex> lock(parameterMutex);
      lensBlur_.emplace(key, LensBlurFit());
      continue;
    }
    bool determined = false;
    const double sigma =
        MinimiseOverBlur(cost, fit.sigma, fit.determined, kLargestLensBlur, determined);
    if (!determined) {
      std::lock_guard<std::recursive_mutex> lock(parameterMutex);
      lensBlur_[key] = LensBlurFit();
      continue;
    }
    std::cout << "Lens blur of camera " << key << ": " << sigma << " pixels" << std::endl;
    std::lock_guard<std::recursive_mutex> lock(parameterMutex);
    lensBlur_[key] = {sigma, true};
  }
  return 0;
}

}  // namespace KOV
