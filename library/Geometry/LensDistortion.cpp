#include "Geometry/LensDistortion.h"

#include <cmath>

namespace TARV {

namespace {

// Enough for the slowest contraction of the undistortion (about 0.9 per round) to reach the
// negligible change from a start a few tenths off.
constexpr int kMaxUndistortRounds = 300;
// Newton's method doubles the correct digits per round once near: a start a few tenths off
// needs about six.
constexpr int kMaxNewtonRounds = 30;

// Stop at a change of 1e-14 (1e-11 px at f = 1000), a hundred times the rounding of a round.
double NegligibleChange2(double xd, double yd) {
  return 1e-28 * (1.0 + xd * xd + yd * yd);
}

// The fixed-point iteration of the update: the estimate is then the fixed point to well below
// 1e-9 px even where the update contracts slowly, so unprojecting and projecting again returns
// the pixel.
bool FixedPoint(const RadialTangentialDistortion& lens, double xd, double yd, double& x,
                double& y) {
  // Local copies: the outputs may alias the inputs, and writing them every round would keep the
  // iteration in memory.
  const double k1 = lens.k1, k2 = lens.k2, p1 = lens.p1, p2 = lens.p2, c = lens.radialOffset;
  const bool divide = lens.update == RadialTangentialDistortion::DivideRadialFactor;
  const double negligible2 = NegligibleChange2(xd, yd);
  double xu = xd, yu = yd;
  bool ok = true;
  for (int round = 0; round < kMaxUndistortRounds && ok; ++round) {
    const double r2 = xu * xu + yu * yu;
    const double g = (k2 * r2 + k1) * r2 + 1.0 - c;
    double xn, yn;
    if (divide) {
      xn = (xd - 2.0 * p1 * xu * yu - p2 * (r2 + 2.0 * xu * xu)) / g;
      yn = (yd - 2.0 * p2 * xu * yu - p1 * (r2 + 2.0 * yu * yu)) / g;
    } else {
      xn = xd - (g * xu + 2.0 * p1 * xu * yu + p2 * (r2 + 2.0 * xu * xu) - xu);
      yn = yd - (g * yu + 2.0 * p2 * xu * yu + p1 * (r2 + 2.0 * yu * yu) - yu);
    }
    const double change2 = (xn - xu) * (xn - xu) + (yn - yu) * (yn - yu);
    xu = xn;
    yu = yn;
    ok = !(std::fabs(xu) > 1e10 || std::fabs(yu) > 1e10);
    if (change2 <= negligible2) break;
  }
  x = xu;
  y = yu;
  return ok;
}

// Newton's method on distortion(x, y) = (xd, yd) from the same start. It reaches the fixed
// point of the update in a few rounds instead of tens, but it also finds roots the update never
// reaches (where the update does not contract, e.g. beyond the fold of a strong lens); only a
// root at which the update contracts is the update's. False without such a root.
bool Newton(const RadialTangentialDistortion& lens, double xd, double yd, double& x, double& y) {
  const double k1 = lens.k1, k2 = lens.k2, p1 = lens.p1, p2 = lens.p2, c = lens.radialOffset;
  const double negligible2 = NegligibleChange2(xd, yd);
  double xu = xd, yu = yd;
  for (int round = 0; round < kMaxNewtonRounds; ++round) {
    const double r2 = xu * xu + yu * yu;
    const double g = (k2 * r2 + k1) * r2 + 1.0 - c;
    const double gr = 2.0 * k1 + 4.0 * k2 * r2;  // dg/dx = gr x, dg/dy = gr y
    const double fx = g * xu + 2.0 * p1 * xu * yu + p2 * (r2 + 2.0 * xu * xu) - xd;
    const double fy = g * yu + 2.0 * p2 * xu * yu + p1 * (r2 + 2.0 * yu * yu) - yd;
    const double a = g + gr * xu * xu + 2.0 * p1 * yu + 6.0 * p2 * xu;
    const double b = gr * xu * yu + 2.0 * p1 * xu + 2.0 * p2 * yu;
    const double d = g + gr * yu * yu + 2.0 * p2 * xu + 6.0 * p1 * yu;
    const double det = a * d - b * b;
    if (!(std::fabs(det) > 0.0)) return false;
    const double dx = (d * fx - b * fy) / det, dy = (a * fy - b * fx) / det;
    xu -= dx;
    yu -= dy;
    if (!std::isfinite(xu) || !std::isfinite(yu) || std::fabs(xu) > 1e10 || std::fabs(yu) > 1e10)
      return false;
    if (dx * dx + dy * dy > negligible2) continue;
    // The update's Jacobian there: I - J for subtracting the displacement, I - J / g for
    // dividing by the radial factor (J the distortion's, symmetric); it contracts when both
    // eigenvalues lie inside the unit circle.
    const double r2u = xu * xu + yu * yu;
    const double gu = (k2 * r2u + k1) * r2u + 1.0 - c;
    const double gru = 2.0 * k1 + 4.0 * k2 * r2u;
    const double s = lens.update == RadialTangentialDistortion::DivideRadialFactor ? 1.0 / gu : 1.0;
    const double m11 = 1.0 - s * (gu + gru * xu * xu + 2.0 * p1 * yu + 6.0 * p2 * xu);
    const double m12 = -s * (gru * xu * yu + 2.0 * p1 * xu + 2.0 * p2 * yu);
    const double m22 = 1.0 - s * (gu + gru * yu * yu + 2.0 * p2 * xu + 6.0 * p1 * yu);
    const double half = 0.5 * (m11 + m22);
    const double root = std::sqrt(0.25 * (m11 - m22) * (m11 - m22) + m12 * m12);
    if (!(std::fabs(half) + root < 1.0)) return false;
    x = xu;
    y = yu;
    return true;
  }
  return false;
}

}  // namespace

bool UndistortRadialTangential(const RadialTangentialDistortion& lens, double xd, double yd,
                               double& x, double& y) {
  return Newton(lens, xd, yd, x, y) || FixedPoint(lens, xd, yd, x, y);
}

}  // namespace TARV
