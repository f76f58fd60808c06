#pragma once
// The estimator's board scene: the textured board quad, or, with board points on, the quad
// drawn by a program that writes every fragment's board point instead of its colour.
//
// The quad spans squares -1 … cornersX across and -1 … cornersY down, its texture coordinate
// (s, t) running from 0 at the top-left corner to the extent (S, T) of the texture's region of
// interest at the bottom-right one, so the board point in squares is
//
//   u = s (cornersX + 1) / S − 1,   v = t (cornersY + 1) / T − 1.
//
// The program writes the point in homogeneous coordinates (u w, v w, w) to red, green and
// blue, w = 1 / w_clip > 0 of the fragment: all three are affine functions of the window
// position on the board's plane, so any interpolation between pixels keeps the ratios exact.
// Drawn into float colour buffers they read back at full precision, and a camera with lens
// distortion warps them bilinearly (a shaded grey image would be blurred by the warp's
// resampling instead); where the warp mixed in pixels the quad did not cover, the ratios are
// a weighted mean of the covered pixels' points. Cleared pixels read w = 0.
//
// The rendering stage differentiates by steps that move the board by a thousandth of a pixel,
// below what single-precision vertices, matrices and interpolated texture coordinates resolve:
// their rounding would move the whole board by a different amount in every rendering. A frame
// drawn through the camera's own matrices therefore takes each fragment's window position back
// to the board by the inverse of the board-to-window homography, composed in double from the
// camera's matrices and evaluated in double. A camera that OpenGL cannot project (a fisheye)
// is given the rays of its pixels instead: the scene is then drawn once over the camera's
// image, and every fragment's ray, held in two float textures whose sum is the ray in double,
// is taken to the board by the homography from camera rays to the board, in double. Frames
// drawn otherwise (the cube faces of a fisheye camera without rays) keep the interpolated
// texture coordinates.
//
// The collector's first image is the board. With board points off the scene draws as its base
// does. The program is built on the first frame with board points in the current context.

#include <memory>

#include "GLviewer/SceneThreeDOutWrapper.h"
#include "OpenGLFramework/Base/glfShader.h"
#include "OpenGLFramework/Base/glfTexture.h"
#include "Tools/calibration/engine/BoardTrace.h"

namespace KOV {

class BoardPointScene : public SceneThreeDOutWrapper {
 public:
  void SetBoard(int cornersX, int cornersY) {
    cornersX_ = cornersX;
    cornersY_ = cornersY;
  }
  void SetBoardPoints(bool on) { boardPoints_ = on; }
  /// The rays of the current camera's pixels (row by row over its width x height image), for a
  /// camera that OpenGL cannot project; null for one drawn through its own matrices. The
  /// textures are uploaded again only for other rays.
  void SetPixelRays(std::shared_ptr<const BoardTrace::PixelRays> rays, unsigned width,
                    unsigned height) {
    rays_ = std::move(rays);
    raysWidth_ = width;
    raysHeight_ = height;
  }
  bool DrawsPixelRays() const override { return boardPoints_ && rays_ != nullptr; }
  void Draw() override;
  /// Whether the last frame with board points was exact: drawn through the camera's own
  /// matrices, or along its pixels' rays.
  bool LastFrameExact() const { return exact_; }

 private:
  /// The inverse of the homography that takes board points (u, v, 1) in squares on the quad to
  /// w_clip times the window position in the current frame, column-major; false when the frame
  /// is not drawn with the camera's matrices.
  bool WindowToBoard_(const TARV::ThreeDOutImage& quad, double out[9]) const;
  /// The homography that takes a ray of the camera frame to the board point it meets, (u, v, 1)
  /// in squares on the quad divided by the ray's parameter there (negative behind the camera),
  /// column-major; false without a camera.
  bool RayToBoard_(const TARV::ThreeDOutImage& quad, double out[9]) const;
  /// The rays as a float texture of their values rounded and one of what rounding left.
  void UploadRays_();
  /// One quad over the viewport whose fragments take their pixels' rays to the board.
  void DrawPixelRays_(const TARV::ThreeDOutImage* quad);

  TARV::glfShaderProgram program_;
  bool programPending_ = true;
  bool boardPoints_ = false;
  bool exact_ = false;
  int cornersX_ = 0, cornersY_ = 0;
  std::shared_ptr<const BoardTrace::PixelRays> rays_, uploaded_;
  unsigned raysWidth_ = 0, raysHeight_ = 0;
  TARV::glfTexture2D raysHigh_, raysLow_;
};

}  // namespace KOV
