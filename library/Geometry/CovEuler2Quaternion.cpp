/*
 * Maps one pose from centre and ZYX angles to centre and quaternion, and the unscented transform
 * of the base class pushes the covariance through that mapping. The first three values pass
 * through unchanged and the last three become four.
 */
#include "Geometry/CovEuler2Quaternion.h"

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Geometry/RMatrixBase.h"

namespace TARV {

int CovEuler2Quaternion::Transform_(const Vector<double>& src, Vector<double>& dst) {
  if (src.size() < 6) return -1;
  RMatrixBase R;
  R.SetFromEulerAnglesZYX(src[3], src[4], src[5]);
  Quaternion q;
  R.GetQuaternion(q);
  dst.newsize(7);
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
  for (int i = 0; i < 4; ++i) dst[3 + i] = q[i];
  return 0;
}

PoseParametrizationCovariance CovEuler2Quaternion::GetQuaternionCovariance(
    const Matrix<double>& cov, const Vector<double>& pose) {
  Vector<double> meanOut;
  Matrix<double> covOut;
  // Only the 7 x 7 covariance is kept; the transformed mean goes unused.
  if (Transform(pose, cov, meanOut, covOut) != 0) KOV_THROW("unable to transform");
  return PoseParametrizationCovariance(covOut);
}

}  // namespace TARV
