#pragma once
// HomgPoint3DCov: the 4x4 covariance of a homogeneous scene point (x, y, z, w). Homogenised, its
// last row and column are zero and its upper-left 3x3 block is the Euclidean covariance.
// Symmetry and homogenisation are tested within DBL_EPSILON.

#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Matrix4x4.h"

namespace TARV {

class HomgPoint3DCov : public Matrix4x4<double> {
 public:
  /// The zero matrix.
  HomgPoint3DCov() = default;
  HomgPoint3DCov(const HomgPoint3DCov& other) = default;
  /// The Euclidean covariance in the upper-left block, zeros elsewhere; a non-symmetric
  /// argument is made symmetric by averaging, silently.
  explicit HomgPoint3DCov(const Matrix3x3<double>& euclidean);
  ~HomgPoint3DCov() override = default;

  HomgPoint3DCov& operator=(const HomgPoint3DCov& other) = default;

  /// The upper-left 3x3 block; throws BaseException unless homogenised.
  Matrix3x3<double> GetEuclideanCov() const;

  bool IsSymmetric() const;
  bool IsHomogenized() const;
};

}  // namespace TARV
