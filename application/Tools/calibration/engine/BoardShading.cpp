#include "Tools/calibration/engine/BoardShading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace KOV {

bool BoardShading::InsideValidArea(double u, double v) const {
  // Written so that NaN fails every comparison.
  return u >= -0.5 && u <= cornersX_ - 0.5 && v >= -0.5 && v <= cornersY_ - 0.5;
}

int BoardShading::SquareColour(double u, double v) const {
  const long K = static_cast<long>(std::floor(u)), H = static_cast<long>(std::floor(v));
  return static_cast<int>(std::labs((K + H + colourOffset_) % 2));
}

namespace {
// Fraction of a pixel (the unit square about its centre) on the side n.p < d of the line at
// signed distance d from its centre, for a unit normal n = (nx, ny): the distribution of n.p
// over the square is a trapezoid whose ramps are min(|nx|, |ny|) wide.
double HalfPlaneCoverage(double d, double nx, double ny) {
  const double a = std::max(std::fabs(nx), std::fabs(ny));
  const double b = std::min(std::fabs(nx), std::fabs(ny));
  const double outer = 0.5 * (a + b), inner = 0.5 * (a - b);
  if (d <= -outer) return 0.0;
  if (d >= outer) return 1.0;
  if (b < 1e-9 || std::fabs(d) <= inner) return 0.5 + d / a;
  const double rest = outer - std::fabs(d);
  const double tail = rest * rest / (2.0 * a * b);
  return d < 0.0 ? tail : 1.0 - tail;
}

// (-1)^floor(t) averaged over a pixel, across the line t = round(t) nearest to the pixel centre;
// (tx, ty) is the gradient of t over pixel coordinates.
double CoveredParity(double t, double tx, double ty) {
  const double line = std::round(t);
  const double parity = std::fmod(line, 2.0) == 0.0 ? 1.0 : -1.0;
  // Most pixels lie wholly on one side of the line (the coverage's ramps end half the sum of
  // the gradient's components away from it): no need for its length there.
  const double reach = 0.5 * (std::fabs(tx) + std::fabs(ty));
  if (std::fabs(t - line) >= reach) return t < line ? -parity : parity;
  const double length = std::hypot(tx, ty);
  if (!(length > 0.0) || !std::isfinite(length)) return t < line ? -parity : parity;
  return parity * (2.0 * HalfPlaneCoverage((t - line) / length, tx / length, ty / length) - 1.0);
}
}  // namespace

double BoardShading::CoveredGrey(double u, double v, const double uGradient[2],
                                 const double vGradient[2]) const {
  const double sign = colourOffset_ == 0 ? 1.0 : -1.0;
  return 0.5 *
         (1.0 - sign * CoveredParity(u, uGradient[0], uGradient[1]) *
                    CoveredParity(v, vGradient[0], vGradient[1])) *
         255.0;
}

float BoardShading::IntensityGrey(double u, double v) const {
  if (SquareColour(u, v) == 1) return 255.0f;
  if (!(u >= 0.0 && u < cornersX_ - 1 && v >= 0.0 && v < cornersY_ - 1)) return 0.0f;
  // Levels by column for even and odd rows; columns beyond the table stay black.
  static const float even[] = {0.0f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 0.0f};
  static const float odd[] = {0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.4f,
                              0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 1.0f};
  const long K = static_cast<long>(std::floor(u)), H = static_cast<long>(std::floor(v));
  if (H % 2 == 0) return K < 11 ? even[K] * 255.0f : 0.0f;
  return K < 12 ? odd[K] * 255.0f : 0.0f;
}

}  // namespace KOV
