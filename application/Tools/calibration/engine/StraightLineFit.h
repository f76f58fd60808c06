#pragma once
// The least-squares straight line y = offset + gain x through pairs of values, kept as sums so
// that the pairs of several images, gathered side by side, add up in a fixed order. The
// rendering stage fits measured grey values (y) over rendered ones (x): an image's offset and
// gain, and what is left of the difference once they are applied.

#include <algorithm>

namespace KOV {

struct StraightLineFit {
  double n = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;

  void Add(double xi, double yi) {
    n += 1;
    x += xi;
    y += yi;
    xx += xi * xi;
    xy += xi * yi;
    yy += yi * yi;
  }
  void Add(const StraightLineFit& other) {
    n += other.n;
    x += other.x;
    y += other.y;
    xx += other.xx;
    xy += other.xy;
    yy += other.yy;
  }
  /// Spread of x about its mean (n times its variance); 0 or less: no slope can be fitted.
  double SpreadX() const { return xx - x * x / n; }
  double Gain() const { return (xy - x * y / n) / SpreadX(); }
  double Offset() const { return (y - Gain() * x) / n; }
  /// The sum of squared differences the line leaves; with no spread of x, that about the mean.
  double Residual() const {
    const double vxy = xy - x * y / n, vyy = yy - y * y / n;
    return SpreadX() > 0.0 ? std::max(0.0, vyy - vxy * vxy / SpreadX()) : vyy;
  }
};

}  // namespace KOV
