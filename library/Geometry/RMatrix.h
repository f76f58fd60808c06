#pragma once
// RMatrix: the rotation matrix that camera models, rigs and camera images exchange. It adds to
// RMatrixBase the repair of a matrix that has drifted from a rotation.

#include "Base/Geometry/RMatrixBase.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x3.h"

namespace TARV {

class RMatrix : public RMatrixBase {
 public:
  /// The identity.
  RMatrix() : RMatrixBase(MatrixIdentity) {}
  /// Only MatrixIdentity is accepted (RMatrixBase).
  explicit RMatrix(MatrixInitType type) : RMatrixBase(type) {}
  RMatrix(const RMatrix& other) = default;
  /// Copies the elements without a check.
  explicit RMatrix(const Matrix3x3<double>& m) : RMatrixBase(m) {}
  /// Copies a 3x3 matrix; another shape is reported and throws BaseException.
  explicit RMatrix(const Matrix<double>& m) : RMatrixBase(m) {}
  ~RMatrix() override = default;

  RMatrix& operator=(const RMatrix& other) = default;
  using RMatrixBase::operator=;

  /// Replaces the matrix M = U S Vᵀ by the nearest proper rotation, U Vᵀ negated when its
  /// determinant is negative. Returns 0.
  int Orthonormalize();
};

}  // namespace TARV
