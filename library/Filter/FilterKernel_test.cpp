/*
 * Checks the kernels that the Gauss and Mean filters build for byte images: their float taps,
 * shifts and integer taps. Also checks ComputeIntShift's two rules for other input widths, single
 * taps and 2-D kernels, and how FilterKernel clears and transposes.
 */
#include "Filter/FilterKernel.h"

#include <gtest/gtest.h>

#include "Base/Image/Image.h"
#include "Filter/Gauss.h"
#include "Filter/Mean.h"

namespace TARV {
namespace {

// The kernels the filters build for bytes: float taps, shift and integer taps.
TEST(FilterKernel, ByteKernelsOfTheFiltersGetTheirShiftAndIntegerTaps) {
  struct Case {
    const char* name;
    FilterKernel kernel;
    std::vector<float> taps;
    int shift;
    std::vector<short> intTaps;
  };
  // The kernel is whatever Kernel_ holds after one Filter call. With three channels, Gauss::Filter
  // takes the general convolution instead of the single-channel pass cascade.
  const auto gauss = [](double sigma) {
    Gauss<unsigned char, unsigned char> g;
    g.Sigma_ = sigma;
    g.BorderHandling_ = TBH_same;
    Image<unsigned char> src(8, 8, 3), dst;
    g.Filter(src, dst);
    return g.Kernel_;
  };
  // Same approach for Mean with a box of `size` taps; its default border handling is kept.
  const auto box = [](int size) {
    Mean<unsigned char, unsigned char> m;
    m.Size_ = size;
    Image<unsigned char> src(8, 8, 3), dst;
    m.Filter(src, dst);
    return m.Kernel_;
  };
  // Box 4 shows the fallback: at shift 17, 0.25 would become 32768, so the shift is 16 and the tap
  // 16384.
  const Case cases[] = {
      {"gauss 0.7",
       gauss(0.7),
       {0.009620f, 0.205424f, 0.569912f, 0.205424f, 0.009620f},
       15,
       {315, 6731, 18675, 6731, 315}},
      {"gauss 1.0",
       gauss(1.0),
       {0.004433f, 0.054006f, 0.242036f, 0.399050f, 0.242036f, 0.054006f, 0.004433f},
       16,
       {291, 3539, 15862, 26152, 15862, 3539, 291}},
      {"box 3", box(3), {1 / 3.f, 1 / 3.f, 1 / 3.f}, 16, {21845, 21845, 21845}},
      {"box 2", box(2), {0.5f, 0.5f}, 15, {16384, 16384}},
      {"box 4", box(4), {0.25f, 0.25f, 0.25f, 0.25f}, 16, {16384, 16384, 16384, 16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterKernel& k = c.kernel;
    ASSERT_TRUE(k.Separable_);
    ASSERT_EQ(k.KernelH_.size(), static_cast<int>(c.taps.size()));
    for (int i = 0; i < k.KernelH_.size(); ++i) {
      // The expected taps carry six decimals, so the tolerance is half of their last digit.
      EXPECT_NEAR(k.KernelH_[i], c.taps[i], 5e-7);
      EXPECT_EQ(k.KernelHInt_[i], c.intTaps[i]);
      // The filters build both directions from one tap vector, so the vertical integer taps equal
      // the horizontal ones.
      EXPECT_EQ(k.KernelVInt_[i], c.intTaps[i]);
    }
    EXPECT_EQ(k.ShiftH_, c.shift);
    EXPECT_EQ(k.ShiftV_, c.shift);
  }
}

TEST(FilterKernel, ShiftsForOtherInputsAndSingleTaps) {
  FilterKernel k;
  k.SetSeparable(Vector<float>(1, 1.0f), Vector<float>(1, 1.0f), true);
  // The accumulator rule's 23 is too large, and the coefficient rule's 15 fails as well, which
  // leaves 14.
  EXPECT_EQ(k.ComputeIntShift(8, 31), 14);  // 32768 would not fit
  k.SetSeparable(Vector<float>(2, 0.5f), Vector<float>(2, 0.5f), true);
  // 31 - 32 - 0 = -1, and 0.5 * 2^-1 fits, so the negative shift stands.
  EXPECT_EQ(k.ComputeIntShift(32, 31), -1);  // float images: the accumulator rule
  // Wide inputs: the accumulator rule holds before the coefficient rule (which would give 22).
  k.SetSeparable(Vector<float>(128, 1 / 128.f), Vector<float>(128, 1 / 128.f), true);
  // 31 - 16 - 0 = 15, and 1/128 * 2^15 = 256 fits.
  EXPECT_EQ(k.ComputeIntShift(16, 31), 15);
  // 2-D: L1 norm over all coefficients, magnitude of the most negative one.
  FilterKernel d;
  d.Kernel2D_ = Matrix<float>(1, 3);
  d.Kernel2D_[0][0] = -0.75f;
  d.Kernel2D_[0][2] = 0.25f;
  // L1 is 1.0, and the largest magnitude, 0.75, comes from the minimum. The shift 23 fails, and 15
  // - 0 = 15 gives a tap of -24576.
  EXPECT_EQ(d.ComputeIntShift(8, 31), 15);
  d.CreateIntKernels(15, 0, 0);
  // -0.75 * 32768 + 0.5 = -24575.5, which floors to -24576. Rounding is half up, not away from
  // zero.
  EXPECT_EQ(d.Kernel2DInt_[0][0], -24576);
  EXPECT_EQ(d.Kernel2DInt_[0][2], 8192);
  EXPECT_EQ(d.Shift2D_, 15);
}

TEST(FilterKernel, DefaultClearAndTranspose) {
  FilterKernel k;
  EXPECT_FALSE(k.Separable_);
  EXPECT_EQ(k.Kernel2D_.num_rows(), 0);
  EXPECT_EQ(k.Kernel2DInt_.num_cols(), 0);

  Vector<float> h(5, 0.2f), v(3, 1 / 3.f);
  k.SetSeparable(h, v, false);
  k.CreateIntKernels(0, 15, 16);
  // 0.2 * 2^15 = 6553.6, which rounds to 6554.
  EXPECT_EQ(k.KernelHInt_[0], 6554);
  k.Transpose();
  EXPECT_EQ(k.KernelH_.size(), 3);
  EXPECT_EQ(k.KernelV_.size(), 5);
  // After the turn, the horizontal part is v, 1/3 at shift 16, which gives 21845.
  EXPECT_EQ(k.KernelHInt_[0], 21845);
  EXPECT_EQ(k.ShiftH_, 16);
  EXPECT_EQ(k.ShiftV_, 15);
  k.Transpose();
  EXPECT_EQ(k.KernelHInt_[0], 6554);
  EXPECT_EQ(k.ShiftH_, 15);

  // SetSeparable zeroes all three shifts. With clear, the integer vectors become zeros of the new
  // float sizes.
  k.SetSeparable(h, h, true);
  ASSERT_EQ(k.KernelHInt_.size(), 5);
  ASSERT_EQ(k.KernelVInt_.size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(k.KernelHInt_[i] | k.KernelVInt_[i], 0);
  EXPECT_EQ(k.ShiftH_ | k.ShiftV_ | k.Shift2D_, 0);

  FilterKernel m;
  m.Kernel2D_ = Matrix<float>(2, 3);
  m.Kernel2D_[0][2] = 7.0f;
  m.CreateIntKernels(1, 0, 0);
  m.Transpose();
  EXPECT_EQ(m.Kernel2D_.num_rows(), 3);
  EXPECT_EQ(m.Kernel2D_.num_cols(), 2);
  EXPECT_EQ(m.Kernel2D_[2][0], 7.0f);
  // The 2-D integer matrix turns with the float one: 7 * 2^1 = 14 moves from (0, 2) to (2, 0).
  EXPECT_EQ(m.Kernel2DInt_[2][0], 14);
  EXPECT_FALSE(m.Separable_);
}

}  // namespace
}  // namespace TARV
