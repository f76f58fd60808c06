#pragma once
// Matrix4x4<T>: a general Matrix whose shape is fixed to 4 x 4, the homogeneous transform of the
// geometry code and of OpenGL: its sixteen elements lie in one contiguous row-major block
// (begin()). Clear() zeroes them instead of releasing them. Only Matrix4x4<double> is used.
//
// A rigid transform [R t; 0 0 0 1] maps homogeneous points x' = R x + t.

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector3.h"

namespace TARV {

template <class T = double>
class Matrix4x4 : public Matrix<T> {
 public:
  /// 4 x 4 zeros.
  Matrix4x4() : Matrix<T>(4, 4) {}
  /// Zeros, with ones on the diagonal for MatrixIdentity; other values abort.
  explicit Matrix4x4(MatrixInitType type) : Matrix<T>(4, 4) {
    if (type == MatrixIdentity) {
      for (int i = 0; i < 4; ++i) (*this)[i][i] = T(1);
    } else if (type != MatrixZero) {
      KOV_ERR("undefined MatrixInitType");
      KOV_ABORT;
    }
  }
  /// [R t; 0 0 0 1].
  Matrix4x4(const Matrix3x3<T>& R, const Vector3& t) : Matrix<T>(4, 4) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) (*this)[i][j] = R[i][j];
      (*this)[i][3] = t[i];
    }
    (*this)[3][3] = T(1);
  }
  Matrix4x4(const Matrix4x4& other) : Matrix<T>(other) {}
  ~Matrix4x4() override = default;

  /// Copies the sixteen elements into the kept block. Reading a text matrix can leave either
  /// operand with another shape; the assignment then takes the source's shape.
  Matrix4x4& operator=(const Matrix4x4& other) {
    TNT::Matrix<T>::operator=(other);
    return *this;
  }
  /// Copies a 4 x 4 matrix; any other shape aborts.
  Matrix4x4& operator=(const TNT::Matrix<T>& other) {
    if (other.num_rows() != 4 || other.num_cols() != 4) {
      KOV_ERR("cannot assign with operator= , num_rows=" << other.num_rows()
                                                         << " num_cols= " << other.num_cols()
                                                         << " are'nt appropriate for a 4x4 "
                                                            "Matrix4x4<T>. ");
      KOV_ABORT;
    }
    TNT::Matrix<T>::operator=(other);
    return *this;
  }

  /// Zeroes the elements; the shape stays.
  void Clear() override { this->set(T(0)); }

  /// dest := this * B, each element summed over k ascending. dest may be one of the factors (the
  /// product then goes through a temporary).
  void Mult(const Matrix4x4& B, Matrix4x4& dest) const {
    if (&dest == this || &dest == &B) {
      Matrix4x4 product;
      Mult(B, product);
      dest = product;
      return;
    }
    const Matrix4x4& A = *this;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        T sum = T(0);
        for (int k = 0; k < 4; ++k) sum += A[i][k] * B[k][j];
        dest[i][j] = sum;
      }
  }
  Matrix4x4 operator*(const Matrix4x4& B) const {
    Matrix4x4 result;
    Mult(B, result);
    return result;
  }

  Matrix4x4 Transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r[j][i] = (*this)[i][j];
    return r;
  }
};

}  // namespace TARV
