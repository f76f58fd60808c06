#include "Geometry/LensDistortion.h"

#include <cmath>

namespace TARV {

namespace {

// Enough for the slowest contraction of the undistortion (about 0.9 per round) to reach the
// negligible change from a start a few tenths off.
constexpr int kMaxUndistortRounds = 300;

}  // namespace

bool UndistortRadialTangential(const RadialTangentialDistortion& lens, double xd, double yd,
                               double& x, double& y) {
  // Local copies: the outputs may alias the inputs, and writing them every round would keep the
  // iteration in memory.
  const double k1 = lens.k1, k2 = lens.k2, p1 = lens.p1, p2 = lens.p2, c = lens.radialOffset;
  const bool divide = lens.update == RadialTangentialDistortion::DivideRadialFactor;
  // Stop at a change of 1e-14 (1e-11 px at f = 1000), a hundred times the rounding of a round:
  // the estimate is then the fixed point to well below 1e-9 px even where the update contracts
  // slowly, so unprojecting and projecting again returns the pixel.
  const double negligible2 = 1e-28 * (1.0 + xd * xd + yd * yd);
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

}  // namespace TARV
