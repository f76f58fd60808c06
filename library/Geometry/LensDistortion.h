#pragma once
// The inverse of the radial-tangential lens distortion, shared by the cameras that use it.
//
// On normalised image coordinates (x, y), r² = x² + y², the distortion is
//
//   g  = 1 + k1·r² + k2·r⁴ − c        (c = k1·r0² + k2·r0⁴ for a lens without radial shift at
//                                      the radius r0, else 0)
//   xd = g·x + 2·p1·x·y + p2·(r² + 2x²)
//   yd = g·y + 2·p2·x·y + p1·(r² + 2y²)
//
// It has no closed inverse. The inverse is the fixed point of an update started at the distorted
// point (the update below); the update contracts by about |1 − ∂distortion/∂r| per round, so
// near the edges of strongly distorting lenses it takes hundreds of rounds. Newton's method
// reaches the same point in a few; where it finds no root at which the update contracts (a
// lens folding back, a start too far off) the update runs itself, until the change is
// negligible or it gives up after a few hundred rounds. Five rounds of the update are not
// enough: for f = 500 and k1 = −0.25, k2 = 0.08 they leave 0.39 px at the image corner, where
// checkerboard corners are located to a few hundredths of a pixel.

namespace TARV {

/// The coefficients of one lens, and how a round updates the estimate.
struct RadialTangentialDistortion {
  enum Update {
    /// (x, y) := (xd, yd) − (distortion(x, y) − (x, y)): subtract the displacement that the
    /// distortion adds at the estimate.
    SubtractDisplacement,
    /// (x, y) := ((xd, yd) − tangential(x, y)) / g(x, y).
    DivideRadialFactor,
  };
  double k1 = 0.0;
  double k2 = 0.0;
  double p1 = 0.0;
  double p2 = 0.0;
  /// c above.
  double radialOffset = 0.0;
  Update update = SubtractDisplacement;
};

/// The undistorted (x, y) of the distorted normalised point (xd, yd); the outputs may alias the
/// inputs. False when the estimate leaves the box ±1e10 (the outputs hold the last estimate).
bool UndistortRadialTangential(const RadialTangentialDistortion& lens, double xd, double yd,
                               double& x, double& y);

}  // namespace TARV
