#pragma once
// Vector2: two doubles by value, the image point type of the geometry code.

#include <iosfwd>

namespace TARV {

template <class T>
class Vector;

class Vector2 {
 public:
  /// Leaves the elements unset.
  Vector2() = default;
  Vector2(double x, double y) : data_{x, y} {}
  /// The first two elements of v, which must have at least two.
  explicit Vector2(const Vector<double>& v);

  double& operator[](int i) { return data_[i]; }
  const double& operator[](int i) const { return data_[i]; }
  double* begin() { return data_; }
  double* end() { return data_ + 2; }
  const double* begin() const { return data_; }
  const double* end() const { return data_ + 2; }

 private:
  double data_[2];
};

}  // namespace TARV
