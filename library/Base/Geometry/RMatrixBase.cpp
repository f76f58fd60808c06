/*
 * Converts a 3x3 rotation matrix, held in its Matrix3x3<double> base, to and from quaternions,
 * Euler angles, axis and angle, and rotation vectors. Each setter overwrites all nine elements,
 * and each getter reads them without checking orthonormality. The rotation-vector setter goes
 * through SetFromAxisAngle, and the axis-angle getter goes through GetQuaternion.
 */
#include "Base/Geometry/RMatrixBase.h"

#include <cmath>

#include "Base/Common/Diagnostics.h"

namespace TARV {

RMatrixBase::RMatrixBase(MatrixInitType type) : Matrix3x3<double>(type) {
  // The base is built before this check runs, so MatrixZero is rejected only after the elements
  // are zeroed; the throw means no object comes into existence.
  if (type == MatrixZero) KOV_THROW("cannot initialize a zero roation matrix");
}

RMatrixBase::RMatrixBase(const Matrix<double>& m) {
  if (m.num_rows() != 3 || m.num_cols() != 3) {
    KOV_ERR("wrong matrix size " << m.num_rows() << "x" << m.num_cols());
    KOV_THROW("wrong matrix size " << m.num_rows() << "x" << m.num_cols());
  }
  // Copies the nine values in storage order; the size check above is what keeps begin()[k] inside
  // m.
  for (int k = 0; k < 9; ++k) begin()[k] = m.begin()[k];
}

int RMatrixBase::SetFromQuaternion(const Quaternion& quat) {
  const double n =
      std::sqrt(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3]);
  // Dividing by the norm makes any nonzero scaling of q give the same matrix: (0, 0, 3, 3) has n =
  // √18, so z = w = 1/√2 and R = Rz(π/2).
  const double x = quat[0] / n, y = quat[1] / n, z = quat[2] / n, w = quat[3] / n;
  RMatrixBase& R = *this;
  R[0][0] = 1.0 - 2.0 * (y * y + z * z);
  R[0][1] = 2.0 * (x * y - w * z);
  R[0][2] = 2.0 * (x * z + w * y);
  R[1][0] = 2.0 * (x * y + w * z);
  R[1][1] = 1.0 - 2.0 * (x * x + z * z);
  R[1][2] = 2.0 * (y * z - w * x);
  R[2][0] = 2.0 * (x * z - w * y);
  R[2][1] = 2.0 * (y * z + w * x);
  R[2][2] = 1.0 - 2.0 * (x * x + y * y);
  return 0;
}

int RMatrixBase::GetQuaternion(Quaternion& q) const {
  const RMatrixBase& R = *this;
  const double t = R[0][0] + R[1][1] + R[2][2];
  // A positive trace means w² = (t + 1) / 4 > 1/4, so 2r is above 2 and the divisions stay away
  // from zero; the identity has t = 3, r = 2, w = 1.
  if (t > 0.0) {
    const double r = std::sqrt(t + 1.0);
    q[3] = r / 2.0;
    q[0] = (R[2][1] - R[1][2]) / (2.0 * r);
    q[1] = (R[0][2] - R[2][0]) / (2.0 * r);
    q[2] = (R[1][0] - R[0][1]) / (2.0 * r);
  } else {
    // i picks the largest diagonal element, and j, k follow cyclically; for Rx(π), diagonal (1,
    // -1, -1), i = 0, j = 1, k = 2, r = √4 = 2 and q = (1, 0, 0, 0).
    int i = R[0][0] < R[1][1] ? 1 : 0;
    if (R[2][2] > R[i][i]) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const double r = std::sqrt(R[i][i] - (R[k][k] + R[j][j]) + 1.0);
    q[i] = r / 2.0;
    q[3] = (R[k][j] - R[j][k]) / (2.0 * r);
    q[j] = (R[i][j] + R[j][i]) / (2.0 * r);
    q[k] = (R[i][k] + R[k][i]) / (2.0 * r);
  }
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& e : q) e /= n;
  return 0;
}

