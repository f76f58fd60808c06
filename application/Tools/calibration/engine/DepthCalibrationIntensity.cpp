// Intensity normalisation tables and the normal equations of the intensity stage.

#include <atomic>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/NormalEquations.h"

using namespace TARV;

namespace KOV {

namespace {
// Bin b holds depths that round to b * 100 mm, so the 76 bins reach 7500 mm.
constexpr int kDepthBins = 76;      // 0, 100, ..., 7500 mm
// Bin 75 is never filled and keeps kNoMinimum and 0.
constexpr int kLastFilledBin = 74;  // bin 75 keeps its initial values
// A bin with no samples keeps this minimum and a maximum of 0.
constexpr double kNoMinimum = 1000000.0;
}  // namespace

// Fills per-bin intensity extremes and a radial mean from each depth image that has a paired
// intensity image, a projection and matching sizes. The outputs are cleared first, and a rendering
// failure returns at once.
int DepthCalibration::DetermineMinMaxIntensityNormalization(std::vector<double>& depths,
                                                            std::vector<double>& minIntensity,
                                                            std::vector<double>& maxIntensity,
                                                            std::vector<double>& radii,
                                                            std::vector<double>& radialMean) {
  depths.clear();
  minIntensity.clear();
  maxIntensity.clear();
  radii.clear();
  radialMean.clear();
  for (int b = 0; b < kDepthBins; ++b) {
    depths.push_back(b * 100.0);
    minIntensity.push_back(kNoMinimum);
    maxIntensity.push_back(0.0);
  }
  std::vector<double> counts;
  for (unsigned i = 0; i < imageFiles.size(); ++i) {
    const auto pair = pairedImage.find(static_cast<int>(i));
    if (!imageIsDepth[i] || pair == pairedImage.end()) continue;
    Projection P;
    if (GetProjection(i, P) < 0) continue;
    const std::shared_ptr<const Image<float>> measured = MeasuredImage_(i, true);
    const std::shared_ptr<const Image<float>> paired = MeasuredImage_(pair->second, false);
    Image<float> rendered;
    Image<unsigned char> mask;
    // The rendered mask selects the pixels that are counted.
    const int result = Render_(i, rendered, mask, true, false, false);
    if (result < 0) {
      KOV_ERR("Rendering failed");
      return result;
    }
    const unsigned w = measured->GetWidth(), h = measured->GetHeight();
    if (paired->GetWidth() != w || paired->GetHeight() != h || mask.GetWidth() != w ||
        mask.GetHeight() != h)
      continue;
    // R is the distance from the principal point to the farthest image corner; n = floor(R + 1.5)
    // bins cover every rounded pixel radius, so R = 400.7 gives 402 bins, numbered 0 to 401.
    const double hx = P.GetParameters(0)->GetPrincipalX(), hy = P.GetParameters(0)->GetPrincipalY();
    double R = 0.0;
    for (double cx : {0.0, static_cast<double>(w)})
      for (double cy : {0.0, static_cast<double>(h)}) R = std::max(R, std::hypot(cx - hx, cy - hy));
    const size_t n = static_cast<size_t>(std::floor(R + 1.5));
    radii.resize(n);
    for (size_t k = 0; k < n; ++k) radii[k] = static_cast<double>(k);
    // radialMean and counts only grow and keep the sums from earlier images, while radii is
    // rebuilt from each image's n.
    if (radialMean.size() < n) radialMean.resize(n, 0.0);
    if (counts.size() < n) counts.resize(n, 0.0);
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) {
        if (mask.GetImageDataArray()[y][x] == 0) continue;
        // Rounds to the nearest bin, so 1249 mm goes to 12 and 1250 mm to 13; the negated test
        // also drops NaN depths.
        const double bin = std::floor(measured->GetImageDataArray()[y][x] / 100.0 + 0.5);
        if (!(bin >= 0 && bin <= kLastFilledBin)) continue;
        const int b = static_cast<int>(bin);
        const double I = paired->GetImageDataArray()[y][x];
        if (I < minIntensity[b]) minIntensity[b] = I;
        if (I > maxIntensity[b]) maxIntensity[b] = I;
        const size_t rb = static_cast<size_t>(std::floor(std::hypot(x - hx, y - hy) + 0.5));
        if (rb < n) {
          radialMean[rb] += I;
          counts[rb] += 1.0;
        }
      }
  }
  for (size_t k = 0; k < radialMean.size(); ++k)
    if (counts[k] != 0.0) radialMean[k] /= counts[k];
  return 0;
}

