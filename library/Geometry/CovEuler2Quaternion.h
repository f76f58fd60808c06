#pragma once
// CovEuler2Quaternion: carries the covariance of a pose given as centre and three rotation
// angles, (x, y, z, φx, φy, φz), over to centre and unit quaternion, (x, y, z, qx, qy, qz, qw),
// by the unscented transform. The angles are read as R = Rz(φz) Ry(φy) Rx(φx).
//
// The quaternion of R is unique only up to its sign; the conversion takes the sign of
// RMatrixBase::GetQuaternion, which is w > 0 for rotations below 2π/3, so the sigma points of
// such a pose stay on one side and the covariance stays meaningful.

#include "Base/Geometry/PoseParametrizationCovariance.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "MathAlgo/UnscentedTransform.h"

namespace TARV {

class CovEuler2Quaternion : public UnscentedTransform {
 public:
  ~CovEuler2Quaternion() override = default;

  /// The 7 x 7 covariance over centre and quaternion of the 6 x 6 covariance at the pose.
  /// Throws BaseException ("unable to transform") when the transform fails.
  PoseParametrizationCovariance GetQuaternionCovariance(const Matrix<double>& cov,
                                                        const Vector<double>& pose);

 protected:
  /// (x, y, z, φx, φy, φz) to (x, y, z, qx, qy, qz, qw). 0, or −1 for fewer than six values.
  int Transform_(const Vector<double>& src, Vector<double>& dst) override;
};

}  // namespace TARV
