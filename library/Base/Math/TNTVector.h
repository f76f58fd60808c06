#pragma once
// TNT::Vector<T>: the owning, contiguous vector at the bottom of the vector layer.
//
// One heap block of size() elements, copied deeply. Assignment between vectors of the same size
// reuses the block, and newsize() does not initialise, so a vector that is refilled in a loop
// allocates once. Indexing is 0-based with [] and 1-based with ():  v(1) == v[0].
//
// Instantiated for double, float, short and int.

#include <cstddef>
#include <memory>

namespace TNT {

template <class T>
class Vector {
 public:
  typedef T value_type;

  Vector() = default;
  /// n zeros.
  explicit Vector(int n);
  /// n copies of value.
  Vector(int n, const T& value);
  Vector(const Vector& other);
  Vector(Vector&& other) noexcept;
  ~Vector() = default;

  /// Nothing for self-assignment; reallocates only when the sizes differ.
  Vector& operator=(const Vector& other);
  Vector& operator=(Vector&& other) noexcept;

  /// Nothing when n equals the size; otherwise a new block of n unspecified elements.
  void newsize(int n);
  /// Releases the block; the size becomes 0.
  void destroy();
  /// Every element becomes value.
  void set(const T& value);
  /// Copies size() elements from the array.
  void copy(const T* values);

  int size() const { return size_; }
  int dim() const { return size_; }

  T& operator[](int i) { return data_[i]; }
  const T& operator[](int i) const { return data_[i]; }
  /// 1-based access.
  T& operator()(int i) { return data_[i - 1]; }
  const T& operator()(int i) const { return data_[i - 1]; }

  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

 private:
  void initialize(int n);

  std::unique_ptr<T[]> data_;
  int size_ = 0;
};

/// a[i] + b[i] over a's size. Requires size(b) >= size(a).
template <class T>
Vector<T> operator+(const Vector<T>& a, const Vector<T>& b);
/// a[i] - b[i] over a's size. Requires size(b) >= size(a).
template <class T>
Vector<T> operator-(const Vector<T>& a, const Vector<T>& b);

extern template class Vector<double>;
extern template class Vector<float>;
extern template class Vector<short>;
extern template class Vector<int>;

}  // namespace TNT
