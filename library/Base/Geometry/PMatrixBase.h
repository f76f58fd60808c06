#pragma once
// PMatrixBase: the 3x4 projection matrix of a camera,
//
//   P = K Rᵀ [I | -C],
//
// where K is the calibration matrix, R the camera's orientation (camera to world, so that the
// columns of R are the camera axes in world coordinates) and C the camera centre in world
// coordinates. P maps a homogeneous world point X to the image point P X; the centre maps to
// (0, 0, 0).
//
// A pose can also be given as a parameter vector p whose first three elements are C and whose
// rest is the rotation in one of four parametrisations (see PoseParametrizationType).

#include "Base/Geometry/KMatrix.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Matrix3x4.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vector3.h"

namespace TARV {

/// How the rotation follows the centre (p0, p1, p2) in a pose parameter vector p.
enum PoseParametrizationType : int {
  PT_ROTATION_VECTOR = 0,  ///< 6 elements: rotation vector (p3, p4, p5)
  PT_AXIS_ANGLE = 1,       ///< 7 elements: axis (p3, p4, p5), used as given, and angle p6
  PT_EULER_XYZ = 2,        ///< 6 elements: R = Rx(p3) Ry(p4) Rz(p5)
  PT_QUATERNION = 3        ///< 7 elements: quaternion (x, y, z, w) = (p3 .. p6), normalised
};

class PMatrixBase : public Matrix3x4<double> {
 public:
  /// The zero matrix.
  PMatrixBase() = default;
  PMatrixBase(const PMatrixBase& other) = default;
  /// Copies a 3x4 matrix. Any other shape is a programming error: it is reported and the process
  /// ends with exit status 1.
  explicit PMatrixBase(const Matrix<double>& m);
  ~PMatrixBase() override = default;

  PMatrixBase& operator=(const PMatrixBase& other) = default;

  /// P := [M | -M C] with M = K Rᵀ.
  void Compose(const KMatrix& K, const Matrix3x3<double>& R, const Vector3& C);
  /// Compose with the centre and rotation of the parameter vector p. A vector of the wrong size
  /// for the type, or an unknown type, throws BaseException before anything is written.
  void ComposeFromParametrization(const KMatrix& K, const Vector<double>& p,
                                  PoseParametrizationType type);

 protected:
  /// The rotation of a parameter vector (the identity to start from).
  static RMatrixBase Parametrization2R_(const Vector<double>& p, PoseParametrizationType type);
};

}  // namespace TARV
