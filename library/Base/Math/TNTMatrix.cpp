/*
 * Storage, text I/O and products for TNT::Matrix. Elements lie in one row-major block of rows*cols
 * values owned by data_. initialize, destroy and newsize keep rows_, cols_ and count_ consistent
 * with that block. A copy reallocates only when the shape differs, and a move leaves the source 0
 * x 0. Print writes a "rows cols" header followed by the rows; Read parses the same layout and
 * changes the matrix only after every value was read. The class and its free operators are
 * explicitly instantiated for double, float, short and int.
 */
#include "Base/Math/TNTMatrix.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "Base/Common/Diagnostics.h"

namespace TNT {

namespace {

// Largest matrix Read accepts: a text matrix this big would already be a file of about a
// gigabyte, and a count above it is far more likely a corrupt header than data.
constexpr long long kMaxReadElements = 1LL << 24;

// Only streams sharing the exact buffer of cout or cerr count as the console.
bool WritesToConsole(const std::ostream& os) {
  return os.rdbuf() == std::cout.rdbuf() || os.rdbuf() == std::cerr.rdbuf();
}

// Whether a value read as double can be stored in T without leaving T's range.
template <class T>
bool FitsIn(double v) {
  // Every parsed double fits a double. For float, short and int, an out-of-range value fails
  // instead of being converted.
  if (std::is_same<T, double>::value) return true;
  return v >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
         v <= static_cast<double>(std::numeric_limits<T>::max());
}

}  // namespace

template <class T>
void Matrix<T>::initialize(int rows, int cols) {
  // The product is formed in long long, so 65536 x 65536 = 2^32 is rejected instead of wrapping in
  // int.
  if (rows < 0 || cols < 0 ||
      static_cast<long long>(rows) * cols > std::numeric_limits<int>::max()) {
    KOV_ERR("invalid matrix size " << rows << "x" << cols);
    KOV_ABORT;
  }
  const int count = rows * cols;
  // A zero count stores no block, even when one dimension is non-zero; 0 x 5 keeps cols_ = 5.
  data_.reset(count > 0 ? new T[count] : nullptr);
  rows_ = rows;
  cols_ = cols;
  count_ = count;
}

template <class T>
Matrix<T>::Matrix(int rows, int cols) : Matrix(rows, cols, T(0)) {}

template <class T>
Matrix<T>::Matrix(int rows, int cols, const T& value) {
  initialize(rows, cols);
  set(value);
}

template <class T>
Matrix<T>::Matrix(const Matrix& other) {
  initialize(other.rows_, other.cols_);
  std::copy(other.begin(), other.end(), begin());
}

template <class T>
Matrix<T>::Matrix(Matrix&& other) noexcept
    : rows_(std::exchange(other.rows_, 0)),
      cols_(std::exchange(other.cols_, 0)),
      count_(std::exchange(other.count_, 0)),
      data_(std::move(other.data_)) {}

template <class T>
Matrix<T>& Matrix<T>::operator=(const Matrix& other) {
  if (this == &other || (data_ != nullptr && data_ == other.data_)) return *this;
  // newsize keeps the existing block when the shapes match, so pointers to it stay valid.
  newsize(other.rows_, other.cols_);
  std::copy(other.begin(), other.end(), begin());
  return *this;
}

template <class T>
Matrix<T>& Matrix<T>::operator=(Matrix&& other) noexcept {
  if (this != &other) {
    rows_ = std::exchange(other.rows_, 0);
    cols_ = std::exchange(other.cols_, 0);
    count_ = std::exchange(other.count_, 0);
    data_ = std::move(other.data_);
  }
  return *this;
}

template <class T>
void Matrix<T>::newsize(int rows, int cols) {
  // An equal shape keeps the block and its old values; callers are expected to overwrite them.
  if (rows == rows_ && cols == cols_) return;
  destroy();
  initialize(rows, cols);
}

template <class T>
void Matrix<T>::destroy() {
  if (data_ == nullptr && count_ == 0) return;
  data_.reset();
  rows_ = cols_ = count_ = 0;
}

template <class T>
void Matrix<T>::set(const T& value) {
  std::fill(begin(), end(), value);
}

template <class T>
void Matrix<T>::Print(std::ostream& os, bool integer, bool binary, bool fullPrecision) const {
  const std::ios_base::fmtflags flags = os.flags();
  os.precision(10);
  os << rows_ << " " << cols_;
  int width = 16, precision = 15;
  // Files, or full precision, get width 61 with 53 digits; the tests read such files back to the
  // exact values. Console output uses width 16 with 15 digits.
  if (!WritesToConsole(os) || fullPrecision) {
    width = 61;
    precision = 53;
    if (binary) {
      os << " b";
      KOV_ERR("not implemented");
    } else {
      os.setf(std::ios_base::scientific, std::ios_base::floatfield);
    }
  }
  os << "\n";
  for (int i = 0; i < rows_; ++i) {
    const T* row = (*this)[i];
    for (int j = 0; j < cols_; ++j) {
      os.width(width);
      os.precision(precision);
      // Integer output truncates each value toward zero through the int cast.
      if (integer)
        os << static_cast<int>(row[j]);
      else
        os << static_cast<double>(row[j]);
      os << " ";
    }
    os << "\n";
  }
  os.flags(flags);
}

template <class T>
std::istream& Matrix<T>::Read(std::istream& is, bool integer, bool binary) {
  if (binary) KOV_ERR("not implemented");
  long long rows = 0, cols = 0;
  // A failed header returns the failed stream and leaves the matrix untouched.
  if (!(is >> rows >> cols)) return is;
  // Each count is checked before the product, so each is at most 2^24 and the product cannot
  // overflow long long.
  if (rows < 0 || cols < 0 || rows > kMaxReadElements || cols > kMaxReadElements ||
      rows * cols > kMaxReadElements) {
    KOV_ERR("could not read from stream. wrong format?");
    is.setstate(std::ios_base::failbit | std::ios_base::badbit);
    return is;
  }
  // Read into a buffer first: the matrix changes only when the whole content was read, and the
  // memory grows with the content actually present, not with the claimed counts.
  const long long count = rows * cols;
  std::vector<T> values;
  // The reservation is capped at 4096, so a huge claimed count allocates nothing up front.
  values.reserve(static_cast<size_t>(std::min(count, 4096LL)));
  for (long long k = 0; k < count; ++k) {
    double value = 0.0;
    if (integer) {
      int v = 0;
      is >> v;
      value = v;
    } else {
      is >> value;
    }
    // Short input or a bad token returns before newsize, so the matrix keeps its old shape and
    // values.
    if (!is) return is;
    // For example, 40000 read into a short matrix fails here.
    if (!FitsIn<T>(value)) {
      is.setstate(std::ios_base::failbit);
      return is;
    }
    values.push_back(static_cast<T>(value));
  }
  // Both counts are at most 2^24, so they fit in int.
  newsize(static_cast<int>(rows), static_cast<int>(cols));
  std::copy(values.begin(), values.end(), begin());
  return is;
}

template <class T>
Matrix<T> operator*(const Matrix<T>& A, const Matrix<T>& B) {
  if (A.num_cols() != B.num_rows()) {
    KOV_ERR("cannot multiply a " << A.num_rows() << "x" << A.num_cols() << " by a " << B.num_rows()
                                 << "x" << B.num_cols() << " matrix");
    KOV_ABORT;
  }
  // C is created filled with zeros, so each element's sum starts from 0.
  const int m = A.num_rows(), n = B.num_cols(), inner = A.num_cols();
  Matrix<T> C(m, n);
  // i-k-j order walks B and C along rows; every C[i][j] still sums its terms for k ascending,
  // starting from 0.
  for (int i = 0; i < m; ++i) {
    T* c = C[i];
    const T* a = A[i];
    for (int k = 0; k < inner; ++k) {
      const T aik = a[k];
      const T* b = B[k];
      for (int j = 0; j < n; ++j) c[j] += aik * b[j];
    }
  }
  return C;
}

template <class T>
Vector<T> operator*(const Matrix<T>& A, const Vector<T>& x) {
  // A longer vector is accepted and its extra elements are ignored, so a Vector3 can multiply a 2
  // x 3 matrix.
  if (x.size() < A.num_cols()) {
    KOV_ERR("cannot multiply a " << A.num_rows() << "x" << A.num_cols() << " matrix by a vector of "
                                 << x.size() << " elements");
    KOV_ABORT;
  }
  Vector<T> y(A.num_rows());
  for (int i = 0; i < A.num_rows(); ++i) {
    const T* a = A[i];
    T sum = T(0);
    for (int k = 0; k < A.num_cols(); ++k) sum += a[k] * x[k];
    y[i] = sum;
  }
  return y;
}

template <class T>
std::ostream& operator<<(std::ostream& os, const Matrix<T>& m) {
  m.Print(os);
  return os;
}

#define KOV_INSTANTIATE(T)                                              \
  template class Matrix<T>;                                             \
  template Matrix<T> operator*(const Matrix<T>& A, const Matrix<T>& B); \
  template Vector<T> operator*(const Matrix<T>& A, const Vector<T>& x); \
  template std::ostream& operator<<(std::ostream& os, const Matrix<T>& m);
KOV_INSTANTIATE(double)
KOV_INSTANTIATE(float)
KOV_INSTANTIATE(short)
KOV_INSTANTIATE(int)
#undef KOV_INSTANTIATE

}  // namespace TNT
