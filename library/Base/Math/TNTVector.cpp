/*
 * Out-of-line members of TNT::Vector. initialize is the only allocator: construction goes through
 * it and then fills with set or copy, and copy assignment reaches it only through newsize, so a
 * block is replaced only when the size changes. The + and - operators check that b is long enough,
 * then work on a copy of a. The instantiations at the end match the extern declarations of the
 * header.
 */
#include "Base/Math/TNTVector.h"

#include <algorithm>
#include <utility>

#include "Base/Common/Diagnostics.h"

namespace TNT {

template <class T>
void Vector<T>::initialize(int n) {
  // A negative size is reported through KOV_ERR before KOV_ABORT, so no block is ever made for it.
  if (n < 0) {
    KOV_ERR("invalid vector size " << n);
    KOV_ABORT;
  }
  // A size of 0 stores no block, so begin() and end() are both null. new T[n] leaves arithmetic
  // elements unset, which is why newsize promises nothing about them.
  data_.reset(n > 0 ? new T[n] : nullptr);
  size_ = n;
}

template <class T>
Vector<T>::Vector(int n) : Vector(n, T(0)) {}

template <class T>
Vector<T>::Vector(int n, const T& value) {
  initialize(n);
  set(value);
}

template <class T>
Vector<T>::Vector(const Vector& other) {
  initialize(other.size_);
  copy(other.begin());
}

template <class T>
Vector<T>::Vector(Vector&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

template <class T>
Vector<T>& Vector<T>::operator=(const Vector& other) {
  // Comparing blocks catches self-assignment. It also catches two empty vectors, whose null blocks
  // compare equal, and both of those already have size 0.
  if (data_ == other.data_) return *this;
  newsize(other.size_);
  copy(other.begin());
  return *this;
}

template <class T>
Vector<T>& Vector<T>::operator=(Vector&& other) noexcept {
  if (this != &other) {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

template <class T>
void Vector<T>::newsize(int n) {
  if (n == size_) return;
  initialize(n);
}

template <class T>
void Vector<T>::destroy() {
  data_.reset();
  size_ = 0;
}

template <class T>
void Vector<T>::set(const T& value) {
  std::fill(begin(), end(), value);
}

template <class T>
void Vector<T>::copy(const T* values) {
  // The guard keeps an empty vector from reading values, which may be null then.
  if (size_ > 0) std::copy(values, values + size_, begin());
}

template <class T>
Vector<T> operator+(const Vector<T>& a, const Vector<T>& b) {
  // b may be longer than a and its extra elements are ignored, so sizes 2 and 3 give a result of
  // size 2.
  if (b.size() < a.size()) {
    KOV_ERR("vector sizes " << a.size() << " and " << b.size() << " do not match");
    KOV_ABORT;
  }
  Vector<T> r(a);
  for (int i = 0; i < a.size(); ++i) r[i] += b[i];
  return r;
}

template <class T>
Vector<T> operator-(const Vector<T>& a, const Vector<T>& b) {
  if (b.size() < a.size()) {
    KOV_ERR("vector sizes " << a.size() << " and " << b.size() << " do not match");
    KOV_ABORT;
  }
  Vector<T> r(a);
  for (int i = 0; i < a.size(); ++i) r[i] -= b[i];
  return r;
}

#define KOV_INSTANTIATE(T)                                              \
  template class Vector<T>;                                             \
  template Vector<T> operator+(const Vector<T>& a, const Vector<T>& b); \
  template Vector<T> operator-(const Vector<T>& a, const Vector<T>& b);
KOV_INSTANTIATE(double)
KOV_INSTANTIATE(float)
KOV_INSTANTIATE(short)
KOV_INSTANTIATE(int)
#undef KOV_INSTANTIATE

}  // namespace TNT
