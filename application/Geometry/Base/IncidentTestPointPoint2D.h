#pragma once
// IncidentTestPointPoint2D: the statistical test whether two uncertain homogeneous image points
// are the same point.
//
// Two homogeneous points x and y (with 3x3 covariances Σx, Σy) are identical exactly when their
// cross product vanishes, d = x × y = 0. To first order
//
//   Σd = [y]x Σx [y]xᵀ + [x]x Σy [x]xᵀ,
//
// with [v]x the cross-product matrix of v. Σd has rank two at most (d lies in the plane
// orthogonal to x when x ≈ y), so the test keeps two components of d and their 2x2 block Σr
// and returns the Mahalanobis statistic
//
//   T = rᵀ Σr⁻¹ r,
//
// which is χ²-distributed with two degrees of freedom when the points agree. The dropped
// component is the one along the largest coordinate of x: d ⟂ x, so that component carries
// least information, and the two kept ones stay well conditioned for every x, the points near
// the principal point (x ≈ (0, 0, 1), where the third component of d vanishes) included.
//
// Both points should first be brought to unit length (NormalizeSpherical), which makes the
// statistic independent of the arbitrary scale of homogeneous coordinates.

#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector3.h"

namespace KOV {

class IncidentTestPointPoint2D {
 public:
  /// v := v / |v| and Σ := J Σ Jᵀ with J = (I − v vᵀ / |v|²) / |v|, the first-order propagation
  /// of the division. Nothing changes when |v| is 1 within the machine epsilon.
  void NormalizeSpherical(TARV::Vector3& v, TARV::Matrix3x3<double>& cov);

  /// The statistic T of x (covariance covX) against y (covariance covY). Throws BaseException
  /// ("Unable to invert covariance matrix " and the matrix) when the kept 2x2 block is singular.
  double Test(const TARV::Vector3& x, const TARV::Matrix3x3<double>& covX, const TARV::Vector3& y,
              const TARV::Matrix3x3<double>& covY);

 private:
  // Work matrices of the propagation, kept between calls.
  TARV::Matrix3x3<double> crossX_;
  TARV::Matrix3x3<double> crossY_;
  TARV::Matrix3x3<double> covD_;
};

}  // namespace KOV
