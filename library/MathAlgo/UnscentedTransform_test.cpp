/*
 * Tests the unscented transform through FunctionTransform, a subclass whose Transform_ calls a
 * given function and counts the calls. The tests check the sigma points and weights of the
 * defaults against worked numbers. They check that the weighted spread of the points reproduces P,
 * and that a linear map yields A x̄ and A P Aᵀ with either square root. They also check the return
 * codes of the negligible-covariance and failure paths. The last two tests run transforms on
 * several threads and one transform inside another, exercising the per-thread, per-level scratch
 * storage.
 */
#include "MathAlgo/UnscentedTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Base/Common/BaseException.h"

namespace TARV {
namespace {

// A transform of a given function, with its knobs and sigma points open to the tests.
class FunctionTransform : public UnscentedTransform {
 public:
  using Function = std::function<int(const Vector<double>&, Vector<double>&)>;
  explicit FunctionTransform(Function f) : f_(std::move(f)) {}

  using UnscentedTransform::ComputeSigmaPoints_;
  void SetUseSVD(bool useSVD) { UseSVD_ = useSVD; }
  void SetAlpha(double alpha) { Alpha_ = alpha; }
  // Counts every call of Transform_, on the mean and on each sigma point alike.
  int calls = 0;

 protected:
  int Transform_(const Vector<double>& src, Vector<double>& dst) override {
    ++calls;
    return f_(src, dst);
  }

 private:
  Function f_;
};

// Copies the values into the matrix in storage order from begin(), so the literals in these tests
// are written in that order.
Matrix<double> Mat(int rows, int cols, std::initializer_list<double> values) {
  Matrix<double> m(rows, cols);
  double* e = m.begin();
  for (double v : values) *e++ = v;
  return m;
}

Vector<double> Vec(std::initializer_list<double> values) {
  return Vector<double>(std::vector<double>(values));
}

FunctionTransform::Function Linear(const Matrix<double>& A) {
  return [A](const Vector<double>& x, Vector<double>& y) {
    y = A * x;
    return 0;
  };
}

::testing::AssertionResult Near(const Matrix<double>& a, const Matrix<double>& b, double tol) {
  if (a.num_rows() != b.num_rows() || a.num_cols() != b.num_cols())
    return ::testing::AssertionFailure() << "shape " << a.num_rows() << "x" << a.num_cols();
  // Each element may differ by tol times (1 + |b|), which is relative for large values and
  // absolute near zero. The negated comparison also fails on NaN, and a tol of 0 asks for
  // bit-equal results.
  for (int k = 0; k < a.size(); ++k)
    if (!(std::fabs(a.begin()[k] - b.begin()[k]) <= tol * (1 + std::fabs(b.begin()[k]))))
      return ::testing::AssertionFailure()
             << "element " << k << ": " << a.begin()[k] << " vs " << b.begin()[k];
  return ::testing::AssertionSuccess();
}

TEST(UnscentedTransformTest, SigmaPointsAndWeightsOfTheDefaults) {
  FunctionTransform ut(Linear(Mat(1, 1, {1})));
  std::vector<SigmaPoint> list;
  // In one dimension with P = 4: t = 4, S = 1, λ = 1e-6·1 − 1 = −0.999999, so n + λ = 1e-6 and g =
  // sqrt(4·1e-6) = 0.002.
  ASSERT_EQ(ut.ComputeSigmaPoints_(Vec({0}), Mat(1, 1, {4}), list), 0);
  ASSERT_EQ(list.size(), 3u);
  const double points[] = {0, 0.002, -0.002};
  // Wm(0) = λ/(n + λ) = −999999 and Wm(i) = 1/(2·1e-6) = 500000; Wc(0) adds 1 − α² + β = 2.999999,
  // giving −999996.000001.
  const double wm[] = {-999999, 500000, 500000};
  const double wc[] = {-999996.000001, 500000, 500000};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(list[i].point.size(), 1);
    EXPECT_NEAR(list[i].point[0], points[i], 1e-15) << i;
    EXPECT_NEAR(list[i].weightMean, wm[i], 1e-6) << i;
    EXPECT_NEAR(list[i].weightCov, wc[i], 1e-6) << i;
  }

