/*
 * Keeps a pose as seven parameters with a 7x7 covariance. The position and orientation setters
 * each overwrite their slice of the parameters and clear the covariance, while SetCovariance
 * checks the size before it replaces the covariance.
 */
#include "Base/Geometry/PoseParametrization.h"

#include "Base/Common/Diagnostics.h"

namespace TARV {

PoseParametrization::PoseParametrization() : params_(7) {
  // Index 6 is the quaternion w, so the default orientation is the identity (0, 0, 0, 1).
  params_[6] = 1.0;
}

void PoseParametrization::SetPosition(const Vector3& position) {
  for (int i = 0; i < 3; ++i) params_[i] = position[i];
  covariance_.Fill(0.0);
}

void PoseParametrization::SetOrientation(const Quaternion& orientation) {
  for (int i = 0; i < 4; ++i) params_[3 + i] = orientation[i];
  covariance_.Fill(0.0);
}

void PoseParametrization::SetCovariance(const Matrix<double>& covariance) {
  if (covariance.num_rows() != 7 || covariance.num_cols() != 7)
    KOV_THROW("dimension of argument covariance matrix does not match!\n");
  covariance_ = covariance;
}

}  // namespace TARV
