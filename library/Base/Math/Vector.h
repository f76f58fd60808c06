#pragma once
// TARV::Vector<T>: the general vector of the library, a TNT::Vector with arithmetic,
// conversions to and from std::vector<double> and Vector3, and the print form.
//
// Print form of Vector<double> (operator<<): on the console (a stream sharing the buffer of
// std::cout or std::cerr) a vector of at most 5 elements is written "[ a b c ] " at precision 10;
// otherwise the size on one line, then one element per line, 61 characters wide at precision 53,
// then an empty line. The stream's flags are restored, its precision stays at the last value set.
//
// Instantiated for double, float, short and int.

#include <iosfwd>
#include <utility>
#include <vector>

#include "Base/Math/TNTVector.h"

namespace TARV {

template <class T>
class Matrix;
class Vector3;

template <class T>
class Vector : public TNT::Vector<T> {
 public:
  Vector() = default;
  /// n zeros.
  explicit Vector(int n) : TNT::Vector<T>(n) {}
  /// n copies of value.
  Vector(int n, const T& value) : TNT::Vector<T>(n, value) {}
  Vector(const Vector& other) = default;
  Vector(Vector&& other) noexcept = default;
  Vector(const TNT::Vector<T>& other) : TNT::Vector<T>(other) {}
  Vector(TNT::Vector<T>&& other) noexcept : TNT::Vector<T>(std::move(other)) {}
  /// Same size and elements.
  Vector(const std::vector<double>& values);
  /// Three elements.
  Vector(const Vector3& v);
  virtual ~Vector() = default;

  Vector& operator=(const Vector& other) = default;
  Vector& operator=(Vector&& other) noexcept = default;

  void Fill(const T& value) { this->set(value); }

  /// Element-wise over this vector's size; other must be at least as long.
  Vector& operator+=(const Vector& other);
  Vector& operator*=(const T& scalar);
  Vector operator*(const T& scalar) const;

  /// Sum of this[i] * other[i] over this vector's size, from element 0; other must be at least
  /// as long.
  T ScalarProduct(const Vector& other) const;
  /// size(this) x size(other) matrix with [i][j] = this[i] * other[j].
  Matrix<T> OuterProduct(const Vector& other) const;
  /// Sum of absolute values, added from the last element to the first in T.
  T NormL1() const;

  void GetSTLVector(std::vector<double>& out) const;
  std::vector<double> GetSTLVector() const;
};

std::ostream& operator<<(std::ostream& os, const Vector<double>& v);

extern template class Vector<double>;
extern template class Vector<float>;
extern template class Vector<short>;
extern template class Vector<int>;

}  // namespace TARV
