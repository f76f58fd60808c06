// Software rendering of the board: every pixel's viewing ray, through the full lens model,
// meets the board plane z = 0 of the board frame.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Filter/Gauss.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/BoardShading.h"
#include "Tools/calibration/DepthCalibration.h"

using namespace TARV;

namespace KOV {

namespace {

/// Where every pixel's viewing ray meets the board plane: the point in squares and its distance
/// from the camera centre, NaN for a ray parallel to the board or meeting it behind the camera.
class BoardTrace {
 public:
  int Trace(const Projection& P, double squareSize, unsigned w, unsigned h) {
    const ProjectionParametersBase* camera = P.GetParameters(0);
    if (camera == nullptr) return -1;
    w_ = w;
    h_ = h;
    points_.assign(static_cast<std::size_t>(w) * h, {NAN, NAN, NAN});
    const RMatrix R = P.GetR(0);
    const Vector3 q = P.GetC(0);
    for (unsigned x = 0; x < w; ++x)
      for (unsigned y = 0; y < h; ++y) {
        const Vector3 d = camera->UnProjectToPointLocal(HomgPoint2D(x, y, 1.0), 1.0, false);
        const Vector3 e = R * d;
        const double t = -q[2] / e[2];
        if (!(t > 0.0) || !std::isfinite(t)) continue;
        points_[Index(x, y)] = {(q[0] + t * e[0]) / squareSize, (q[1] + t * e[1]) / squareSize,
                                t * d.NormL2()};
      }
    return 0;
  }

  /// Hands every pixel that sees the valid area to `shade` with its distance and board point.
  template <class Shade>
  void ForValidArea(const BoardShading& board, Shade&& shade) const {
    for (unsigned x = 0; x < w_; ++x)
      for (unsigned y = 0; y < h_; ++y) {
        const Point& p = points_[Index(x, y)];
        if (board.InsideValidArea(p.u, p.v)) shade(x, y, p.distance, p.u, p.v);
      }
  }

  /// Hands every pixel that sees the board plane to `shade` with its board point and the
  /// gradients of u and v over pixel coordinates there.
  template <class Shade>
  void ForBoardPlane(Shade&& shade) const {
    for (unsigned x = 0; x < w_; ++x)
      for (unsigned y = 0; y < h_; ++y) {
        const Point& p = points_[Index(x, y)];
        if (!std::isfinite(p.u)) continue;
        double uGradient[2], vGradient[2];
        Derivative(x, y, 1, 0, uGradient[0], vGradient[0]);
        Derivative(x, y, 0, 1, uGradient[1], vGradient[1]);
        shade(x, y, p.u, p.v, uGradient, vGradient);
      }
  }

 private:
  struct Point {
    double u, v, distance;
  };

  std::size_t Index(unsigned x, unsigned y) const { return static_cast<std::size_t>(y) * w_ + x; }

  void Derivative(unsigned x, unsigned y, unsigned dx, unsigned dy, double& du, double& dv) const {
    const Point& here = points_[Index(x, y)];
    const bool hasNext = x + dx < w_ && y + dy < h_;
    const bool hasPrevious = x >= dx && y >= dy;
    const Point* next = hasNext ? &points_[Index(x + dx, y + dy)] : nullptr;
    const Point* previous = hasPrevious ? &points_[Index(x - dx, y - dy)] : nullptr;
    if (next != nullptr && !std::isfinite(next->u)) next = nullptr;
    if (previous != nullptr && !std::isfinite(previous->u)) previous = nullptr;
    if (next != nullptr && previous != nullptr) {
      du = 0.5 * (next->u - previous->u);
      dv = 0.5 * (next->v - previous->v);
    } else if (next != nullptr) {
      du = next->u - here.u;
      dv = next->v - here.v;
    } else if (previous != nullptr) {
      du = here.u - previous->u;
      dv = here.v - previous->v;
    } else {
      du = dv = NAN;
    }
  }

