#pragma once
// TNT::Matrix<T>: the owning dense matrix at the bottom of the matrix layer.
//
// Storage is one row-major block of rows x columns elements, so element (i, j) sits at
// i * columns + j, whole-matrix copies are one block copy and element-wise operations run over the
// block as a flat array (begin() .. end()). m[i] is a pointer to row i (0-based), m(i, j) is the
// 1-based element m[i-1][j-1]. Assignment between equal shapes and newsize() to the current shape
// keep the block, and resizing does not initialise, so repeated assignments allocate nothing.
//
// Text form (Print/Read): "rows columns\n", then one line per row, each element followed by a
// blank. On the console (a stream sharing the buffer of std::cout or std::cerr) elements take 16
// characters at precision 15; elsewhere 61 characters in scientific notation with 53 digits, so a
// file holds every double exactly. Read accepts any white space between the numbers.
//
// Instantiated for double, float, short and int. Dimension preconditions of the products are
// checked: a mismatch is reported and aborts, rather than reading past a block.

#include <cstddef>
#include <iosfwd>
#include <memory>

#include "Base/Math/TNTVector.h"

namespace TNT {

template <class T>
class Matrix {
 public:
  typedef T value_type;

  Matrix() = default;
  /// rows x columns zeros.
  Matrix(int rows, int cols);
  /// rows x columns copies of value.
  Matrix(int rows, int cols, const T& value);
  Matrix(const Matrix& other);
  Matrix(Matrix&& other) noexcept;
  virtual ~Matrix() = default;

  /// Nothing for self-assignment; an element copy when the shapes agree (the block is kept);
  /// otherwise the block is replaced.
  Matrix& operator=(const Matrix& other);
  Matrix& operator=(Matrix&& other) noexcept;

  /// Nothing when the shape is unchanged; otherwise a new block of unspecified elements.
  void newsize(int rows, int cols);
  /// Releases the block; the shape becomes 0 x 0.
  void destroy();
  /// Every element becomes value.
  void set(const T& value);

  int num_rows() const { return rows_; }
  int num_cols() const { return cols_; }
  /// Number of elements, rows x columns.
  int size() const { return count_; }

  T* operator[](int i) { return data_.get() + static_cast<std::ptrdiff_t>(i) * cols_; }
  const T* operator[](int i) const { return data_.get() + static_cast<std::ptrdiff_t>(i) * cols_; }
  /// 1-based access.
  T& operator()(int i, int j) { return (*this)[i - 1][j - 1]; }
  const T& operator()(int i, int j) const { return (*this)[i - 1][j - 1]; }

  T* begin() { return data_.get(); }
  T* end() { return data_.get() + count_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + count_; }

  /// Writes the text form. The format flags are restored; the precision stays at the last value
  /// set (15 on the console, 53 elsewhere). Integer output truncates every element to int;
  /// binary output is not implemented (reported, then text).
  void Print(std::ostream& os, bool integer = false, bool binary = false,
             bool fullPrecision = false) const;

  /// Reads the text form. On success the matrix takes the read shape and values. Counts that
  /// are negative or describe more than 2^24 elements are reported ("could not read from stream.
  /// wrong format?") and set the stream's fail and bad states; any other failed or short read
  /// leaves the stream failed. In every failure the matrix is unchanged. Values outside T's range
  /// count as a failed read.
  std::istream& Read(std::istream& is, bool integer = false, bool binary = false);

 protected:
  /// Allocates an uninitialised block for rows x columns and sets the counts.
  void initialize(int rows, int cols);

 private:
  int rows_ = 0;
  int cols_ = 0;
  int count_ = 0;
  std::unique_ptr<T[]> data_;
};

/// The matrix product; element [i][j] sums A[i][k] * B[k][j] for k ascending, from 0.
template <class T>
Matrix<T> operator*(const Matrix<T>& A, const Matrix<T>& B);

/// A x over A's columns; x may be longer than that.
template <class T>
Vector<T> operator*(const Matrix<T>& A, const Vector<T>& x);

/// The text form with all options off.
template <class T>
std::ostream& operator<<(std::ostream& os, const Matrix<T>& m);

extern template class Matrix<double>;
extern template class Matrix<float>;
extern template class Matrix<short>;
extern template class Matrix<int>;

}  // namespace TNT
