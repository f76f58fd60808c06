#pragma once
// Where every pixel of a camera image sees the board plane z = 0 of the board frame: the board
// point in squares and its distance from the camera centre, NaN where a pixel sees no board.
//
// The software renderer traces every pixel's viewing ray through the full lens model; the
// OpenGL renderer reads the board points back from a frame whose fragments hold them. Either
// way the grey image is then formed the same way from the points: every pixel shaded by the
// board area it covers, its footprint given by the differences of the board points of its
// neighbours (central where both exist, one-sided at the edge of what the camera sees).

#include <cmath>
#include <cstddef>
#include <vector>

#include "Base/Image/Image.h"
#include "Base/Math/Vector3.h"
#include "Geometry/Projection.h"
#include "Tools/calibration/engine/BoardShading.h"

namespace KOV {

class BoardTrace {
 public:
  /// The ray of every pixel of a w x h image (row by row) in the camera frame, through the full
  /// lens model, at depth 1. It depends on the camera's intrinsics alone.
  using PixelRays = std::vector<TARV::Vector3>;
  static PixelRays Rays(const TARV::ProjectionParametersBase& camera, unsigned w, unsigned h);

  /// Traces every pixel's ray; NaN for a ray parallel to the board or meeting it behind the
  /// camera. 0, or -1 without a camera.
  int Trace(const TARV::Projection& P, double squareSize, unsigned w, unsigned h);
  /// The same with the rays of the camera's w x h image computed before (Rays).
  int Trace(const TARV::Projection& P, double squareSize, unsigned w, unsigned h,
            const PixelRays& rays);
  /// Traces the rays of the outermost pixels again where a point was assigned. 0, or -1
  /// without a camera.
  int TraceOuterPixels(const TARV::Projection& P, double squareSize);
  /// Takes the board points from a three-channel image of homogeneous points (u w, v w, w),
  /// w > 0 where the board was seen, and their distances from the camera centre `centre`.
  void Assign(const TARV::Image<float>& points, const TARV::Vector3& centre, double squareSize);

  unsigned Width() const { return w_; }
  unsigned Height() const { return h_; }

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

  /// Writes the covered grey value (0 to 255) of every pixel that sees the board plane into
  /// the image, which has the traced size.
  void ShadeCoveredGrey(const BoardShading& board, TARV::Image<float>& grey) const;
  /// Writes the distance of every pixel that sees the board plane into the image, which has the
  /// traced size.
  void WriteDistances(TARV::Image<float>& depth) const;

 private:
  struct Point {
    double u, v, distance;
  };

  std::size_t Index(unsigned x, unsigned y) const { return static_cast<std::size_t>(y) * w_ + x; }
  void Derivative(unsigned x, unsigned y, unsigned dx, unsigned dy, double& du, double& dv) const;

  unsigned w_ = 0, h_ = 0;
  std::vector<Point> points_;
};

}  // namespace KOV
