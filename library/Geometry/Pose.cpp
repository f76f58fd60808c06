/*
 * Keeps a pose's covariance tied to the parameters it describes: each setter rebuilds the
 * transform through Set, keeping or resetting the scale, then zeroes the covariance, while
 * SetCovariance checks the size and finiteness of what it stores.
 */
#include "Geometry/Pose.h"

#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"

namespace TARV {

Pose::~Pose() = default;

void Pose::SetQ(const Quaternion& q) {
  Set(q, GetC(), GetScale());
  covariance_.Fill(0.0);
}

void Pose::SetC(const Vector3& c) {
  Set(GetQ(), c, GetScale());
  covariance_.Fill(0.0);
}

void Pose::SetQC(const Quaternion& q, const Vector3& c) {
  // Unlike SetQ and SetC, this resets the scale to 1.
  Set(q, c, 1.0);
  covariance_.Fill(0.0);
}

int Pose::SetCovariance(const Matrix<double>& cov) {
  if (cov.num_rows() != 7 || cov.num_cols() != 7) {
    KOV_ERR("Pose Covariance has to be 7x7");
    covariance_.Fill(0.0);
    return -1;
  }
  covariance_ = cov;
  bool valid = true;
  for (int col = 0; col < 7; ++col) {
    for (int row = 0; row < 7; ++row) {
      const double e = covariance_[row][col];
      // Comparing with ±DBL_MAX catches both infinities; NaN needs isnan.
      if (std::isnan(e) || e > DBL_MAX || e < -DBL_MAX) {
        KOV_ERR("tried to set invalid cov: " << covariance_);
        valid = false;
      }
    }
  }
  // The replacement still counts as success and returns 0.
  if (!valid) covariance_ = 1e-10 * Matrix<double>(7, 7, MatrixIdentity);
  return 0;
}

PoseParametrization Pose::GetPoseParametrization() const {
  PoseParametrization p;
  p.SetOrientation(GetQ());
  p.SetPosition(GetC());
  p.SetCovariance(covariance_);
  return p;
}

int Pose::SetPoseParametrization(const PoseParametrization& p) {
  SetQC(p.GetOrientation(), p.GetPosition());
  SetCovariance(p.GetCovariance());
  return 0;
}

}  // namespace TARV
