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
// camera's matrices and evaluated in double; only the cube faces of a fisheye camera, drawn
// with matrices of their own, keep the interpolated texture coordinates.
//
// The collector's first image is the board. With board points off the scene draws as its base
// does. The program is built on the first frame with board points in the current context.

#include "GLviewer/SceneThreeDOutWrapper.h"
#include "OpenGLFramework/Base/glfShader.h"

namespace KOV {

class BoardPointScene : public SceneThreeDOutWrapper {
 public:
  void SetBoard(int cornersX, int cornersY) {
    cornersX_ = cornersX;
    cornersY_ = cornersY;
  }
  void SetBoardPoints(bool on) { boardPoints_ = on; }
  void Draw() override;
  /// Whether the last frame with board points was drawn through the camera's own matrices.
  bool LastFrameExact() const { return exact_; }

 private:
  /// The inverse of the homography that takes board points (u, v, 1) in squares on the quad to
  /// w_clip times the window position in the current frame, column-major; false when the frame
  /// is not drawn with the camera's matrices.
  bool WindowToBoard_(const TARV::ThreeDOutImage& quad, double out[9]) const;

  TARV::glfShaderProgram program_;
  bool programPending_ = true;
  bool boardPoints_ = false;
  bool exact_ = false;
  int cornersX_ = 0, cornersY_ = 0;
};

}  // namespace KOV