  Vector<double> mean;
  Matrix<double> cov;
  // Despite weights near a million in magnitude, the identity map must return mean 0 and variance
  // 4 within 1e-8.
  EXPECT_EQ(ut.Transform(Vec({0}), Mat(1, 1, {4}), mean, cov), 0);
  EXPECT_NEAR(mean[0], 0, 1e-9);
  EXPECT_TRUE(Near(cov, Mat(1, 1, {4}), 1e-8));
}

TEST(UnscentedTransformTest, SigmaPointsSpreadWithTheCovariance) {
  // Sum of Wc (X - x̄)(X - x̄)ᵀ over the points is P for either square root.
  const Matrix<double> P = Mat(3, 3, {4, 1, 0.5, 1, 3, -0.2, 0.5, -0.2, 2});
  const Vector<double> x = Vec({1, -2, 3});
  for (bool useSVD : {true, false}) {
    FunctionTransform ut(Linear(Mat(1, 1, {1})));
    ut.SetUseSVD(useSVD);
    ut.SetAlpha(0.5);
    // Nine entries go in; with n = 3 the list must come back with exactly seven.
    std::vector<SigmaPoint> list(9);  // reused entries: the list shrinks to 2n + 1
    ASSERT_EQ(ut.ComputeSigmaPoints_(x, P, list), 0);
    ASSERT_EQ(list.size(), 7u);
    Matrix<double> sum(3, 3);
    double weights = 0;
    // The centre point adds nothing because it equals x̄. Each of the other six carries 1/(2(n +
    // λ)) and lies on the (n + λ) P spread, so the sum is P; with α = 0.5, λ = −2.25 and n + λ =
    // 0.75.
    for (const SigmaPoint& s : list) {
      weights += s.weightMean;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          sum[i][j] += s.weightMean * (s.point[i] - x[i]) * (s.point[j] - x[j]);
    }
    EXPECT_NEAR(weights, 1.0, 1e-12);
    EXPECT_TRUE(Near(sum, P, 1e-12)) << (useSVD ? "SVD" : "Cholesky");
  }
}

TEST(UnscentedTransformTest, LinearFunctionGivesAPAt) {
  const Matrix<double> A = Mat(2, 3, {1, 2, 3, -1, 0.5, 4});  // 3-D in, 2-D out
  const Matrix<double> P = Mat(3, 3, {4, 1, 0.5, 1, 3, -0.2, 0.5, -0.2, 2});
  const Vector<double> x = Vec({1, -2, 3});
  const Vector<double> expectedMean = A * x;
  const Matrix<double> expectedCov = (A * P) * A.Transpose();
  for (bool useSVD : {true, false}) {
    for (double alpha : {0.001, 1.0}) {
      FunctionTransform ut(Linear(A));
      ut.SetUseSVD(useSVD);
      ut.SetAlpha(alpha);
      Vector<double> mean;
      Matrix<double> cov;
      ASSERT_EQ(ut.Transform(x, P, mean, cov), 0);
      ASSERT_EQ(mean.size(), 2);
      EXPECT_NEAR(mean[0], expectedMean[0], 1e-7);
      EXPECT_NEAR(mean[1], expectedMean[1], 1e-7);
      EXPECT_TRUE(Near(cov, expectedCov, 1e-7)) << useSVD << " " << alpha;
      // f runs once on the mean and once on each of the 2·3 + 1 sigma points.
      EXPECT_EQ(ut.calls, 1 + 7);
    }
  }
}

TEST(UnscentedTransformTest, SemidefiniteCovarianceWithSVD) {
  // A rank-one covariance: the SVD root drops the null direction, Cholesky cannot factor it.
  const Matrix<double> P = Mat(2, 2, {1, 1, 1, 1});
  const Matrix<double> A = Mat(1, 2, {2, -1});
  FunctionTransform ut(Linear(A));
  Vector<double> mean;
  Matrix<double> cov;
  // UseSVD_ is true by default. A = (2, −1) gives A P = (1, 1) and A P Aᵀ = 2 − 1 = 1.
  ASSERT_EQ(ut.Transform(Vec({0, 0}), P, mean, cov), 0);
  EXPECT_TRUE(Near(cov, Mat(1, 1, {1}), 1e-7));
}

TEST(UnscentedTransformTest, NegligibleCovarianceCallsTheFunctionOnce) {
  // The negative trace −0.5 and the trace 2e-17 both fall below DBL_EPSILON, so every case takes
  // the single-call path; only a negative result of f fails there.
  struct Case {
    const char* name;
    Matrix<double> cov;
    int fResult;
    int expected;
  } cases[] = {
      {"zero", Mat(2, 2, {0, 0, 0, 0}), 0, 0},
      {"negative trace", Mat(2, 2, {-1, 0, 0, 0.5}), 0, 0},
      {"below DBL_EPSILON", Mat(2, 2, {1e-17, 0, 0, 1e-17}), 0, 0},
      {"positive result of f is success here", Mat(2, 2, {0, 0, 0, 0}), 1, 0},
      {"negative result of f", Mat(2, 2, {0, 0, 0, 0}), -1, -1},
  };
  for (const Case& c : cases) {
    const int fResult = c.fResult;
    FunctionTransform ut([fResult](const Vector<double>& x, Vector<double>& y) {
      y = Vector<double>(3, x[0] + x[1]);
      return fResult;
    });
    Vector<double> mean;
    // A 1 x 1 covariance holding 5 checks that covOut is resized to m x m and zeroed rather than
    // kept.
    Matrix<double> cov(1, 1);
    cov[0][0] = 5;
    EXPECT_EQ(ut.Transform(Vec({1, 2}), c.cov, mean, cov), c.expected) << c.name;
    EXPECT_EQ(ut.calls, 1) << c.name;
    if (c.expected != 0) continue;
    // On the mean (1, 2), f gives three copies of 1 + 2 = 3.
    EXPECT_EQ(mean[2], 3) << c.name;
    ASSERT_EQ(cov.num_rows(), 3) << c.name;
    ASSERT_EQ(cov.num_cols(), 3) << c.name;
    for (double e : cov) EXPECT_EQ(e, 0) << c.name;
  }
}

// Every covariance here has a trace well above DBL_EPSILON, so none takes the negligible path.
// With x̄ = (0, 0) both coordinates of the mean are zero, so the sign tests below pick out sigma
// points off the centre.
TEST(UnscentedTransformTest, Failures) {
  const Matrix<double> P = Mat(2, 2, {1, 0, 0, 1});
  const Vector<double> x = Vec({0, 0});
  struct Case {
    const char* name;
    FunctionTransform::Function f;
    Matrix<double> cov;
    bool useSVD;
    int expected;
  } cases[] = {
      {"f fails on the mean",
       [](const Vector<double>&, Vector<double>& y) {
         y = Vector<double>(1);
         // Outside the negligible path, a positive result on the mean counts as failure, giving
         // −1.
         return 1;
       },
       P, true, -1},
      {"f fails on a sigma point",
       [](const Vector<double>& s, Vector<double>& y) {
         y = Vector<double>(1, s[0]);
         return s[0] > 0 ? -1 : 0;
       },
       P, true, 1},
      {"f gives NaN for a sigma point",
       [](const Vector<double>& s, Vector<double>& y) {
         y = Vector<double>(1, s[1] < 0 ? std::numeric_limits<double>::quiet_NaN() : 0.0);
         return 0;
       },
       P, true, 1},
      {"f changes its output size",
       [](const Vector<double>& s, Vector<double>& y) {
         // The mean and the points with s[0] ≤ 0 give one element and the point with s[0] > 0
         // gives two; the transform is expected to return 1.
         y = Vector<double>(s[0] > 0 ? 2 : 1, 0.0);
         return 0;
       },
       P, true, 1},
      {"Cholesky of an indefinite covariance", Linear(Mat(1, 2, {1, 1})),
       Mat(2, 2, {1, 0, 0, -0.5}), false, 1},
      {"covariance smaller than the mean", Linear(Mat(1, 2, {1, 1})), Mat(1, 1, {1}), true, 1},
  };
  // The indefinite matrix has trace 0.5, so it reaches the Cholesky factor, which fails. The 1 x 1
  // covariance is smaller than the 2-element mean. Both stop the sigma points, which Transform
  // reports as 1.
  for (const Case& c : cases) {
    FunctionTransform ut(c.f);
    ut.SetUseSVD(c.useSVD);
    Vector<double> mean;
    Matrix<double> cov;
    EXPECT_EQ(ut.Transform(x, c.cov, mean, cov), c.expected) << c.name;
  }
}

TEST(UnscentedTransformTest, ZeroCovarianceCannotBeNormalised) {
  FunctionTransform ut(Linear(Mat(1, 1, {1})));
  std::vector<SigmaPoint> list;
  // Stderr is captured around the call and discarded at the end, so whatever is printed while the
  // exception is raised stays out of the test output.
  testing::internal::CaptureStderr();
  try {
    // Calling ComputeSigmaPoints_ directly reaches the throw that Transform avoids by taking the
    // negligible path first.
    ut.ComputeSigmaPoints_(Vec({1}), Mat(1, 1, {0}), list);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(std::string(e.what()).find(" : cannot normalize zero covariance matrix 1 1\n"),
              std::string::npos)
        << e.what();
  }
  testing::internal::GetCapturedStderr();
}

// A non-linear function, so that a mixed-up sigma point shows in the result.
int Polar(const Vector<double>& x, Vector<double>& y) {
  // hypot and atan2 make the output depend non-linearly on both coordinates, so a swapped or
  // overwritten sigma point changes the covariance.
  y.newsize(2);
  y[0] = std::hypot(x[0], x[1]);
  y[1] = std::atan2(x[1], x[0]);
  return 0;
}

TEST(UnscentedTransformTest, ConcurrentTransformsMatchSerialResults) {
  const int kThreads = 4, kRuns = 300;
  auto input = [](int t, int r) { return Vec({1.0 + t + 0.01 * r, 2.0 - 0.003 * r}); };
  const Matrix<double> P = Mat(2, 2, {0.04, 0.01, 0.01, 0.09});
  // One transform object per sequence, as each thread would own its own.
  auto runSequence = [&](int t, std::vector<Matrix<double>>& covariances) {
    FunctionTransform ut(Polar);
    for (int r = 0; r < kRuns; ++r) {
      Vector<double> mean;
      Matrix<double> cov;
      // The result code is ignored; only the covariances are compared.
      ut.Transform(input(t, r), P, mean, cov);
      covariances.push_back(cov);
    }
  };
  std::vector<std::vector<Matrix<double>>> serial(kThreads), parallel(kThreads);
  // The serial runs give the reference for each sequence before any thread starts.
  for (int t = 0; t < kThreads; ++t) runSequence(t, serial[t]);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { runSequence(t, parallel[t]); });
  }
  for (std::thread& th : threads) th.join();
  // Tolerance 0 demands that the parallel covariances be bit-identical to the serial ones.
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRuns; ++r)
      ASSERT_TRUE(Near(parallel[t][r], serial[t][r], 0.0)) << t << " " << r;
}