  unsigned w_ = 0, h_ = 0;
  std::vector<Point> points_;
};

/// Standard deviation (pixels) of the Gaussian blur of a lens.
constexpr double kLensBlur = 0.6;
/// Grey values of white squares away from their edges.
constexpr float kWhiteGrey = 250.0f;

/// Replaces a one-channel image by its Gaussian smoothing of `sigma` whose kernel keeps the taps
/// down to `ratio` of the centre's. The filter leaves the outermost pixels of its input
/// unfiltered (or mixes them with the neighbouring row), so the image is smoothed inside a
/// border that repeats its outermost values: a board reaching the image's edge is smoothed
/// there as everywhere else, and a pixel's value does not jump when the mask takes it in.
void Smooth(Image<float>& image, double sigma, double ratio) {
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

/// The board's grey values as the camera sees them at every pixel that sees the board plane:
/// each pixel's area, then the lens's blur (a kernel of half width 2). The pattern is shaded
/// beyond the valid area too, so that the blur sees the squares continue there.
void ShadeAsSeen(const BoardTrace& trace, const BoardShading& board, Image<float>& grey) {
  float* const* out = grey.GetImageDataArray();
  trace.ForBoardPlane([&](unsigned x, unsigned y, double u, double v, const double* uGradient,
                          const double* vGradient) {
    out[y][x] = static_cast<float>(board.CoveredGrey(u, v, uGradient, vGradient));
  });
  const double variance = 2.0 * kLensBlur * kLensBlur;
  Smooth(grey, kLensBlur, (std::exp(-4.0 / variance) + std::exp(-9.0 / variance)) / 2.0);
}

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

int DepthCalibration::RenderDepthSW_(unsigned image, Image<float>& rendered,
                                     Image<unsigned char>& mask, bool applyDepthModel,
                                     bool allValid, bool noOutput) {
  int w = 0, h = 0;
  Projection P;
  if (GetImageSize_(image, w, h) < 0 || GetProjection(image, P) < 0) return -1;
  ClearOutputs(w, h, rendered, mask);
  const BoardShading board(cornersX, cornersY, topLeftBlack);
  float* const* out = rendered.GetImageDataArray();
  unsigned char* const* valid = mask.GetImageDataArray();
  BoardTrace trace;
  trace.Trace(P, squareSize, w, h);
  // White only: the pixels that see nothing but white squares, as the camera sees the board.
  const bool whiteSquares = !allValid && whiteOnly;
  Image<float> grey;
  if (whiteSquares) {
    grey.Init(w, h, 1);
    grey.FillROIWithValue(0.0f);
    ShadeAsSeen(trace, board, grey);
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
  int w = 0, h = 0;
  Projection P;
  if (GetImageSize_(image, w, h) < 0 || GetProjection(image, P) < 0) return -1;
  ClearOutputs(w, h, rendered, mask);
  const BoardShading board(cornersX, cornersY, topLeftBlack);
  const bool intensityStage = intensityCalibrationOn;
  float* const* out = rendered.GetImageDataArray();
  unsigned char* const* valid = mask.GetImageDataArray();
  BoardTrace trace;
  trace.Trace(P, squareSize, w, h);
  if (intensityStage) {
    trace.ForValidArea(board, [&](unsigned x, unsigned y, double, double u, double v) {
      out[y][x] = board.IntensityGrey(u, v);
      valid[y][x] = 1;
    });
    // sigma 0.5 with this ratio gives a kernel of half width 1.
    Smooth(rendered, 0.5, (std::exp(-2.0) + std::exp(-8.0)) / 2.0);
  } else {
    ShadeAsSeen(trace, board, rendered);
    trace.ForValidArea(board,
                       [&](unsigned x, unsigned y, double, double, double) { valid[y][x] = 1; });
    for (unsigned y = 0; y < static_cast<unsigned>(h); ++y)
      for (unsigned x = 0; x < static_cast<unsigned>(w); ++x)
        if (valid[y][x] == 0) out[y][x] = 0.0f;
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