// Renders the depth of image and the intensity of its paired image, then corrects them with
// SWDistortIntensity_; mask comes from the intensity render. failedImage names the image whose
// render failed, or image itself when it has no pair.
int DepthCalibration::RenderIntensityCorrected_(int image, Image<float>& depth,
                                                Image<unsigned char>& mask, int& failedImage) {
  const auto pair = pairedImage.find(image);
  failedImage = image;
  if (pair == pairedImage.end()) return -1;
  Image<unsigned char> depthMask;
  int result = Render_(image, depth, depthMask, true, true, false);
  if (result < 0) return result;
  Image<float> intensity;
  failedImage = pair->second;
  result = Render_(pair->second, intensity, mask, true, true, false);
  if (result < 0) return result;
  SWDistortIntensity_(image, depth, intensity, mask);
  return 0;
}

int DepthCalibration::ComputeNormalEquationSystemIntensity_(int image, Matrix<double>& N,
                                                            Vector<double>& y, double& sumOfSquares,
                                                            double& variance) {
  debugImageCounter = 0;
  // Fails with -1 unless the intensity stage is on and image is an in-range depth image.
  if (!intensityCalibrationOn || image < 0 || image >= static_cast<int>(imageFiles.size()) ||
      !imageIsDepth[image]) {
    KOV_ERR("No intensity Calib, or not depth image! ");
    return -1;
  }
  std::vector<unsigned> params;
  const int found = GetParameterIndices_(image, params, false, true);
  if (found < 0) {
    KOV_ERR("GetRelevant Parameters failed!");
    return found;
  }
  const std::shared_ptr<const Image<float>> measured = MeasuredImage_(image, true);
  const size_t P = params.size();
  Image<float> base;
  Image<unsigned char> mask;
  int baseResult = 0;
  std::unique_ptr<PixelNormalEquations> system;
  // The renderings run side by side: the image that failed is the one found last.
  std::atomic<int> failed{image};
  const int result = DeriveByRendering_(
      image, params, *measured, base, mask, baseResult, system,
      [this, image, &failed](Image<float>& rendered, Image<unsigned char>& renderedMask) {
        int failedHere = image;
        const int done = RenderIntensityCorrected_(image, rendered, renderedMask, failedHere);
        if (done < 0) failed = failedHere;
        return done;
      });
  if (baseResult < 0) {
    KOV_ERR("Rendering of image:" << failed << " failed:");
    return baseResult;
  }
  if (result < 0) {
    KOV_ERR("Rendering image :" << failed << " failed.");
    return result;
  }
  // N and y are sized for the whole intensity stage and zeroed; Accumulate places this image's
  // parameters at the offset of kind 4.
  ResizeAndZero(N, y, GetStageParameterCount_(STAGE_INTENSITY));
  size_t count = 0;
  system->Accumulate(N, y, params, GetKindOffset_(4), sumOfSquares, count, renderThreads_);
  // Residual variance with count - P degrees of freedom: 1000 pixels, 10 parameters and a sum of
  // 495 give 0.5.
  variance = sumOfSquares / (static_cast<double>(count) - static_cast<double>(P));
  return 0;
}

// Sum of squared differences between the measured image and the corrected rendering over the
// masked pixels. -2.0 marks a render failure, which no sum can equal, and size mismatches give 0.
double DepthCalibration::ComputeOmegaIntensity_(int image) {
  debugImageCounter = -1;
  const std::shared_ptr<const Image<float>> measured = MeasuredImage_(image, true);
  Image<float> depth;
  Image<unsigned char> mask;
  int failed = image;
  if (RenderIntensityCorrected_(image, depth, mask, failed) < 0) {
    KOV_ERR("Rendering failed");
    return -2.0;
  }
  if (measured->GetPixelCount() != depth.GetPixelCount() ||
      mask.GetPixelCount() != depth.GetPixelCount())
    return 0.0;
  double sum = 0.0;
  for (size_t k = 0; k < depth.GetPixelCount(); ++k)
    if (mask.GetImageData()[k] != 0) {
      const double d = static_cast<double>(measured->GetImageData()[k]) - depth.GetImageData()[k];
      sum += d * d;
    }
  return sum;
}

}  // namespace KOV
