/*
 * Computes the normalising similarity of a point set from the mean of its raw x and y and the mean
 * distance to that mean, then appends every point mapped by it and homogenised.
 */
#include "Base/Geometry/HMatrixBase.h"

#include <cmath>

namespace TARV {

int HMatrixBase::GetNormalization(const std::vector<HomgPoint2D>& points,
                                  std::vector<HomgPoint2D>& normalised, Matrix3x3<double>& T) {
  // T is reset before any early return, so both failure codes leave it the identity.
  T = Matrix3x3<double>(MatrixIdentity);
  if (points.size() < 2) return -1;
  normalised.reserve(normalised.size() + points.size());

  const double n = static_cast<double>(points.size());
  double mx = 0.0, my = 0.0;
  for (const HomgPoint2D& p : points) {
    mx += p[0];
    my += p[1];
  }
  mx /= n;
  my /= n;
  double d = 0.0;
  for (const HomgPoint2D& p : points)
    d += std::sqrt((p[0] - mx) * (p[0] - mx) + (p[1] - my) * (p[1] - my));
  d /= n;

  int result = -2;
  if (d > 0.0) {
    // For the square (0, 0), (2, 0), (2, 2), (0, 2) the centroid is (1, 1) and d = √2, so s = 1
    // and the corners land on (±1, ±1).
    const double s = 1.4142135623730951 / d;
    T[0][0] = s;
    T[0][2] = -s * mx;
    T[1][1] = s;
    T[1][2] = -s * my;
    result = 0;
  }
  for (const HomgPoint2D& p : points) {
    HomgPoint2D q(T * p);
    q.Homogenize();
    normalised.push_back(q);
  }
  return result;
}

}  // namespace TARV
