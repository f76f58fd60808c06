/*
 * Members of TARV::Vector built on the TNT base. Conversions size the base with zeros and then
 * overwrite each element with a cast. Element-wise operations check through RequireLength that the
 * other vector is at least this one's length. Products and norms loop in a fixed order. The print
 * form for Vector<double> chooses between a compact console layout and a one-element-per-line
 * layout. The class is instantiated for the same four types as its base.
 */
#include "Base/Math/Vector.h"

#include <cmath>
#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector3.h"

namespace TARV {

namespace {

// Only a shorter vector is refused; a longer one is allowed and its tail is ignored.
void RequireLength(int needed, int available) {
  if (available < needed) {
    KOV_ERR("vector of " << available << " elements where " << needed << " are needed");
    KOV_ABORT;
  }
}

}  // namespace

// Each double is cast to T, so for short or int a value such as 2.7 becomes 2.
template <class T>
Vector<T>::Vector(const std::vector<double>& values)
    : TNT::Vector<T>(static_cast<int>(values.size())) {
  for (int i = 0; i < this->size(); ++i) (*this)[i] = static_cast<T>(values[i]);
}

template <class T>
Vector<T>::Vector(const Vector3& v) : TNT::Vector<T>(3) {
  for (int i = 0; i < 3; ++i) (*this)[i] = static_cast<T>(v[i]);
}

template <class T>
Vector<T>& Vector<T>::operator+=(const Vector& other) {
  RequireLength(this->size(), other.size());
  for (int i = 0; i < this->size(); ++i) (*this)[i] += other[i];
  return *this;
}

template <class T>
Vector<T>& Vector<T>::operator*=(const T& scalar) {
  for (T& e : *this) e *= scalar;
  return *this;
}

template <class T>
Vector<T> Vector<T>::operator*(const T& scalar) const {
  Vector result(*this);
  result *= scalar;
  return result;
}

template <class T>
T Vector<T>::ScalarProduct(const Vector& other) const {
  RequireLength(this->size(), other.size());
  T sum = T(0);
  for (int i = 0; i < this->size(); ++i) sum += (*this)[i] * other[i];
  return sum;
}

template <class T>
Matrix<T> Vector<T>::OuterProduct(const Vector& other) const {
  // The matrix is size(this) x size(other); an empty vector on either side gives a matrix with no
  // elements.
  Matrix<T> result(this->size(), other.size());
  for (int i = 0; i < this->size(); ++i)
    for (int j = 0; j < other.size(); ++j) result[i][j] = (*this)[i] * other[j];
  return result;
}

template <class T>
T Vector<T>::NormL1() const {
  T sum = T(0);
  // Adding from the last element, {1, -2, 3} sums as 3 + 2 + 1 = 6.
  for (int i = this->size() - 1; i >= 0; --i) sum += static_cast<T>(std::abs((*this)[i]));
  return sum;
}

template <class T>
void Vector<T>::GetSTLVector(std::vector<double>& out) const {
  out.resize(static_cast<size_t>(this->size()));
  for (int i = 0; i < this->size(); ++i) out[i] = static_cast<double>((*this)[i]);
}

template <class T>
std::vector<double> Vector<T>::GetSTLVector() const {
  std::vector<double> out;
  GetSTLVector(out);
  return out;
}

std::ostream& operator<<(std::ostream& os, const Vector<double>& v) {
  const std::ios_base::fmtflags flags = os.flags();
  // The console is recognised by a shared stream buffer, not by the stream object, so a stream
  // built on cout's buffer counts too.
  const bool console = os.rdbuf() == std::cout.rdbuf() || os.rdbuf() == std::cerr.rdbuf();
  if (console && v.size() <= 5) {
    os << "[ ";
    for (double e : v) {
      os.precision(10);
      os << e << " ";
    }
    os << "] ";
  } else {
    os.precision(10);
    os << v.size() << "\n";
    for (double e : v) {
      // The width applies only to the next output, so it is set again for every element.
      os.width(61);
      os.precision(53);
      os << e << " "
         << "\n";
    }
    os << "\n";
  }
  os.flags(flags);
  return os;
}

template class Vector<double>;
template class Vector<float>;
template class Vector<short>;
template class Vector<int>;

}  // namespace TARV
