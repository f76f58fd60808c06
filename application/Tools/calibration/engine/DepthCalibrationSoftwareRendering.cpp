// Software rendering of the board: every pixel's viewing ray, through the full lens model,
// meets the board plane z = 0 of the board frame.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Filter/Gauss.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/engine/BoardShading.h"
#include "Tools/calibration/engine/BoardTrace.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/LensBlur.h"

using namespace TARV;

namespace KOV {

namespace {

/// Grey values of white squares away from their edges.
constexpr float kWhiteGrey = 250.0f;

/// Releases and initialises the two outputs of a renderer to the image size, all zero.
void ClearOutputs(unsigned w, unsigned h, Image<float>& rendered, Image<unsigned char>& mask) {
  rendered.Release();
  rendered.Init(w, h, 1);
  rendered.FillROIWithValue(0.0f);
  mask.Release();
  mask.Init(w, h, 1);
  mask.FillROIWithValue(0);
}

}  // namespace

void DepthCalibration::Smooth_(Image<float>& image, double sigma, double ratio) {
  // The filter leaves the outermost pixels of its input unfiltered (or mixes them with the
  // neighbouring row), so the image is smoothed inside a border that repeats its outermost
  // values: a board reaching the image's edge is smoothed there as everywhere else.
  constexpr unsigned kMargin = 8;
  const unsigned w = image.GetWidth(), h = image.GetHeight();
  if (w == 0 || h == 0) return;
  Image<float> padded;
  padded.Init(w + 2 * kMargin, h + 2 * kMargin, 1);
  const float* const* in = image.GetImageDataArray();
  float* const* p = padded.GetImageDataArray();
  for (unsigned y = 0; y < h + 2 * kMargin; ++y) {
    const unsigned sy = std::min(h - 1, y > kMargin ? y - kMargin : 0u);
    for (unsigned x = 0; x < w + 2 * kMargin; ++x)
      p[y][x] = in[sy][std::min(w - 1, x > kMargin ? x - kMargin : 0u)];
  }
  Gauss<float, float> gauss;
  gauss.Sigma_ = sigma;
  gauss.Ratio_ = ratio;
  Image<float> smoothed;
  if (gauss.Filter(padded, smoothed) != 0) return;
  smoothed.UnsetROI();
  const float* const* out = smoothed.GetImageDataArray();
  float* const* result = image.GetImageDataArray();
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) result[y][x] = out[y + kMargin][x + kMargin];
}

int DepthCalibration::TraceForRendering_(unsigned image, Image<float>& rendered,
                                         Image<unsigned char>& mask, BoardTrace& trace) {
  int w = 0, h = 0;
  Projection P;
  if (GetImageSize_(image, w, h) < 0 || GetProjection(image, P) < 0) return -1;
  ClearOutputs(w, h, rendered, mask);
  TraceBoard_(image, P, w, h, trace);
  return 0;
}

int DepthCalibration::RenderCoverage_(unsigned image, Image<float>& coverage,
                                      Image<unsigned char>& mask) {
  BoardTrace trace;
  if (TraceForRendering_(image, coverage, mask, trace) < 0) return -1;
  const BoardShading board(cornersX, cornersY, topLeftBlack);
  // The pattern is shaded beyond the valid area too, so that a blur sees the squares continue
  // there.
  trace.ShadeCoveredGrey(board, coverage);
  unsigned char* const* valid = mask.GetImageDataArray();
  trace.ForValidArea(board,
                     [valid](unsigned x, unsigned y, double, double, double) { valid[y][x] = 1; });
  return 0;
}

int DepthCalibration::RenderDepthSW_(unsigned image, Image<float>& rendered,
                                     Image<unsigned char>& mask, bool applyDepthModel,
                                     bool allValid, bool noOutput) {
  BoardTrace trace;
  if (TraceForRendering_(image, rendered, mask, trace) < 0) return -1;
  const unsigned w = trace.Width(), h = trace.Height();
  const BoardShading board(cornersX, cornersY, topLeftBlack);
  float* const* out = rendered.GetImageDataArray();
  unsigned char* const* valid = mask.GetImageDataArray();
  // White only: the pixels that see nothing but white squares, as the camera sees the board.
  const bool whiteSquares = !allValid && whiteOnly;
  Image<float> grey;
  if (whiteSquares) {
    grey.Init(w, h, 1);
    grey.FillROIWithValue(0.0f);
    trace.ShadeCoveredGrey(board, grey);
    LensBlur(LensBlurOf_(image)).Apply(grey);
  }
  trace.ForValidArea(board, [&](unsigned x, unsigned y, double distance, double, double) {
    out[y][x] = static_cast<float>(distance);
    valid[y][x] = (!whiteSquares || grey.GetImageDataArray()[y][x] > kWhiteGrey) ? 1 : 0;
  });
  if (applyDepthModel) {
    std::vector<double> params;
    GetDepthParams_(image, params);
    if (!params.empty()) ApplyDepthModel_(params, rendered, mask);
  }
  if (!noOutput) RenderOutput_(image, rendered, mask, "-Reprojected-Depth-");
  return 0;
}

