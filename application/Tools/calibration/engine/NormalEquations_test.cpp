#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Tools/calibration/engine/NormalEquations.h"

using namespace TARV;

namespace KOV {
namespace {

// Images of 100 x 50 pixels, all masked but every seventh: several blocks of pixels, the last
// one partly filled. Derivative p of pixel k is about (k mod (p + 3)) − 1, taken over a step of
// 0.3: its quotients fill every digit of a double, so their sums depend on the order they are
// added in.
class PixelNormalEquationsTest : public ::testing::Test {
 protected:
  static constexpr unsigned kWidth = 100, kHeight = 50;
  static constexpr size_t kParameters = 3;
  static constexpr double kStep = 0.3;

  void SetUp() override {
    measured.Init(kWidth, kHeight, 1);
    rendered.Init(kWidth, kHeight, 1);
    mask.Init(kWidth, kHeight, 1);
    for (size_t k = 0; k < measured.GetPixelCount(); ++k) {
      rendered.GetImageData()[k] = 100.0f;
      measured.GetImageData()[k] = 100.0f + 0.1f * static_cast<float>(k % 23) - 1.1f;
      mask.GetImageData()[k] = k % 7 == 0 ? 0 : 1;
    }
  }

  double Derivative(size_t p, size_t k) const { return static_cast<double>(k % (p + 3)) - 1.0; }

  // N and y of `threads` threads for the parameters at global rows 4, 1 and 6 of a system of 8.
  void Sums(unsigned threads, Matrix<double>& N, Vector<double>& y, double& sum, size_t& count) {
    PixelNormalEquations system(measured, rendered, mask, kParameters);
    for (size_t p = 0; p < kParameters; ++p) {
      Image<float> forward(rendered), backward(rendered);
      for (size_t k = 0; k < rendered.GetPixelCount(); ++k) {
        forward.GetImageData()[k] += static_cast<float>(Derivative(p, k) * kStep);
        backward.GetImageData()[k] -= static_cast<float>(Derivative(p, k) * kStep);
      }
      system.SetCentralDerivative(p, forward, mask, backward, mask, kStep);
    }
    ResizeAndZero(N, y, 8);
    system.Accumulate(N, y, {4, 1, 6}, 0, sum, count, threads);
  }

  Image<float> measured, rendered;
  Image<unsigned char> mask;
};

TEST_F(PixelNormalEquationsTest, SumsOverTheMaskedPixelsAtTheParametersRows) {
  Matrix<double> N;
  Vector<double> y;
  double sum = 0.0;
  size_t count = 0;
  Sums(1, N, y, sum, count);
  const unsigned rows[] = {4, 1, 6};
  double JJ[3][3] = {}, Jr[3] = {}, squares = 0.0;
  size_t masked = 0;
  for (size_t k = 0; k < measured.GetPixelCount(); ++k) {
    if (mask.GetImageData()[k] == 0) continue;
    ++masked;
    const double r = static_cast<double>(measured.GetImageData()[k]) - 100.0;
    squares += r * r;
    for (size_t a = 0; a < 3; ++a) {
      Jr[a] += r * Derivative(a, k);
      for (size_t b = 0; b < 3; ++b) JJ[a][b] += Derivative(a, k) * Derivative(b, k);
    }
  }
  EXPECT_EQ(count, masked);
  EXPECT_NEAR(sum, squares, 1e-9 * squares);
  for (size_t a = 0; a < 3; ++a) {
    EXPECT_NEAR(y[rows[a]], Jr[a], 1e-4 * (std::abs(Jr[a]) + 1.0)) << a;
    for (size_t b = 0; b < 3; ++b)
      EXPECT_NEAR(N[rows[a]][rows[b]], JJ[a][b], 1e-4 * (std::abs(JJ[a][b]) + 1.0)) << a << b;
  }
  // Rows and columns of other parameters stay 0.
  for (const unsigned other : {0u, 2u, 3u, 5u, 7u}) {
    EXPECT_EQ(y[other], 0.0);
    for (unsigned b = 0; b < 8; ++b) EXPECT_EQ(N[other][b] + N[b][other], 0.0);
  }
}

TEST_F(PixelNormalEquationsTest, SumsDoNotDependOnTheNumberOfThreads) {
  Matrix<double> one, several;
  Vector<double> yOne, ySeveral;
  double sumOne = 0.0, sumSeveral = 0.0;
  size_t countOne = 0, countSeveral = 0;
  Sums(1, one, yOne, sumOne, countOne);
  for (const unsigned threads : {2u, 8u}) {
    Sums(threads, several, ySeveral, sumSeveral, countSeveral);
    EXPECT_EQ(sumSeveral, sumOne) << threads;
    for (int a = 0; a < 8; ++a) {
      EXPECT_EQ(ySeveral[a], yOne[a]) << threads;
      for (int b = 0; b < 8; ++b) EXPECT_EQ(several[a][b], one[a][b]) << threads;
    }
  }
}

}  // namespace
}  // namespace KOV
