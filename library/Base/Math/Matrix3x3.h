#pragma once
// Matrix3x3<T>: a 3 x 3 matrix that keeps its nine elements itself (row-major, by value), the
// base of the rotation, calibration, homography, covariance and conic matrices. It is not a
// general Matrix but converts to and from one. Only Matrix3x3<double> is used.
//
// Inverse: adjugate over determinant, with no tolerance; only a determinant of exactly 0 is
// refused (-1, matrix unchanged), so a nearly singular matrix is inverted as it is.
// Equality compares the nine pairs with Equal(a, b, DBL_EPSILON).
//
// Print form: as a 3 x 3 general matrix (TNT::Matrix::Print), beginning with the line "3 3".

#include <cfloat>
#include <iosfwd>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector3.h"

namespace TARV {

template <class T = double>
class Matrix3x3 {
 public:
  /// Leaves the elements unset.
  Matrix3x3() = default;
  /// Zeros, with ones on the diagonal for MatrixIdentity; other values abort.
  explicit Matrix3x3(MatrixInitType type) {
    for (T& e : data_) e = T(0);
    if (type == MatrixIdentity) {
      data_[0] = data_[4] = data_[8] = T(1);
    } else if (type != MatrixZero) {
      KOV_ERR("undefined MatrixInitType");
      KOV_ABORT;
    }
  }
  /// The elements of a 3 x 3 matrix; any other shape aborts.
  explicit Matrix3x3(const TNT::Matrix<T>& m) {
    if (m.num_rows() != 3 || m.num_cols() != 3) {
      KOV_ERR("wrong matrix size " << m.num_rows() << "x" << m.num_cols());
      KOV_ABORT;
    }
    for (int k = 0; k < 9; ++k) data_[k] = m.begin()[k];
  }
  Matrix3x3(const Matrix3x3& other) = default;
  virtual ~Matrix3x3() = default;
  Matrix3x3& operator=(const Matrix3x3& other) = default;

  T* operator[](int i) { return data_ + 3 * i; }
  const T* operator[](int i) const { return data_ + 3 * i; }
  T* begin() { return data_; }
  T* end() { return data_ + 9; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + 9; }

  Matrix3x3& operator*=(T s) {
    for (T& e : data_) e *= s;
    return *this;
  }
  /// No check for 0: the elements follow floating-point division.
  Matrix3x3& operator/=(T s) {
    for (T& e : data_) e /= s;
    return *this;
  }
  Matrix3x3& operator+=(const Matrix3x3& b) {
    for (int k = 0; k < 9; ++k) data_[k] += b.data_[k];
    return *this;
  }
  Matrix3x3& operator-=(const Matrix3x3& b) {
    for (int k = 0; k < 9; ++k) data_[k] -= b.data_[k];
    return *this;
  }
  friend Matrix3x3 operator+(const Matrix3x3& a, const Matrix3x3& b) {
    Matrix3x3 r(a);
    r += b;
    return r;
  }
  Matrix3x3 operator*(T s) const {
    Matrix3x3 r(*this);
    r *= s;
    return r;
  }
  friend Matrix3x3 operator*(T s, const Matrix3x3& m) { return m * s; }

  Matrix3x3 operator*(const Matrix3x3& b) const {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        T sum = T(0);
        for (int k = 0; k < 3; ++k) sum += (*this)[i][k] * b[k][j];
        r[i][j] = sum;
      }
    return r;
  }
  Vector3 operator*(const Vector3& v) const {
    const Matrix3x3& a = *this;
    return Vector3(a[0][0] * v[0] + a[0][1] * v[1] + a[0][2] * v[2],
                   a[1][0] * v[0] + a[1][1] * v[1] + a[1][2] * v[2],
                   a[2][0] * v[0] + a[2][1] * v[1] + a[2][2] * v[2]);
  }

  Matrix3x3 Transpose() const {
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[j][i] = (*this)[i][j];
    return r;
  }

  T GetDeterminant() const {
    const Matrix3x3& a = *this;
    return a[0][0] * a[1][1] * a[2][2] - a[0][0] * a[1][2] * a[2][1] - a[0][1] * a[1][0] * a[2][2] +
           a[0][2] * a[1][0] * a[2][1] + a[0][1] * a[1][2] * a[2][0] - a[0][2] * a[1][1] * a[2][0];
  }

  /// 0, or -1 when the determinant is exactly 0 (the matrix is then unchanged).
  int InvertInPlace() { return GetInverse(*this); }

  /// As InvertInPlace, but writes into result (which may be this matrix); on -1 result is
  /// untouched.
  int GetInverse(Matrix3x3& result) const {
    const T det = GetDeterminant();
    if (det == T(0)) return -1;
    const T r = T(1) / det;
    const Matrix3x3& a = *this;
    const T i00 = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * r;
    const T i01 = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) * r;
    const T i02 = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * r;
    const T i10 = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) * r;
    const T i11 = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * r;
    const T i12 = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) * r;
    const T i20 = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * r;
    const T i21 = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]) * r;
    const T i22 = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * r;
    T* o = result.data_;
    o[0] = i00, o[1] = i01, o[2] = i02;
    o[3] = i10, o[4] = i11, o[5] = i12;
    o[6] = i20, o[7] = i21, o[8] = i22;
    return 0;
  }

  /// All nine pairs equal by Equal(a, b, DBL_EPSILON), in row order.
  bool operator==(const Matrix3x3& b) const {
    for (int k = 0; k < 9; ++k)
      if (!Equal(data_[k], b.data_[k], DBL_EPSILON)) return false;
    return true;
  }

  /// Column j becomes cj.
  void SetFromColumnVectors(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    for (int i = 0; i < 3; ++i) {
      (*this)[i][0] = c0[i];
      (*this)[i][1] = c1[i];
      (*this)[i][2] = c2[i];
    }
  }
  void GetRow(int i, Vector3& out) const {
    out[0] = (*this)[i][0];
    out[1] = (*this)[i][1];
    out[2] = (*this)[i][2];
  }
  /// [v]x, so that this * w == v x w.
  void SetAsCrossProductMatrix(const Vector3& v) {
    T* d = data_;
    d[0] = 0, d[1] = -v[2], d[2] = v[1];
    d[3] = v[2], d[4] = 0, d[5] = -v[0];
    d[6] = -v[1], d[7] = v[0], d[8] = 0;
  }

 private:
  T data_[9];
};

std::ostream& operator<<(std::ostream& os, const Matrix3x3<double>& m);

}  // namespace TARV
