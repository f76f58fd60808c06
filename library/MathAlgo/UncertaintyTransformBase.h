#pragma once
// UncertaintyTransformBase: the interface of everything that carries a Gaussian uncertainty (a
// mean and its covariance) through a function y = f(x).

#include "Base/Common/Debug.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

namespace TARV {

class UncertaintyTransformBase : public Debug {
 public:
  virtual ~UncertaintyTransformBase() = default;

  /// Maps (mean, cov) of x to (meanOut, covOut) of y. Returns 0 on success.
  virtual int Transform(const Vector<double>& mean, const Matrix<double>& cov,
                        Vector<double>& meanOut, Matrix<double>& covOut) = 0;
};

}  // namespace TARV
