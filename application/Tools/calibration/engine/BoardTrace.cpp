/*
 * Finds, for every pixel of a w x h image, the point where its viewing ray meets the board plane z
 * = 0 (in squares) and how far that point lies from the camera centre, either by tracing rays
 * through the camera or by taking the points from a homogeneous point image (Assign). Trace or
 * Assign must run first: they set w_, h_ and points_, and TraceOuterPixels, the shading, the
 * distance output and Derivative all read them. The footprint of each pixel comes from the board
 * points of its neighbours, which Derivative differences.
 */
#include "Tools/calibration/engine/BoardTrace.h"

#include <cmath>

#include "Base/Math/Vector3.h"
#include "Geometry/RMatrix.h"

using namespace TARV;

namespace KOV {

namespace {
/// The board point (squares) and distance seen along the ray d of a pixel; NaN for a ray
/// parallel to the board or meeting it behind the camera.
template <class Point>
Point TraceRay(const Vector3& d, const RMatrix& R, const Vector3& q, double squareSize) {
  // R * d turns the camera-frame ray into the board frame, and q is the camera centre there; t
  // solves q[2] + t e[2] = 0, so q[2] = -1000, e[2] = 2 gives t = 500.
  const Vector3 e = R * d;
  const double t = -q[2] / e[2];
  // The negated test also rejects a NaN t (0/0 for a ray lying in the plane); e[2] = 0 with q[2]
  // != 0 gives an infinite t.
  if (!(t > 0.0) || !std::isfinite(t)) return {NAN, NAN, NAN};
  // The distance is t times the ray's length; this equals |t e| because R preserves lengths.
  return {(q[0] + t * e[0]) / squareSize, (q[1] + t * e[1]) / squareSize, t * d.NormL2()};
}

Vector3 PixelRay(const ProjectionParametersBase& camera, unsigned x, unsigned y) {
  return camera.UnProjectToPointLocal(HomgPoint2D(x, y, 1.0), 1.0, false);
}
}  // namespace

BoardTrace::PixelRays BoardTrace::Rays(const ProjectionParametersBase& camera, unsigned w,
                                       unsigned h) {
  // The cast comes before the multiplication so that w * h cannot wrap in unsigned arithmetic.
  PixelRays rays(static_cast<std::size_t>(w) * h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      rays[static_cast<std::size_t>(y) * w + x] = PixelRay(camera, x, y);
  return rays;
}

int BoardTrace::Trace(const Projection& P, double squareSize, unsigned w, unsigned h) {
  const ProjectionParametersBase* camera = P.GetParameters(0);
  if (camera == nullptr) return -1;
  w_ = w;
  h_ = h;
  points_.resize(static_cast<std::size_t>(w) * h);
  const RMatrix R = P.GetR(0);
  const Vector3 q = P.GetC(0);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      points_[Index(x, y)] = TraceRay<Point>(PixelRay(*camera, x, y), R, q, squareSize);
  return 0;
}

int BoardTrace::Trace(const Projection& P, double squareSize, unsigned w, unsigned h,
                      const PixelRays& rays) {
  // Rays computed for another size are refused before any state changes.
  if (P.GetParameters(0) == nullptr || rays.size() != static_cast<std::size_t>(w) * h) return -1;
  w_ = w;
  h_ = h;
  points_.resize(rays.size());
  const RMatrix R = P.GetR(0);
  const Vector3 q = P.GetC(0);
  for (std::size_t i = 0; i < rays.size(); ++i)
    points_[i] = TraceRay<Point>(rays[i], R, q, squareSize);
  return 0;
}

int BoardTrace::TraceOuterPixels(const Projection& P, double squareSize) {
  const ProjectionParametersBase* camera = P.GetParameters(0);
  if (camera == nullptr) return -1;
  const RMatrix R = P.GetR(0);
  const Vector3 q = P.GetC(0);
  const auto retrace = [&](unsigned x, unsigned y) {
    Point& p = points_[Index(x, y)];
    // Only pixels that already hold a finite point are traced again; pixels that saw no board keep
    // NaN.
    if (std::isfinite(p.u)) p = TraceRay<Point>(PixelRay(*camera, x, y), R, q, squareSize);
  };
  for (unsigned x = 0; x < w_; ++x) {
    retrace(x, 0);
    if (h_ > 1) retrace(x, h_ - 1);
  }
  // The rows start at 1 and stop before h_ - 1, so the corner pixels handled above are not traced
  // a second time.
  for (unsigned y = 1; y + 1 < h_; ++y) {
    retrace(0, y);
    if (w_ > 1) retrace(w_ - 1, y);
  }
  return 0;
}

void BoardTrace::Assign(const Image<float>& points, const Vector3& centre, double squareSize) {
  w_ = points.GetWidth();
  h_ = points.GetHeight();
  // Every pixel starts as NaN, so unseen pixels and an image with the wrong channel count leave no
  // board point.
  points_.assign(static_cast<std::size_t>(w_) * h_, {NAN, NAN, NAN});
  if (points.GetChannelCount() != 3) return;
  const float* p = points.GetImageData();
  for (std::size_t i = 0; i < points_.size(); ++i, p += 3)
    if (p[2] > 0.0f) {
      // Dehomogenised: (6, 4, 2) gives u = 3, v = 2; the distance is then measured from the board
      // point in millimetres to centre.
      const double u = static_cast<double>(p[0]) / p[2], v = static_cast<double>(p[1]) / p[2];
      const Vector3 d(u * squareSize - centre[0], v * squareSize - centre[1], -centre[2]);
      points_[i] = {u, v, d.NormL2()};
    }
}

void BoardTrace::ShadeCoveredGrey(const BoardShading& board, Image<float>& grey) const {
  float* const* out = grey.GetImageDataArray();
  ForBoardPlane([&](unsigned x, unsigned y, double u, double v, const double* uGradient,
                    const double* vGradient) {
    // Pixels without a board point keep whatever grey already held.
    out[y][x] = static_cast<float>(board.CoveredGrey(u, v, uGradient, vGradient));
  });
}

void BoardTrace::WriteDistances(Image<float>& depth) const {
  float* const* out = depth.GetImageDataArray();
  for (unsigned y = 0; y < h_; ++y)
    for (unsigned x = 0; x < w_; ++x) {
      const Point& p = points_[Index(x, y)];
      if (std::isfinite(p.distance)) out[y][x] = static_cast<float>(p.distance);
    }
}

void BoardTrace::Derivative(unsigned x, unsigned y, unsigned dx, unsigned dy, double& du,
                            double& dv) const {
  const Point& here = points_[Index(x, y)];
  const bool hasNext = x + dx < w_ && y + dy < h_;
  // The x >= dx test keeps x - dx from wrapping in unsigned arithmetic.
  const bool hasPrevious = x >= dx && y >= dy;
  const Point* next = hasNext ? &points_[Index(x + dx, y + dy)] : nullptr;
  const Point* previous = hasPrevious ? &points_[Index(x - dx, y - dy)] : nullptr;
  if (next != nullptr && !std::isfinite(next->u)) next = nullptr;
  if (previous != nullptr && !std::isfinite(previous->u)) previous = nullptr;
  // Central difference when both neighbours are finite: previous u 1.9 and next u 2.1 give du =
  // 0.1; one-sided at the border; NaN when neither neighbour has a point.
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

}  // namespace KOV
