#pragma once
// PoseParametrizationCovariance: the 7x7 covariance over the seven pose parameters, in the order
// centre x, y, z, then quaternion x, y, z, w. It is a general Matrix that says by its type what
// it holds.

#include "Base/Math/Matrix.h"

namespace TARV {

class PoseParametrizationCovariance : public Matrix<double> {
 public:
  /// 7x7 zeros.
  PoseParametrizationCovariance() : Matrix<double>(7, 7) {}
  PoseParametrizationCovariance(const PoseParametrizationCovariance& other) = default;
  explicit PoseParametrizationCovariance(const Matrix<double>& m) : Matrix<double>(m) {}
  ~PoseParametrizationCovariance() override = default;

  PoseParametrizationCovariance& operator=(const PoseParametrizationCovariance& other) = default;
  using Matrix<double>::operator=;
};

}  // namespace TARV
