#pragma once
// Matrix2x2<T>: a general Matrix whose shape is fixed to 2 x 2 (the covariance of image points).
// Clear() zeroes the four elements instead of releasing them. Only Matrix2x2<double> is used.
//
// Inverse: [[d, -b], [-c, a]] / (ad - bc); only a determinant of exactly 0 is refused.

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector2.h"

namespace TARV {

template <class T = double>
class Matrix2x2 : public Matrix<T> {
 public:
  /// 2 x 2 zeros.
  Matrix2x2() : Matrix<T>(2, 2) {}
  /// Zeros, with ones on the diagonal for MatrixIdentity; other values abort.
  explicit Matrix2x2(MatrixInitType type) : Matrix<T>(2, 2) {
    if (type == MatrixIdentity) {
      (*this)[0][0] = (*this)[1][1] = T(1);
    } else if (type != MatrixZero) {
      KOV_ERR("undefined MatrixInitType");
      KOV_ABORT;
    }
  }
  /// Copies other; any shape but 2 x 2 aborts.
  explicit Matrix2x2(const Matrix<T>& other) : Matrix<T>(other) {
    if (other.num_rows() != 2 || other.num_cols() != 2) {
      KOV_ERR("wrong matrix size " << other.num_rows() << "x" << other.num_cols());
      KOV_ABORT;
    }
  }
  Matrix2x2(const Matrix2x2& other) : Matrix<T>(other) {}
  ~Matrix2x2() override = default;

  /// Copies the four elements into the kept block. Reading a text matrix can leave either
  /// operand with another shape; the assignment then takes the source's shape.
  Matrix2x2& operator=(const Matrix2x2& other) {
    TNT::Matrix<T>::operator=(other);
    return *this;
  }

  /// Zeroes the four elements; the shape stays.
  void Clear() override { this->set(T(0)); }

  /// 0, or -1 when the determinant is exactly 0 (result untouched).
  int GetInverse(Matrix2x2& result) const {
    const Matrix2x2& a = *this;
    const T det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    if (det == T(0)) return -1;
    const T i00 = a[1][1] / det, i01 = -a[0][1] / det;
    const T i10 = -a[1][0] / det, i11 = a[0][0] / det;
    result[0][0] = i00;
    result[0][1] = i01;
    result[1][0] = i10;
    result[1][1] = i11;
    return 0;
  }
  /// The inverse, or the zero matrix when singular.
  Matrix2x2 Invert() const {
    Matrix2x2 result;
    GetInverse(result);
    return result;
  }

  Vector2 operator*(const Vector2& v) const {
    const Matrix2x2& a = *this;
    return Vector2(a[0][0] * v[0] + a[0][1] * v[1], a[1][0] * v[0] + a[1][1] * v[1]);
  }
};

}  // namespace TARV
