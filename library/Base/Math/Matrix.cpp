/*
 * Implements the members of TARV::Matrix<T> over TNT::Matrix's single row-major block.
 * Element-wise operations run once over begin() for size() elements; shape-aware ones index
 * through [i][j]. A wrong shape, zero divisor or unknown init type is reported through KOV_ERR and
 * then aborts, while Load returns false instead. The explicit instantiations at the end match the
 * extern declarations of the header, so other units use these four element types without
 * instantiating the templates themselves.
 */
#include "Base/Math/Matrix.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector3.h"

namespace TARV {

// The base constructor supplies zeros, so only the diagonal needs writing; a 2 x 3 identity gets
// ones at [0][0] and [1][1] only.
template <class T>
Matrix<T>::Matrix(int rows, int cols, MatrixInitType type) : TNT::Matrix<T>(rows, cols) {
  if (type == MatrixIdentity) {
    for (int i = 0; i < rows && i < cols; ++i) (*this)[i][i] = T(1);
  } else if (type != MatrixZero) {
    KOV_ERR("undefined MatrixInitType");
    KOV_ABORT;
  }
}

template <class T>
Matrix<T>::Matrix(const Matrix3x3<double>& m) : TNT::Matrix<T>(3, 3) {
  // This is a flat copy in storage order; it is correct because both types store their elements
  // row by row.
  for (int k = 0; k < 9; ++k) this->begin()[k] = static_cast<T>(m.begin()[k]);
}

template <class T>
void Matrix<T>::Clear() {
  this->destroy();
}

template <class T>
void Matrix<T>::SetIdentity() {
  // Zeroing first clears any earlier off-diagonal content.
  this->set(T(0));
  for (int i = 0; i < this->num_rows() && i < this->num_cols(); ++i) (*this)[i][i] = T(1);
}

template <class T>
Matrix<T>& Matrix<T>::operator+=(const Matrix& other) {
  if (other.num_rows() != this->num_rows() || other.num_cols() != this->num_cols()) {
    KOV_ERR("cannot add a " << other.num_rows() << "x" << other.num_cols() << " to a "
                            << this->num_rows() << "x" << this->num_cols() << " matrix");
    KOV_ABORT;
  }
  T* a = this->begin();
  const T* b = other.begin();
  for (int k = 0; k < this->size(); ++k) a[k] += b[k];
  return *this;
}

template <class T>
void Matrix<T>::Multiply(const T& scalar, Matrix& dest) const {
  // The resize keeps the shape when dest is this matrix, and each element is read before it is
  // written, so in-place use works.
  dest.newsize(this->num_rows(), this->num_cols());
  const T* a = this->begin();
  T* d = dest.begin();
  for (int k = 0; k < this->size(); ++k) d[k] = a[k] * scalar;
}

template <class T>
void Matrix<T>::Divide(const T& scalar, Matrix& dest) const {
  dest.newsize(this->num_rows(), this->num_cols());
  // dest is already resized when this check aborts. Only an exact 0 is refused, so a tiny
  // floating-point divisor passes.
  if (scalar == T(0)) {
    KOV_ERR("Division by Zero");
    KOV_ABORT;
  }
  const T* a = this->begin();
  T* d = dest.begin();
  for (int k = 0; k < this->size(); ++k) d[k] = a[k] / scalar;
}

template <class T>
Matrix<T> Matrix<T>::operator/(const T& scalar) const {
  Matrix result;
  Divide(scalar, result);
  return result;
}

template <class T>
Matrix<T> Matrix<T>::Transpose() const {
  Matrix result(this->num_cols(), this->num_rows());
  for (int i = 0; i < this->num_rows(); ++i)
    for (int j = 0; j < this->num_cols(); ++j) result[j][i] = (*this)[i][j];
  return result;
}

template <class T>
void Matrix<T>::MakeSymmetric() {
  // For a non-square matrix only the leading min x min block is symmetrised. The mean is cast back
  // to T, so for int T the pair (1, 2) becomes 1.
  const int n = std::min(this->num_rows(), this->num_cols());
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const T mean = static_cast<T>(((*this)[j][i] + (*this)[i][j]) * 0.5);
      (*this)[i][j] = (*this)[j][i] = mean;
    }
}

template <class T>
void Matrix<T>::ComputeAtA(Matrix& dest) const {
  const int n = this->num_cols();
  dest.newsize(n, n);
  dest.set(T(0));
  // Only j <= i is summed, and the mirror loop below copies it, so both halves are bit-identical.
  // For [[1, 2], [3, 4]] the result is [[10, 14], [14, 20]].
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      T sum = T(0);
      for (int k = 0; k < this->num_rows(); ++k) sum += (*this)[k][i] * (*this)[k][j];
      dest[i][j] = sum;
    }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) dest[i][j] = dest[j][i];
}

template <class T>
T Matrix<T>::Trace() const {
  T sum = T(0);
  // For a non-square matrix the sum stops at min(rows, cols) diagonal entries.
  for (int i = 0; i < this->num_rows() && i < this->num_cols(); ++i) sum += (*this)[i][i];
  return sum;
}

template <class T>
Vector<T> Matrix<T>::GetRow(int i) const {
  Vector<T> row(this->num_cols());
  // This copies num_cols elements starting at row i's pointer; i is not checked.
  row.copy((*this)[i]);
  return row;
}

template <class T>
Vector<T> Matrix<T>::GetCol(int j) const {
  Vector<T> col(this->num_rows());
  for (int i = 0; i < this->num_rows(); ++i) col[i] = (*this)[i][j];
  return col;
}

template <class T>
Vector<double> Matrix<T>::operator*(const Vector3& v) const {
  if (this->num_cols() < 3) {
    KOV_ERR("cannot multiply a " << this->num_rows() << "x" << this->num_cols()
                                 << " matrix by a 3-vector");
    KOV_ABORT;
  }
  Vector<double> result(this->num_rows());
  // Only the first three columns take part; any further columns are ignored.
  for (int i = 0; i < this->num_rows(); ++i) {
    const T* a = (*this)[i];
    result[i] = 0.0 + a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
  }
  return result;
}

template <class T>
void Matrix<T>::GetMinMax(T& max, T& min) const {
  if (this->size() == 0) return;
  const T* a = this->begin();
  // The last element seeds both bounds, so else-if is enough: a value below min cannot also be
  // above max.
  max = min = a[this->size() - 1];
  for (int k = this->size() - 1; k >= 0; --k) {
    if (a[k] < min)
      min = a[k];
    else if (a[k] > max)
      max = a[k];
  }
}

template <class T>
T Matrix<T>::NormL1() const {
  const T* a = this->begin();
  T sum = T(0);
  // std::abs is applied and cast back to T before each element is added.
  for (int k = this->size() - 1; k >= 0; --k) sum += static_cast<T>(std::abs(a[k]));
  return sum;
}

template <class T>
bool Matrix<T>::Load(const std::string& filename) {
  std::ifstream file(filename);
  if (!file) return false;
  // The classic locale keeps '.' as the decimal point whatever the global locale is.
  file.imbue(std::locale::classic());
  return static_cast<bool>(this->Read(file));
}

// These four element types are the only ones available to other translation units.
template class Matrix<double>;
template class Matrix<float>;
template class Matrix<short>;
template class Matrix<int>;

}  // namespace TARV
