#pragma once
// Vector4: four doubles by value; also the layout of the homogeneous 3-D point and of the
// quaternion.
//
// Print form: on the console "[ a b c d  ]" (note the two blanks before the bracket) at
// precision 10; elsewhere "4\r\n" then each element at precision 53 followed by " \r\n". The
// precision stays at the last value set.

#include <iosfwd>

namespace TARV {

class Vector4 {
 public:
  /// Leaves the elements unset.
  Vector4() = default;
  Vector4(double x, double y, double z, double w) : data_{x, y, z, w} {}

  double& operator[](int i) { return data_[i]; }
  const double& operator[](int i) const { return data_[i]; }
  double* begin() { return data_; }
  double* end() { return data_ + 4; }
  const double* begin() const { return data_; }
  const double* end() const { return data_ + 4; }

 private:
  double data_[4];
};

std::ostream& operator<<(std::ostream& os, const Vector4& v);

}  // namespace TARV
