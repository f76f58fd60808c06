#pragma once
// TARV::Matrix<T>: the general dense matrix of the library, a TNT::Matrix (one row-major block)
// with construction by MatrixInitType, scalar arithmetic, transposition, symmetrisation, A^T A,
// row and column extraction and loading from a text file.
//
// Clear() is virtual: a general matrix releases its storage, while the fixed-size subclasses
// (Matrix2x2, Matrix3x4, Matrix4x4) keep their shape and zero the elements.
//
// The product of two matrices (TNT operator*) returns a TNT::Matrix; it converts to a Matrix
// without copying the block when it is a temporary.
//
// Instantiated for double, float, short and int; the float and short instances serve the filter
// kernels.

#include <string>
#include <utility>

#include "Base/Math/TNTMatrix.h"
#include "Base/Math/Vector.h"

namespace TARV {

template <class T>
class Matrix3x3;

/// How a new matrix is filled. Other values are refused (error, then abort).
enum MatrixInitType : int { MatrixZero = 0, MatrixIdentity = 1 };

template <class T>
class Matrix : public TNT::Matrix<T> {
 public:
  Matrix() = default;
  /// rows x columns zeros.
  Matrix(int rows, int cols) : TNT::Matrix<T>(rows, cols) {}
  /// rows x columns zeros, with ones on the diagonal for MatrixIdentity.
  Matrix(int rows, int cols, MatrixInitType type);
  Matrix(const Matrix& other) = default;
  Matrix(Matrix&& other) noexcept = default;
  Matrix(const TNT::Matrix<T>& other) : TNT::Matrix<T>(other) {}
  Matrix(TNT::Matrix<T>&& other) noexcept : TNT::Matrix<T>(std::move(other)) {}
  /// A 3 x 3 matrix with the same elements.
  Matrix(const Matrix3x3<double>& m);
  ~Matrix() override = default;

  Matrix& operator=(const Matrix& other) = default;
  Matrix& operator=(Matrix&& other) noexcept = default;
  /// As the copy assignment: the storage is kept when the shapes agree.
  Matrix& operator=(const TNT::Matrix<T>& other) {
    TNT::Matrix<T>::operator=(other);
    return *this;
  }
  Matrix& operator=(TNT::Matrix<T>&& other) noexcept {
    TNT::Matrix<T>::operator=(std::move(other));
    return *this;
  }

  /// A general matrix becomes 0 x 0.
  virtual void Clear();

  /// Zeros with ones on the diagonal, for i < min(rows, columns).
  void SetIdentity();
  void Fill(const T& value) { this->set(value); }

  /// Element-wise sum; other must have the same shape.
  Matrix& operator+=(const Matrix& other);

  /// dest := this * scalar; dest is resized to this shape first and may be this matrix.
  void Multiply(const T& scalar, Matrix& dest) const;
  /// dest := this / scalar; dest is resized first; a scalar of exactly 0 aborts.
  void Divide(const T& scalar, Matrix& dest) const;
  Matrix operator/(const T& scalar) const;
  friend Matrix operator*(const T& scalar, const Matrix& m) {
    Matrix result;
    m.Multiply(scalar, result);
    return result;
  }

  /// columns x rows matrix with [j][i] = this[i][j].
  Matrix Transpose() const;
  /// Square matrices: [i][j] and [j][i] both become their mean.
  void MakeSymmetric();
  /// dest := A^T A (columns x columns), summed over the lower triangle and mirrored, so that the
  /// result is exactly symmetric. dest keeps its storage when its shape fits.
  void ComputeAtA(Matrix& dest) const;
  /// Sum of the diagonal, from the first row down.
  T Trace() const;

  Vector<T> GetRow(int i) const;
  Vector<T> GetCol(int j) const;

  /// This matrix (at least three columns) times (x, y, z): one element per row.
  Vector<double> operator*(const Vector3& v) const;

  /// Largest and smallest element, visited from the last to the first; an empty matrix leaves
  /// both untouched.
  void GetMinMax(T& max, T& min) const;
  /// Sum of the absolute values of all elements, in T, from the last element to the first.
  T NormL1() const;

  /// Loads the text form from a file. False when the file cannot be opened or its content is not
  /// a complete, well-formed matrix (the matrix is then unchanged).
  bool Load(const std::string& filename);
};

extern template class Matrix<double>;
extern template class Matrix<float>;
extern template class Matrix<short>;
extern template class Matrix<int>;

}  // namespace TARV