TEST(UnscentedTransformTest, TransformInsideTransform) {
  // The outer function is the mean of an inner transform of a linear map; the nested run must
  // not disturb the outer sigma points.
  const Matrix<double> A = Mat(2, 2, {2, 1, 0, 3});
  FunctionTransform inner(Linear(A));
  inner.SetAlpha(1.0);
  // The inner transform runs inside the outer Transform_, one nesting level deeper on the same
  // thread. Its mean of a linear map is exactly A x, so the outer f is linear: its covariance must
  // be A P Aᵀ and its mean A (1, 1) = (3, 3).
  FunctionTransform outer([&inner](const Vector<double>& x, Vector<double>& y) {
    Matrix<double> unused;
    return inner.Transform(x, Mat(2, 2, {0.01, 0, 0, 0.01}), y, unused);
  });
  const Matrix<double> P = Mat(2, 2, {1, 0.2, 0.2, 0.5});
  Vector<double> mean;
  Matrix<double> cov;
  ASSERT_EQ(outer.Transform(Vec({1, 1}), P, mean, cov), 0);
  EXPECT_TRUE(Near(cov, (A * P) * A.Transpose(), 1e-7));
  EXPECT_NEAR(mean[0], 3, 1e-7);
  EXPECT_NEAR(mean[1], 3, 1e-7);
}

}  // namespace
}  // namespace TARV
