#pragma once
// The kernel of a convolution in every form the filtering needs: a 2-D kernel or a separable
// pair (horizontal, vertical), each as floats and as 16-bit integers.
//
// The integer form stands for the float form scaled by 2^shift and rounded half up, so that an
// unsigned char image can be filtered in integer arithmetic: the sum of integer products is
// shifted right by the shift. ComputeIntShift picks the shift: as large as the accumulator
// allows for a full sum of products of inputs of the given bit width, but never so large that
// a coefficient leaves the 16-bit range. For a normalised kernel on bytes that is the second
// rule: the largest tap lands in the upper half of the 16-bit range, e.g. the Gaussian of sigma
// 0.7 with taps (0.009620 0.205424 0.569912 0.205424 0.009620) gets shift 15 and integer taps
// (315 6731 18675 6731 315), a box of 3 gets 21845 with shift 16 and a box of 2 gets 16384 with
// shift 15 (never 32768, which does not fit).
//
// Only the representation in use (separable or 2-D) is kept consistent; the other keeps what it
// held.

#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

namespace TARV {

class FilterKernel {
 public:
  FilterKernel() = default;

  /// The float vectors become copies of the arguments; separable; all shifts 0. With `clear`,
  /// ClearIntKernels follows.
  void SetSeparable(const Vector<float>& horizontal, const Vector<float>& vertical, bool clear);
  /// Integer form of the representation in use: the float form's shape, all zeros, shifts 0.
  void ClearIntKernels();
  /// Integer form of the representation in use: floor(coefficient * 2^shift + 0.5).
  void CreateIntKernels(int shift2D, int shiftHorizontal, int shiftVertical);
  /// The shift for inputs of `inputBits` bits summed in an accumulator of `accumulatorBits`.
  int ComputeIntShift(int inputBits, int accumulatorBits) const;
  /// Turns the kernel by 90 degrees: 2-D kernels transposed, horizontal and vertical parts and
  /// their shifts exchanged. Twice restores the kernel.
  void Transpose();

  Matrix<short> Kernel2DInt_;
  Matrix<float> Kernel2D_;
  Vector<short> KernelHInt_;
  Vector<short> KernelVInt_;
  Vector<float> KernelH_;
  Vector<float> KernelV_;
  bool Separable_ = false;
  int Shift2D_ = 0;
  int ShiftH_ = 0;
  int ShiftV_ = 0;
};

}  // namespace TARV