int DepthCalibration::RenderIntensitySW_(unsigned image, Image<float>& rendered,
                                         Image<unsigned char>& mask, bool /*allValid*/,
                                         bool noOutput) {
  if (intensityCalibrationOn) {
    BoardTrace trace;
    if (TraceForRendering_(image, rendered, mask, trace) < 0) return -1;
    const BoardShading board(cornersX, cornersY, topLeftBlack);
    float* const* out = rendered.GetImageDataArray();
    unsigned char* const* valid = mask.GetImageDataArray();
    trace.ForValidArea(board, [&](unsigned x, unsigned y, double, double u, double v) {
      out[y][x] = board.IntensityGrey(u, v);
      valid[y][x] = 1;
    });
    // sigma 0.5 with this ratio gives a kernel of half width 1.
    Smooth_(rendered, 0.5, (std::exp(-2.0) + std::exp(-8.0)) / 2.0);
  } else {
    // The board as the camera sees it: every pixel's area, then the lens's blur.
    if (RenderCoverage_(image, rendered, mask) < 0) return -1;
    LensBlur(LensBlurOf_(image)).Apply(rendered);
    float* v = rendered.GetImageData();
    const unsigned char* valid = mask.GetImageData();
    for (size_t k = 0; k < rendered.GetPixelCount(); ++k)
      if (valid[k] == 0) v[k] = 0.0f;
  }
  std::vector<double> params;
  if (GetIntensityParams_(image, params) == 0) ApplyIntensityParams_(params, rendered);
  if (!noOutput) RenderOutput_(image, rendered, mask, "-Reprojected-");
  return 0;
}

namespace {
/// Applies a camera's intensity-dependent depth term (or its inverse) at the masked pixels.
template <class Apply>
void ForMaskedPixels(const ProjectionParametersPerspectiveDepth& camera, Image<float>& depth,
                     const Image<float>& intensity, const Image<unsigned char>& mask,
                     Apply&& apply) {
  const unsigned w = depth.GetWidth(), h = depth.GetHeight();
  if (intensity.GetWidth() != w || intensity.GetHeight() != h || mask.GetWidth() != w ||
      mask.GetHeight() != h)
    return;
  const double hx = camera.GetPrincipalX(), hy = camera.GetPrincipalY();
  float* const* d = depth.GetImageDataArray();
  const float* const* in = intensity.GetImageDataArray();
  const unsigned char* const* m = mask.GetImageDataArray();
  for (unsigned i = 0; i < h; ++i)
    for (unsigned j = 0; j < w; ++j)
      if (m[i][j] != 0) {
        const float r = static_cast<float>(std::sqrt((i - hy) * (i - hy) + (j - hx) * (j - hx)));
        apply(d[i][j], in[i][j], r);
      }
}
}  // namespace

void DepthCalibration::ApplyIntensityTerm_(int image, Image<float>& depth,
                                           const Image<float>& intensity,
                                           const Image<unsigned char>& mask, bool inverse) {
  Projection P;
  GetProjection(image, P);
  const auto* camera = dynamic_cast<const ProjectionParametersPerspectiveDepth*>(
      P.GetNumCameras() > 0 ? P.GetParameters(0) : nullptr);
  if (camera == nullptr) {
    KOV_ERR("Not a perspective depth camera!");
    return;
  }
  if (!camera->HasIntensityDistortion()) {
    if (!inverse) KOV_ERR("No Intensity Distortion!");
    return;
  }
  ForMaskedPixels(*camera, depth, intensity, mask, [camera, inverse](float& z, float i, float r) {
    if (inverse)
      camera->UnDistortIntensity(z, i, r);
    else
      camera->DistortIntensity(z, i, r);
  });
}

void DepthCalibration::SWDistortIntensity_(int image, Image<float>& depth,
                                           const Image<float>& intensity,
                                           const Image<unsigned char>& mask) {
  ApplyIntensityTerm_(image, depth, intensity, mask, false);
}

void DepthCalibration::SWUnDistortIntensity_(int image, Image<float>& depth,
                                             const Image<float>& intensity,
                                             const Image<unsigned char>& mask) {
  ApplyIntensityTerm_(image, depth, intensity, mask, true);
}

}  // namespace KOV
