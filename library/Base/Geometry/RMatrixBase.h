#pragma once
// RMatrixBase: a 3x3 rotation matrix and its conversions to and from quaternions, Euler angles,
// axis and angle and rotation vectors.
//
// Rotations are active (v' = R v) and angles are in radians. With the elementary rotations
//
//   Rx(a) = [1 0 0; 0 c -s; 0 s c]
//   Ry(b) = [c 0 s; 0 1 0; -s 0 c]
//   Rz(g) = [c -s 0; s c 0; 0 0 1]
//
// the Euler angles "XYZ" mean R = Rx(PhiX) Ry(PhiY) Rz(PhiZ) and "ZYX" mean R = Rz Ry Rx; both
// setters take the angles in the order X, Y, Z. The XYZ decomposition reads PhiY = asin(R[0][2]),
// so it is undefined at PhiY = ±π/2 (gimbal lock), where only PhiX + PhiZ or PhiX - PhiZ is
// determined.
//
// Axis and angle follow Rodrigues' formula R = I + sin(a) [n]x + (1 - cos(a)) [n]x², which gives
// a rotation only for a unit axis n; the axis is used as given. A rotation vector v is the axis
// scaled by the angle: R = Rodrigues(v / |v|, |v|).
//
// The quaternion of a matrix comes from the trace when it is positive and otherwise from the
// largest diagonal element, which keeps the square root away from zero; its sign is whatever that
// branch gives.
//
// Nothing enforces orthonormality: the elements are whatever the last constructor or conversion
// wrote (RMatrix::Orthonormalize repairs a drifted matrix).

#include "Base/Geometry/Quaternion.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector3.h"

namespace TARV {

class RMatrixBase : public Matrix3x3<double> {
 public:
  /// The identity.
  RMatrixBase() : Matrix3x3<double>(MatrixIdentity) {}
  /// MatrixIdentity gives the identity; MatrixZero throws BaseException (a zero matrix is no
  /// rotation).
  explicit RMatrixBase(MatrixInitType type);
  RMatrixBase(const RMatrixBase& other) = default;
  /// Copies the elements without a check.
  explicit RMatrixBase(const Matrix3x3<double>& m) : Matrix3x3<double>(m) {}
  /// Copies the elements of a 3x3 matrix; another shape is reported and throws BaseException.
  explicit RMatrixBase(const Matrix<double>& m);
  ~RMatrixBase() override = default;

  RMatrixBase& operator=(const RMatrixBase& other) = default;
  using Matrix3x3<double>::operator=;

  /// The matrix of q normalised to unit length (a zero quaternion is not guarded). Returns 0.
  int SetFromQuaternion(const Quaternion& q);
  /// The unit quaternion of this matrix. Returns 0.
  int GetQuaternion(Quaternion& q) const;
  /// Unit axis and angle of this rotation (through its quaternion). Returns 0.
  int GetRotationAxisAngle(Vector3& axis, double& angle) const;

  /// R = Rx(PhiX) Ry(PhiY) Rz(PhiZ).
  void SetFromEulerAnglesXYZ(double PhiX, double PhiY, double PhiZ);
  /// R = Rz(PhiZ) Ry(PhiY) Rx(PhiX).
  void SetFromEulerAnglesZYX(double PhiX, double PhiY, double PhiZ);
  /// Decomposes R = Rx(PhiX) Ry(PhiY) Rz(PhiZ) with PhiY in [-π/2, π/2] and PhiX, PhiZ in
  /// (-π, π]. Returns 0; at R[0][2] = ±1 exactly it warns and returns -1 with the outputs
  /// untouched; a non-finite angle returns -1 (PhiY), -2 (PhiX) or -3 (PhiZ), the angles up to
  /// it already written.
  int GetRotationAnglesXYZ(double& PhiX, double& PhiY, double& PhiZ) const;

  /// Rodrigues' formula with the axis (ax, ay, az) used as given.
  void SetFromAxisAngle(double ax, double ay, double az, double angle);
  /// Rotation about v / |v| by |v|; a vector shorter than 1e-6 gives the identity.
  void SetFromRotationVector(Vector3 v);
};

}  // namespace TARV
