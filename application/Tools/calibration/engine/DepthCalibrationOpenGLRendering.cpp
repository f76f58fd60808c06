// OpenGL rendering of the board: the textured board quad and the white valid-area quad drawn
// through the image's current camera into an off-screen buffer and read back.
//
// Depth images, and grey images outside the intensity stage, are formed as the software renderer
// forms them, from the board point every pixel sees: the board frame draws the points
// themselves into the camera's float colour buffers (through the warp of a distorted camera),
// they are read back at full precision, every depth pixel takes its point's distance from the
// camera centre, every grey pixel is shaded by the board area it covers and blurred by the lens,
// and the mask holds the pixels whose points lie in the valid area. No 8-bit value, no depth
// buffer and no rasterised edge lies on that way, so a difference step of a thousandth of a
// pixel still changes the images smoothly, and the renderers count the same pixels.
//
// Grey images in the intensity stage keep their textured board and 8-bit read-back, and a
// second frame, of the white valid-area quad, gives their mask: every frame is cleared to
// black, so the mask is non-zero exactly where the quad was drawn.
//
// Every rendering draws in an off-screen context of its own, taken from the estimator's idle
// ones under its render mutex and given back at the end, so renderings on several threads draw
// side by side.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/engine/BoardShading.h"
#include "Tools/calibration/engine/BoardTrace.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/LensBlur.h"

using namespace TARV;

