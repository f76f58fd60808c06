#pragma once
// HomgPoint2DCov: the 3x3 covariance of a homogeneous image point (x, y, w).
//
// Once the point is homogenised (w = 1) the covariance has a zero last row and column and its
// upper-left 2x2 block is the Euclidean covariance of (x, y). Homogenize carries a covariance
// of (x, y, w) over to (x/w, y/w, 1) to first order: with the Jacobian of the division
//
//   J = [1/w  0  -x/w²;  0  1/w  -y/w²;  0  0  0]
//
// the new covariance is J C Jᵀ.
//
// Symmetry is checked with a relative tolerance of 1e-10 (Equal of NumericHelpers.h), so that
// rounding in a product such as J C Jᵀ passes; homogenisation tests the last row and column
// against 0 within DBL_EPSILON.

#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix2x2.h"
#include "Base/Math/Matrix3x3.h"

namespace TARV {

class HomgPoint2DCov : public Matrix3x3<double> {
 public:
  /// Leaves the elements unset.
  HomgPoint2DCov() = default;
  HomgPoint2DCov(const HomgPoint2DCov& other) = default;
  /// Copies m; a matrix that is not symmetric is reported and made symmetric by averaging each
  /// off-diagonal pair.
  explicit HomgPoint2DCov(const Matrix3x3<double>& m);
  /// [[c00, c01, 0], [c10, c11, 0], [0, 0, 0]] from the upper-left 2x2 block of a Euclidean
  /// covariance. Throws BaseException when the block is not symmetric or the matrix is smaller
  /// than 2x2.
  explicit HomgPoint2DCov(const Matrix<double>& euclidean);
  ~HomgPoint2DCov() override = default;

  HomgPoint2DCov& operator=(const HomgPoint2DCov& other) = default;

  /// Propagates this covariance of p to the homogenised point and homogenises p. A point at
  /// infinity (|w| < 1e-12) is reported on one line and neither changes.
  void Homogenize(HomgPoint2D& p);

  /// The Euclidean 2x2 covariance; throws BaseException unless homogenised.
  Matrix2x2<double> GetEuclideanCov() const;

  bool IsSymmetric() const;
  bool IsHomogenized() const;

 private:
  void MakeSymmetric_();
};

}  // namespace TARV
