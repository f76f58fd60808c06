/*
 * Converts a kernel's float taps into the 16-bit integer form and picks the scaling shift.
 * Rounding and scaling are done in double, and the logarithm in single precision. CreateIntKernels
 * and ComputeIntShift act only on the representation that Separable_ selects, while Transpose
 * turns both representations.
 */
#include "Filter/FilterKernel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TARV {

namespace {

// Rounds half up in double: 0.569912 * 32768 = 18674.87, plus 0.5 gives 18675.37, which floors to
// 18675.
short ScaledTap(float coefficient, float factor) {
  return static_cast<short>(
      std::floor(static_cast<double>(coefficient) * static_cast<double>(factor) + 0.5));
}

void ScaleVector(const Vector<float>& from, Vector<short>& to, int shift) {
  const float factor = std::ldexp(1.0f, shift);
  // The vector is reallocated only when the size changes, so an integer vector of the right length
  // is overwritten in place.
  if (to.size() != from.size()) to = Vector<short>(from.size());
  for (int i = 0; i < from.size(); ++i) to[i] = ScaledTap(from[i], factor);
}

float LargestMagnitude(const Vector<float>& v) {
  float m = 0.0f;
  for (int i = 0; i < v.size(); ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

// ceil(log2 x), the logarithm taken in single precision.
int CeilLog2(float x) {
  const float lg =
      static_cast<float>(std::log(static_cast<double>(x))) / static_cast<float>(std::log(2.0));
  return static_cast<int>(std::ceil(lg));
}

// True when the tap, rounded the way ScaledTap rounds it, stays at most 32767. For example, 0.5 at
// shift 16 gives 32768 and fails.
bool FitsShort(float m, int shift) {
  return std::floor(static_cast<double>(m) * std::ldexp(1.0, shift) + 0.5) <= 32767.0;
}

}  // namespace

void FilterKernel::SetSeparable(const Vector<float>& horizontal, const Vector<float>& vertical,
                                bool clear) {
  KernelH_ = horizontal;
  KernelV_ = vertical;
  Separable_ = true;
  Shift2D_ = ShiftH_ = ShiftV_ = 0;
  if (clear) ClearIntKernels();
}

void FilterKernel::ClearIntKernels() {
  if (Separable_) {
    KernelHInt_ = Vector<short>(KernelH_.size());
    KernelVInt_ = Vector<short>(KernelV_.size());
    ShiftH_ = ShiftV_ = 0;
  } else {
    Kernel2DInt_ = Matrix<short>(Kernel2D_.num_rows(), Kernel2D_.num_cols());
    Shift2D_ = 0;
  }
}

void FilterKernel::CreateIntKernels(int shift2D, int shiftHorizontal, int shiftVertical) {
  if (Separable_) {
    ScaleVector(KernelH_, KernelHInt_, shiftHorizontal);
    ScaleVector(KernelV_, KernelVInt_, shiftVertical);
    ShiftH_ = shiftHorizontal;
    ShiftV_ = shiftVertical;
    return;
  }
  const int rows = Kernel2D_.num_rows(), cols = Kernel2D_.num_cols();
  if (Kernel2DInt_.num_rows() != rows || Kernel2DInt_.num_cols() != cols)
    Kernel2DInt_ = Matrix<short>(rows, cols);
  const float factor = std::ldexp(1.0f, shift2D);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) Kernel2DInt_[r][c] = ScaledTap(Kernel2D_[r][c], factor);
  Shift2D_ = shift2D;
}

int FilterKernel::ComputeIntShift(int inputBits, int accumulatorBits) const {
  float l1 = 0.0f, m = 0.0f;
  if (Separable_) {
    l1 = std::max(KernelH_.NormL1(), KernelV_.NormL1());
    m = std::max(LargestMagnitude(KernelH_), LargestMagnitude(KernelV_));
  } else {
    l1 = Kernel2D_.NormL1();
    float largest = 0.0f, smallest = 0.0f;
    Kernel2D_.GetMinMax(largest, smallest);
    m = std::max(std::fabs(largest), std::fabs(smallest));
  }
  // Accumulator rule: the bits left after inputs of inputBits bits and a sum whose gain the L1
  // norm bounds. For bytes and a kernel with L1 norm 1, that is 31 - 8 - 0 = 23.
  const int s1 = accumulatorBits - inputBits - CeilLog2(l1);
  if (FitsShort(m, s1)) return s1;
  // Coefficient rule: it places the largest tap in the upper half of the 16-bit range. For box 4
  // the largest tap is 0.25, so 15 - (-2) = 17; 0.25 * 2^17 = 32768 fails, so 16 is returned.
  const int s2 = 15 - CeilLog2(m);
  return FitsShort(m, s2) ? s2 : s2 - 1;
}

// Both representations are turned whatever Separable_ says. Shift2D_ stays, because transposing
// moves taps without changing them.
void FilterKernel::Transpose() {
  Kernel2DInt_ = Kernel2DInt_.Transpose();
  Kernel2D_ = Kernel2D_.Transpose();
  std::swap(KernelHInt_, KernelVInt_);
  std::swap(KernelH_, KernelV_);
  std::swap(ShiftH_, ShiftV_);
}

}  // namespace TARV
