#pragma once
// Matrix3x4<T>: a general Matrix whose shape is fixed to 3 x 4, the base of the projection
// matrices. Clear() zeroes the twelve elements instead of releasing them. Only
// Matrix3x4<double> is used.

#include "Base/Math/Matrix.h"
#include "Base/Math/Vector3.h"
#include "Base/Math/Vector4.h"

namespace TARV {

template <class T = double>
class Matrix3x4 : public Matrix<T> {
 public:
  /// 3 x 4 zeros.
  Matrix3x4() : Matrix<T>(3, 4) {}
  Matrix3x4(const Matrix3x4& other) : Matrix<T>(other) {}
  ~Matrix3x4() override = default;

  /// Copies the twelve elements into the kept block. Reading a text matrix can leave either
  /// operand with another shape; the assignment then takes the source's shape.
  Matrix3x4& operator=(const Matrix3x4& other) {
    TNT::Matrix<T>::operator=(other);
    return *this;
  }

  /// Zeroes the elements; the shape stays.
  void Clear() override { this->set(T(0)); }

  /// This matrix times the homogeneous 4-vector, without division by the last component.
  Vector3 operator*(const Vector4& v) const {
    const Matrix3x4& a = *this;
    Vector3 r;
    for (int i = 0; i < 3; ++i)
      r[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2] + a[i][3] * v[3];
    return r;
  }
};

}  // namespace TARV
