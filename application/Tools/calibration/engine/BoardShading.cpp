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

// (-1)^floor(t) over a pixel, across the line t = round(t) nearest to the pixel centre; (tx, ty)
// is the gradient of t over pixel coordinates.
struct CoveredParity {
  CoveredParity(double t, double tx, double ty) : line(std::round(t)), offset(t - line) {
    parity = std::fmod(line, 2.0) == 0.0 ? 1.0 : -1.0;
    gradient[0] = tx;
    gradient[1] = ty;
    // Most pixels lie wholly on one side of the line (the coverage's ramps end half the sum of
    // the gradient's components away from it): no need for its length there.
    const double reach = 0.5 * (std::fabs(tx) + std::fabs(ty));
    const double length = std::fabs(offset) < reach ? std::hypot(tx, ty) : 0.0;
    crossed = length > 0.0 && std::isfinite(length);
    beyond = crossed ? HalfPlaneCoverage(offset / length, tx / length, ty / length)
                     : (offset < 0.0 ? 0.0 : 1.0);
  }
  /// The average over the pixel.
  double Mean() const { return parity * (2.0 * beyond - 1.0); }

  double line, offset, parity;
  double gradient[2];
  /// Whether the line crosses the pixel, and the part of the pixel beyond it (t > line).
  bool crossed;
  double beyond;
};

// The part of the pixel square (offsets -0.5 to 0.5 about its centre) beyond both lines: the
// square clipped by the two half-planes, its area by the shoelace formula.
double BeyondBoth(const CoveredParity& a, const CoveredParity& b) {
  struct Point {
    double x, y;
  };
  Point polygon[8] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}, clipped[8];
  int count = 4;
  for (const CoveredParity* p : {&a, &b}) {
    const auto side = [p](const Point& q) {
      return p->offset + p->gradient[0] * q.x + p->gradient[1] * q.y;
    };
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const Point& from = polygon[i];
      const Point& to = polygon[(i + 1) % count];
      const double f = side(from), g = side(to);
      if (f > 0.0) clipped[kept++] = from;
      if ((f > 0.0) != (g > 0.0)) {
        const double s = f / (f - g);
        clipped[kept++] = {from.x + s * (to.x - from.x), from.y + s * (to.y - from.y)};
      }
    }
    count = kept;
    std::copy(clipped, clipped + count, polygon);
  }
  double area = 0.0;
  for (int i = 0; i < count; ++i) {
    const Point& p = polygon[i];
    const Point& q = polygon[(i + 1) % count];
    area += p.x * q.y - q.x * p.y;
  }
  return 0.5 * std::fabs(area);
}
}  // namespace

double BoardShading::CoveredGrey(double u, double v, const double uGradient[2],
                                 const double vGradient[2]) const {
  const double sign = colourOffset_ == 0 ? 1.0 : -1.0;
  const CoveredParity pu(u, uGradient[0], uGradient[1]), pv(v, vGradient[0], vGradient[1]);
  // Away from a corner the mean of the product is the product of the means. A pixel that both
  // lines cross is split into four parts whose areas the footprint's shape sets: with A, B the
  // parts beyond each line and C the part beyond both, the product's mean is
  // 1 - 2 A - 2 B + 4 C, where the product of the means has A B in place of C.
  double product = pu.Mean() * pv.Mean();
  if (pu.crossed && pv.crossed)
    product += 4.0 * pu.parity * pv.parity * (BeyondBoth(pu, pv) - pu.beyond * pv.beyond);
  return 0.5 * (1.0 - sign * product) * 255.0;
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
