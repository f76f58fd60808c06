#pragma once
// CovMatrix3x3: a 3 x 3 covariance matrix. It is handed on wherever a Matrix3x3 is expected (for
// example to build a quadric from a centre and a covariance) and adds no operation of its own.

#include "Base/Math/Matrix3x3.h"

namespace TARV {

class CovMatrix3x3 : public Matrix3x3<double> {
 public:
  /// Copies the nine elements.
  explicit CovMatrix3x3(const Matrix3x3<double>& m) : Matrix3x3<double>(m) {}
  ~CovMatrix3x3() override = default;
};

}  // namespace TARV
