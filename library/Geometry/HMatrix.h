#pragma once
// HMatrix: the plane homography that HMatrixEstimation produces, x2 ~ H x1. It is an
// HMatrixBase (and so a Matrix3x3<double>) that converts freely from any 3x3 matrix.

#include "Base/Geometry/HMatrixBase.h"
#include "Base/Math/Matrix3x3.h"

namespace TARV {

class HMatrix : public HMatrixBase {
 public:
  HMatrix() = default;
  HMatrix(const HMatrix& other) = default;
  /// Copies the nine elements.
  HMatrix(const Matrix3x3<double>& m) : HMatrixBase(m) {}  // NOLINT: any 3x3 is a homography
  ~HMatrix() override = default;

  HMatrix& operator=(const HMatrix& other) = default;
  HMatrix& operator=(const Matrix3x3<double>& m) {
    Matrix3x3<double>::operator=(m);
    return *this;
  }
};

}  // namespace TARV
