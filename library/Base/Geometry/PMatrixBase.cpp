/*
 * Builds projection matrices P = K Rᵀ [I | −C] from a calibration, an orientation and a centre,
 * given either directly or packed in a pose parameter vector. ComposeFromParametrization first
 * turns the tail of the vector into a rotation through Parametrization2R_. That step checks the
 * vector size and throws, so Compose writes nothing on bad input. Compose then fills all twelve
 * elements.
 */
#include "Base/Geometry/PMatrixBase.h"

#include <cstdlib>

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/Quaternion.h"

namespace TARV {

PMatrixBase::PMatrixBase(const Matrix<double>& m) {
  if (m.num_rows() != 3 || m.num_cols() != 4) {
    KOV_ERR(" wrong size in constructor! Amat is a " << m.num_rows() << " x " << m.num_cols()
                                                     << " matrix but must be 3x4.\n");
    std::exit(1);
  }
  // Copies the twelve elements in storage order. The shape check above is what keeps the twelve
  // reads from m in range.
  for (int k = 0; k < 12; ++k) begin()[k] = m.begin()[k];
}

void PMatrixBase::Compose(const KMatrix& K, const Matrix3x3<double>& R, const Vector3& C) {
  const Matrix3x3<double> M = K * R.Transpose();
  // Negating M C in the fourth column is what makes P send the centre C to (0, 0, 0).
  const Vector3 t = M * C;
  PMatrixBase& P = *this;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) P[i][j] = M[i][j];
    P[i][3] = -t[i];
  }
}

void PMatrixBase::ComposeFromParametrization(const KMatrix& K, const Vector<double>& p,
                                             PoseParametrizationType type) {
  const RMatrixBase R = Parametrization2R_(p, type);
  Compose(K, R, Vector3(p[0], p[1], p[2]));
}

RMatrixBase PMatrixBase::Parametrization2R_(const Vector<double>& p, PoseParametrizationType type) {
  RMatrixBase R;
  switch (type) {
    case PT_ROTATION_VECTOR:
      if (p.size() != 6) KOV_THROW("invalid src vector size " << p.size());
      R.SetFromRotationVector(Vector3(p[3], p[4], p[5]));
      break;
    case PT_AXIS_ANGLE:
      if (p.size() != 7) KOV_THROW("invalid src vector size " << p.size());
      R.SetFromAxisAngle(p[3], p[4], p[5], p[6]);
      break;
    case PT_EULER_XYZ:
      if (p.size() != 6) KOV_THROW("invalid src vector size " << p.size());
      R.SetFromEulerAnglesXYZ(p[3], p[4], p[5]);
      break;
    case PT_QUATERNION:
      if (p.size() != 7) KOV_THROW("invalid src vector size " << p.size());
      R.SetFromQuaternion(Quaternion(p[3], p[4], p[5], p[6]));
      break;
    default:
      KOV_ERR("unknown enum type " << static_cast<int>(type));
      KOV_THROW("unkown enum type " << static_cast<int>(type));
  }
  return R;
}

}  // namespace TARV