namespace KOV {

namespace {
// The board's depth range is widened by these factors for the near and far planes, so that a
// step of the estimate never moves the board out of them; a board that reaches behind the
// camera plane gets a near plane of this part of the far one.
constexpr double kNearFactor = 0.5, kFarFactor = 2.0, kSmallestNearPart = 1e-4;
// Grey values of white squares away from their edges.
constexpr unsigned char kWhiteGrey = 250;
// Mask values from this one on are the valid-area quad; below it, traces of its filtering.
constexpr unsigned char kHalfWhite = 128;

/// Colour buffer of the last frame.
int ReadColour(ContextPBuffer& context, Image<unsigned char>& out) {
  return context.GetImage(out);
}

/// The board points of the last frame, with their distances from the camera centre. The warp of a
/// distorted camera reads the outermost pixels up to half a pixel beyond the frame it drew and
/// clamps to the frame's edge there, which is right for colours but not for points: those pixels'
/// rays are traced through the camera model.
int ReadBoardPoints(ContextPBuffer& context, GLProjection& camera, const Projection& P,
                    double squareSize, BoardTrace& trace) {
  Image<float> points;
  context.MakeCurrent();
  camera.GetImage(points);
  if (points.GetChannelCount() != 3 || P.GetNumCameras() == 0) return -1;
  trace.Assign(points, P.GetC(0), squareSize);
  return trace.TraceOuterPixels(P, squareSize);
}

/// An image of the traced size, all 0.
void Blank(const BoardTrace& trace, Image<float>& out) {
  out.Release();
  out.Init(trace.Width(), trace.Height(), 1);
  out.FillROIWithValue(0.0f);
}
}  // namespace

bool DepthCalibration::UpdateClipRange_(int stage) {
  const double s = squareSize;
  // The board quad as the renderer draws it.
  const Vector3 corners[] = {Vector3(-s, -s, kBoardPlaneZ), Vector3(cornersX * s, -s, kBoardPlaneZ),
                             Vector3(-s, cornersY * s, kBoardPlaneZ),
                             Vector3(cornersX * s, cornersY * s, kBoardPlaneZ)};
  double nearest = DBL_MAX, farthest = 0.0;
  bool crossesCameraPlane = false;
  for (unsigned i = 0; i < GetImageCount(); ++i) {
    Projection P;
    if (GetProjection(static_cast<int>(i), P) < 0 || P.GetNumCameras() == 0) continue;
    const ProjectionParametersBase& camera = *P.GetParameters(0);
    const RMatrix R = camera.GetR();
    const Vector3 C = camera.GetC();
    double front = -DBL_MAX;
    for (const Vector3& X : corners) {
      const Vector3 d = X - C;
      // Depth along the optical axis: the third column of the camera-to-board rotation.
      const double z = R[0][2] * d[0] + R[1][2] * d[1] + R[2][2] * d[2];
      const double distance = d.NormL2();
      front = std::max(front, z);
      farthest = std::max(farthest, distance);
      if (imageIsSpherical[i]) {
        nearest = std::min(nearest, distance);
      } else if (z > 0.0) {
        nearest = std::min(nearest, z);
      } else {
        crossesCameraPlane = true;
      }
    }
    if (!imageIsSpherical[i] && !(front > 0.0)) {
      KOV_ERR(StageLabel(stage) << ": the board lies behind the camera of image " << i);
      SetFailure_(DepthCalibrationFailure::kBoardBehindCamera, stage, static_cast<int>(i), 0.0);
      return false;
    }
  }
  if (!(farthest > 0.0) || !std::isfinite(farthest)) return true;  // no camera: keep the range
  const double far = kFarFactor * farthest;
  double near = nearest < DBL_MAX ? kNearFactor * nearest : kSmallestNearPart * far;
  if (crossesCameraPlane) near = std::min(near, kSmallestNearPart * far);
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  clipNear_ = std::max(near, kSmallestNearPart * far);
  clipFar_ = far;
  clipRangeSet_ = true;
  return true;
}

DepthCalibration::OffscreenRenderer::~OffscreenRenderer() {
  // The camera's and the scenes' buffers, textures and programs belong to this context: deleted
  // with another context current, they would delete that context's objects of the same names.
  // The context stays current while they go, then goes itself.
  if (!glProjection) return;  // no buffer was made, nor any object in it
  offscreenContext.MakeCurrent();
  glProjection.reset();
}

DepthCalibration::OffscreenLease::OffscreenLease(DepthCalibration& estimator)
    : estimator_(estimator) {
  std::unique_lock<std::mutex> lock(estimator_.renderMutex);
  auto& idle = estimator_.idleRenderers_;
  if (idle.empty()) {
    if (estimator_.InitOffscreenRendering_(renderer_) == 0) {
      ++estimator_.renderersMade_;
      return;
    }
    // The server holds no more buffers: the rendering waits for a renderer another thread has.
    // Without any, the caller falls back or fails.
    ++estimator_.renderingsWaiting_;
    estimator_.rendererReturned_.wait(
        lock, [&] { return !idle.empty() || estimator_.renderersMade_ == 0; });
    --estimator_.renderingsWaiting_;
    if (idle.empty()) return;
  }
  renderer_ = std::move(idle.back());
  idle.pop_back();
}

DepthCalibration::OffscreenLease::~OffscreenLease() {
  if (!renderer_) return;
  // A context stays current to the thread that made it current, even after that thread has
  // ended, and no other thread can take it then: the helper threads of a step end with it.
  TARV::glfRenderingContext_GLX::ReleaseCurrent();
  std::lock_guard<std::mutex> lock(estimator_.renderMutex);
  estimator_.idleRenderers_.push_back(std::move(renderer_));
  if (estimator_.renderingsWaiting_ > 0) estimator_.rendererReturned_.notify_one();
}

int DepthCalibration::InitOffscreenRendering_(std::unique_ptr<OffscreenRenderer>& renderer) {
  if (!offscreenReady) {
    GenerateLowResCheckerboard_(checkerboardTexture);
    GenerateValidAreaTexture_(validMask);
  }
  auto made = std::make_unique<OffscreenRenderer>();
  made->checkerboardScene.threeDOut = &checkerboardObject;
  made->checkerboardScene.GetSplatRendering().AddThreeDOut(&checkerboardObject);
  made->validAreaScene.threeDOut = &validAreaObject;
  made->validAreaScene.GetSplatRendering().AddThreeDOut(&validAreaObject);
  // The frames are drawn into buffers of each camera's size; the pbuffer (RGB8 with a 24-bit
  // depth buffer) holds the context and is cleared with every frame, so it takes the size of
  // the largest image and no more.
  unsigned width = 1, height = 1;
  for (unsigned i = 0; i < GetImageCount(); ++i) {
    Projection P;
    if (GetProjection(static_cast<int>(i), P) < 0 || P.GetNumCameras() == 0) continue;
    width = std::max(width, P.GetParameters(0)->GetImageWidth());
    height = std::max(height, P.GetParameters(0)->GetImageHeight());
  }
  const int result = made->offscreenContext.InitPBuffer(static_cast<int>(width),
                                                        static_cast<int>(height), 8, 8, 8, 0, 24);
  if (result != 0) {
    KOV_ERR("Error in PBuffer Init: " + std::to_string(result));
    return -1;
  }
  made->glProjection = std::make_unique<GLProjection>(false);
  made->glProjection->SetColourFormat(GL_RGBA32F_ARB);
  made->offscreenContext.MakeCurrent();
  made->glProjection->SetOffscreenRendering(true);
  renderer = std::move(made);
  offscreenReady = true;
  return 0;
}

int DepthCalibration::RenderOpenGL_(unsigned image, Image<float>& rendered,
                                    Image<unsigned char>& mask, bool isDepth, bool applyDepthModel,
                                    bool allValid, bool noOutput) {
  const OffscreenLease lease(*this);
  if (lease.get() == nullptr) return -1;
  ContextPBuffer& offscreenContext = lease.get()->offscreenContext;
  const std::unique_ptr<GLProjection>& glProjection = lease.get()->glProjection;
  BoardPointScene& checkerboardScene = lease.get()->checkerboardScene;
  SceneThreeDOutWrapper& validAreaScene = lease.get()->validAreaScene;

  std::vector<double> intensity, depthModelParams;
  const bool hasIntensity = GetIntensityParams_(image, intensity) == 0;
  GetDepthParams_(image, depthModelParams);
  Projection P;
  if (GetProjection(image, P) < 0) return -1;
  // Rendered outside a stage: the range of the estimate as it stands.
  if (!clipRangeSet_ && !UpdateClipRange_(STAGE_RENDERING)) return -1;
  {
    std::lock_guard<std::recursive_mutex> parameters(parameterMutex);
    glProjection->SetZNearZFar(static_cast<float>(clipNear_), static_cast<float>(clipFar_));
  }
  glProjection->UpdateProjection(P);
  offscreenContext.SetGLProjection(glProjection.get());

  // Board frame: the board points, except for grey images in the intensity stage, whose board
  // is textured with the grey levels of its squares.
  const bool boardPoints = isDepth || !intensityCalibrationOn;
  checkerboardScene.SetBoard(cornersX, cornersY);
  checkerboardScene.SetBoardPoints(boardPoints);
  // OpenGL cannot project a fisheye: its board points are traced along its pixels' rays, the
  // rays the software renderer traces.
  if (boardPoints && imageIsSpherical[image] && P.GetNumCameras() > 0) {
    const unsigned w = P.GetParameters(0)->GetImageWidth(),
                   h = P.GetParameters(0)->GetImageHeight();
    checkerboardScene.SetPixelRays(PixelRays_(image, P, w, h), w, h);
  } else {
    checkerboardScene.SetPixelRays(nullptr, 0, 0);
  }
  offscreenContext.AppendScene(&checkerboardScene);
  const int drawn = offscreenContext.Render();
  checkerboardScene.SetBoardPoints(false);
  if (drawn < 0) {
    offscreenContext.DeleteSceneAt(0);
    return -1;
  }
  BoardTrace trace;
  int readBack =
      boardPoints ? ReadBoardPoints(offscreenContext, *glProjection, P, squareSize, trace) : 0;
  const BoardShading board(cornersX, cornersY, topLeftBlack);
  // The covered grey values of the board points, 0 where no board is seen, blurred by the lens.
  const auto shadeGrey = [&](Image<float>& grey) {
    Blank(trace, grey);
    trace.ShadeCoveredGrey(board, grey);
    LensBlur(LensBlurOf_(image)).Apply(grey);
  };
  Image<unsigned char> colour, whiteGrey;
  Image<float> seenGrey;
  if (readBack == 0 && isDepth) {
    // Distances from the board points in double, as the software renderer has them: the depth
    // buffer's 24 bits would round away the difference steps.
    Blank(trace, rendered);
    trace.WriteDistances(rendered);
    if (whiteOnly && !allValid && intensityCalibrationOn) {
      // White squares of the textured board.
      readBack = offscreenContext.Render() < 0 ? -1 : 0;
      if (readBack == 0) readBack = ReadColour(offscreenContext, whiteGrey);
      if (readBack == 0) readBack = ImageConvert::IP_ToGrey(whiteGrey);
    } else if (whiteOnly && !allValid) {
      // White squares as the camera sees them, as for a grey image.
      shadeGrey(seenGrey);
    }
  } else if (readBack == 0 && boardPoints) {
    shadeGrey(rendered);
  } else if (readBack == 0) {
    readBack = ReadColour(offscreenContext, colour);
    if (readBack == 0) readBack = ImageConvert::ConvertST(colour, rendered, ImageBase::ST_float);
    if (readBack == 0) readBack = ImageConvert::IP_ToGrey(rendered);
    if (readBack == 0 && hasIntensity) ApplyIntensityParams_(intensity, rendered);
  }
  offscreenContext.DeleteSceneAt(0);
  if (readBack < 0) return -1;

  if (boardPoints) {
    // The edge of a rasterised quad would move by the rounding of its single-precision corners.
    mask.Release();
    mask.Init(trace.Width(), trace.Height(), 1);
    mask.FillROIWithValue(0);
    unsigned char* const* m = mask.GetImageDataArray();
    trace.ForValidArea(board, [m](unsigned x, unsigned y, double, double, double) { m[y][x] = 1; });
  }
  // Board points interpolated between frames (the cube faces of a fisheye camera drawn without
  // its rays) give a pixel whose warp mixes the board with pixels it did not cover the points of
  // the covered part: such a pixel is valid only where the mask frame says so too.
  if (!boardPoints || !checkerboardScene.LastFrameExact()) {
    Image<unsigned char> frame;
    offscreenContext.AppendScene(&validAreaScene);
    offscreenContext.Render();
    readBack = ReadColour(offscreenContext, frame);
    offscreenContext.DeleteSceneAt(0);
    if (readBack < 0 || ImageConvert::IP_ToGrey(frame) < 0) return -1;
    // A pixel is valid where the white quad was drawn, at least half white after a warp's
    // interpolation, as the software renderer asks of the pixel's centre. Texture filtering
    // leaves faint traces of the quad elsewhere: along a fisheye's image circle, whose rays
    // graze the board's plane, a ring of them.
    unsigned char* f = frame.GetImageData();
    for (unsigned i = 0; i < frame.GetPixelCount(); ++i)
      if (f[i] < kHalfWhite) f[i] = 0;
    if (!boardPoints) {
      mask = frame;
    } else {
      unsigned char* m = mask.GetImageData();
      for (unsigned i = 0; i < mask.GetPixelCount() && i < frame.GetPixelCount(); ++i)
        if (f[i] == 0) m[i] = 0;
    }
  }

  if (!whiteGrey.IsEmpty()) {
    unsigned char* m = mask.GetImageData();
    const unsigned char* g = whiteGrey.GetImageData();
    for (unsigned i = 0; i < mask.GetPixelCount(); ++i)
      if (g[i] <= kWhiteGrey) m[i] = 0;
  }
  if (!seenGrey.IsEmpty() && seenGrey.GetPixelCount() == mask.GetPixelCount()) {
    unsigned char* m = mask.GetImageData();
    const float* g = seenGrey.GetImageData();
    for (unsigned i = 0; i < mask.GetPixelCount(); ++i)
      if (!(g[i] > kWhiteGrey)) m[i] = 0;
  }
  if (boardPoints && !isDepth) {
    float* v = rendered.GetImageData();
    const unsigned char* m = mask.GetImageData();
    for (unsigned i = 0; i < rendered.GetPixelCount(); ++i)
      if (m[i] == 0) v[i] = 0.0f;
    if (hasIntensity) ApplyIntensityParams_(intensity, rendered);
  }
  if (isDepth && applyDepthModel && !depthModelParams.empty())
    ApplyDepthModel_(depthModelParams, rendered, mask);
  if (!noOutput) RenderOutput_(image, rendered, mask, "-Reprojected-");
  return 0;
}

}  // namespace KOV