int RMatrixBase::GetRotationAxisAngle(Vector3& axis, double& angle) const {
  Quaternion q;
  GetQuaternion(q);
  return q.GetAxisAngle(axis, angle);
}

namespace {

Matrix3x3<double> RotationX(double a) {
  const double c = std::cos(a), s = std::sin(a);
  Matrix3x3<double> R(MatrixIdentity);
  R[1][1] = c, R[1][2] = -s;
  R[2][1] = s, R[2][2] = c;
  return R;
}

Matrix3x3<double> RotationY(double b) {
  const double c = std::cos(b), s = std::sin(b);
  Matrix3x3<double> R(MatrixIdentity);
  R[0][0] = c, R[0][2] = s;
  R[2][0] = -s, R[2][2] = c;
  return R;
}

Matrix3x3<double> RotationZ(double g) {
  const double c = std::cos(g), s = std::sin(g);
  Matrix3x3<double> R(MatrixIdentity);
  R[0][0] = c, R[0][1] = -s;
  R[1][0] = s, R[1][1] = c;
  return R;
}

}  // namespace

void RMatrixBase::SetFromEulerAnglesXYZ(double PhiX, double PhiY, double PhiZ) {
  Matrix3x3<double>::operator=((RotationX(PhiX) * RotationY(PhiY)) * RotationZ(PhiZ));
}

void RMatrixBase::SetFromEulerAnglesZYX(double PhiX, double PhiY, double PhiZ) {
  Matrix3x3<double>::operator=((RotationZ(PhiZ) * RotationY(PhiY)) * RotationX(PhiX));
}

int RMatrixBase::GetRotationAnglesXYZ(double& PhiX, double& PhiY, double& PhiZ) const {
  const RMatrixBase& R = *this;
  if (R[0][2] == 1.0 || R[0][2] == -1.0) {
    KOV_WARN("Rotation for Y-axis is +-PI/2, cannot decompose X-/Z-component!");
    return -1;
  }
  // With R = Rx Ry Rz, R[0][2] = sin(PhiY), R[1][2] = -sin(PhiX) cos(PhiY) and R[2][2] = cos(PhiX)
  // cos(PhiY); cos(PhiY) > 0 here, so the atan2 pairs keep the signs of PhiX and PhiZ.
  PhiY = std::asin(R[0][2]);
  if (!std::isfinite(PhiY)) return -1;
  // 0 − r instead of −r: a zero element of either sign gives +0, so that a half turn comes out
  // as π, inside (−π, π], and not as −π.
  PhiX = std::atan2(0.0 - R[1][2], R[2][2]);
  if (!std::isfinite(PhiX)) return -2;
  PhiZ = std::atan2(0.0 - R[0][1], R[0][0]);
  if (!std::isfinite(PhiZ)) return -3;
  return 0;
}

void RMatrixBase::SetFromAxisAngle(double ax, double ay, double az, double angle) {
  Matrix3x3<double> K;
  K.SetAsCrossProductMatrix(Vector3(ax, ay, az));
  Matrix3x3<double> R(MatrixIdentity);
  // For the unit axis (0, 0, 1) and angle π/2, K² = diag(-1, -1, 0), and I + K + K² is Rz(π/2).
  R += K * std::sin(angle);
  R += (K * K) * (1.0 - std::cos(angle));
  Matrix3x3<double>::operator=(R);
}

void RMatrixBase::SetFromRotationVector(Vector3 v) {
  double angle = v.NormL2();
  if (angle < 1e-6) {
    // Gives Normalize a nonzero vector; with angle 0 both sin and 1 - cos vanish, so the axis no
    // longer matters and the result is exactly the identity.
    v[0] = 1.0;
    angle = 0.0;
  }
  v.Normalize();
  SetFromAxisAngle(v[0], v[1], v[2], angle);
}

}  // namespace TARV
