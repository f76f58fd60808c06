#pragma once
// PoseParametrization: a camera pose as seven numbers, the centre (x, y, z) followed by the unit
// orientation quaternion (x, y, z, w), together with their 7x7 covariance in the same order.
//
// A covariance belongs to the parameters it was estimated for: setting the position or the
// orientation therefore zeroes it. Callers that copy a pose set the parameters first and the
// covariance last.

#include "Base/Geometry/PoseParametrizationCovariance.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vector3.h"

namespace TARV {

class PoseParametrization {
 public:
  /// Position (0, 0, 0), orientation (0, 0, 0, 1), zero covariance.
  PoseParametrization();

  Vector3 GetPosition() const { return Vector3(params_[0], params_[1], params_[2]); }
  Quaternion GetOrientation() const {
    return Quaternion(params_[3], params_[4], params_[5], params_[6]);
  }
  const PoseParametrizationCovariance& GetCovariance() const { return covariance_; }

  /// Writes the centre and zeroes the covariance.
  void SetPosition(const Vector3& position);
  /// Writes the orientation and zeroes the covariance.
  void SetOrientation(const Quaternion& orientation);
  /// Copies a 7x7 covariance; any other size throws BaseException and keeps the current one.
  void SetCovariance(const Matrix<double>& covariance);

 private:
  Vector<double> params_;
  PoseParametrizationCovariance covariance_;
};

}  // namespace TARV
