/*
 * Checks PolynomialSolve and EvaluatePolynomial against polynomials whose roots or fits are known.
 * The cases pin down the order in which roots are returned, the normalisation done by
 * CheckCoefficients, when polishing replaces a root, and the status codes and diagnostic text for
 * unusable input. Quartic writes a warning to stdout on every call, and FitPolynomial writes one
 * on failure. The tests capture stdout around such calls to keep the output quiet or to inspect
 * it. A last test runs Solve and FitPolynomial from two threads at once and checks that each keeps
 * its own results.
 */
#include "MathAlgo/PolynomialSolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace TARV {
namespace {

// Counts occurrences, including overlapping ones, because each new search starts one character
// after the last match.
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Compares in the order returned, so callers must list the roots in the solver's order.
void ExpectRoots(const std::vector<double>& expected, const std::vector<double>& roots,
                 double tolerance) {
  ASSERT_EQ(expected.size(), roots.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], roots[i], tolerance);
}

TEST(PolynomialSolve, SolveGivesRealRootsAndCount) {
  struct Case {
    const char* name;
    std::vector<double> coefficients;
    std::vector<double> roots;  // in the order returned
    int result;
  };
  const std::vector<Case> cases = {
      {"cubic (x-1)(x-2)(x-3)", {-6, 11, -6, 1}, {1, 2, 3}, 3},
      {"zero polynomial", {0, 0, 0}, {0}, 1},
      {"non-zero constant", {5}, {}, 0},
      {"negligible leading term", {2, 1, 1e-300}, {-2}, 1},
      {"double root once", {1, -2, 1}, {1}, 1},
      {"no real root", {1, 0, 1}, {}, 0},
      {"quartic, second quadratic first", {24, -50, 35, -10, 1}, {3, 4, 1, 2}, 4},
      {"quartic without real root", {1, 0, 0, 0, 1}, {}, 0},
      {"quadratic with large scale", {-6e20, 1e20, 1e20}, {-3, 2}, 2},
      {"linear", {3, -1.5}, {2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Solve may reach Quartic, which writes a warning; capturing stdout keeps the test output
    // clean.
    testing::internal::CaptureStdout();
    // The prefilled 42 checks that Solve clears the output before adding roots.
    std::vector<double> roots = {42.0};  // emptied first
    EXPECT_EQ(c.result, PolynomialSolve::Solve(c.coefficients, roots));
    testing::internal::GetCapturedStdout();
    ExpectRoots(c.roots, roots, 1e-12);
  }
}

// A root is replaced only when the solver reports convergence at the tight tolerance; otherwise
// the closed-form root stays.
TEST(PolynomialSolve, PolishingReplacesOnlyConvergedRoots) {
  const std::vector<double> c = {24, -50, 35, -10, 1};
  testing::internal::CaptureStdout();
  std::vector<double> closedForm;
  // Without polishing, the closed form gives the roots of (x-1)(x-2)(x-3)(x-4) to within 1e-6, in
  // the order 3, 4, 1, 2.
  EXPECT_EQ(4, PolynomialSolve::Quartic(c, closedForm));
  testing::internal::GetCapturedStdout();
  ExpectRoots({3, 4, 1, 2}, closedForm, 1e-6);

  std::vector<double> roots = {3.0000001, 3.9999};
  // {12, -7, 1} is (x - 3)(x - 4); both perturbed starts converge onto the exact roots.
  EXPECT_EQ(0, PolynomialSolve::PolishRoots({12, -7, 1}, roots));
  ExpectRoots({3, 4}, roots, 1e-15);

  roots = {1.4};  // MINPACK stops without convergence (no progress at this tolerance)
  EXPECT_EQ(0, PolynomialSolve::PolishRoots({-2, 0, 1}, roots));
  // Exact equality shows that the unconverged root was not touched.
  EXPECT_EQ(1.4, roots[0]);
}

TEST(PolynomialSolve, QuarticWarnsOnEveryCall) {
  // Two rounds show that the warning is written on every call, not only the first.
  for (int call = 0; call < 2; ++call) {
    testing::internal::CaptureStdout();
    std::vector<double> roots;
    PolynomialSolve::Solve({24, -50, 35, -10, 1}, roots);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, CountOf(out, "Warning in "));
    EXPECT_NE(std::string::npos, out.find("MathAlgo/PolynomialSolve.cpp:"));
    EXPECT_NE(std::string::npos,
              out.find(" :\n\t  ATTENTION! there seems to be a bug in Quartic()!\n"));
  }
}

TEST(PolynomialSolve, ClosedFormsRefuseOtherLengths) {
  std::vector<double> roots;
  EXPECT_EQ(-1, PolynomialSolve::Linear({1, 2, 3}, roots));
  EXPECT_EQ(-1, PolynomialSolve::Quadratic({1, 2}, roots));
  EXPECT_EQ(-1, PolynomialSolve::Cubic({1, 2, 3}, roots));
  testing::internal::CaptureStdout();
  // Quartic writes its warning before checking the length, so stdout is captured even for a
  // refused list.
  EXPECT_EQ(-1, PolynomialSolve::Quartic({1, 2, 3, 4}, roots));
  testing::internal::GetCapturedStdout();
  // None of the refused calls appended anything.
  EXPECT_TRUE(roots.empty());
}

TEST(PolynomialSolve, HighDegreesKeepRootsWithZeroImaginaryPart) {
  // (x - 1)(x - 2)(x - 3)(x + 4)(x^2 + 1): four real roots and the pair +-i.
  const std::vector<double> c = {-24, 38, -37, 36, -12, -2, 1};
  std::vector<std::complex<double>> z;
  EXPECT_EQ(6, PolynomialSolve::NumericComplex(c, z));
  EXPECT_EQ(6u, z.size());

  std::vector<double> roots;
  // Degree 6 takes the numeric path; the pair +-i is dropped and the four real roots come back
  // unpolished and not in ascending order, hence the sort and the looser tolerance.
  EXPECT_EQ(4, PolynomialSolve::Solve(c, roots));
  std::sort(roots.begin(), roots.end());
  ExpectRoots({-4, 1, 2, 3}, roots, 1e-9);
}

TEST(PolynomialSolve, NumericComplexRefusesUnusableLists) {
  struct Case {
    const char* name;
    std::vector<double> coefficients;
    int result;
  };
  // Empty and constant lists have degree 0 and give 0; the other lists fail validation and give
  // -1. Numeric passes both values through.
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"constant", {3}, 0},
      {"zero last coefficient", {1, 2, 0}, -1},
      {"not finite", {1, NAN, 1}, -1},
      {"infinite", {1, 2, INFINITY}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefilled outputs show that both functions clear their lists even when they return
    // early.
    std::vector<std::complex<double>> z = {{1.0, 1.0}};
    EXPECT_EQ(c.result, PolynomialSolve::NumericComplex(c.coefficients, z));
    EXPECT_TRUE(z.empty());
    std::vector<double> roots = {1.0};
    EXPECT_EQ(c.result, PolynomialSolve::Numeric(c.coefficients, roots));
    EXPECT_TRUE(roots.empty());
  }
}

TEST(PolynomialSolve, CheckCoefficientsScalesByPowerOfTwoAndTrims) {
  struct Case {
    const char* name;
    std::vector<double> in;
    double tolerance;
    std::vector<double> out;
  };
  const std::vector<Case> cases = {
      {"scale 2^-2 then trim", {3, 0, 0}, 2.2e-16, {0.75}},
      {"all zero", {0, 0}, 2.2e-16, {}},
      {"empty", {}, 2.2e-16, {}},
      {"negligible after scaling", {2, 1, 1e-300}, 2.2e-16, {1, 0.5}},
      {"scale 2^-10", {1000, -1}, 2.2e-16, {1000.0 / 1024, -1.0 / 1024}},
      {"scale up 2^3", {0.125, 0.1}, 0.0, {1, 0.8}},
      {"tolerance trims several", {1, 0.2, 0.1}, 0.25, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> v = c.in;
    PolynomialSolve::CheckCoefficients(v, c.tolerance);
    ASSERT_EQ(c.out.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_DOUBLE_EQ(c.out[i], v[i]);
  }
}

TEST(EvaluatePolynomial, UsesLowestDegreeFirst) {
  // 1 + 2*2 + 3*4 = 17; trailing zero coefficients do not change the value.
  EXPECT_EQ(17.0, EvaluatePolynomial(2.0, {1, 2, 3}));
  EXPECT_EQ(5.0, EvaluatePolynomial(-7.0, {5}));
  EXPECT_EQ(-1.0, EvaluatePolynomial(-1.0, {0, 1, 0, 0}));
  EXPECT_EQ(0.0, EvaluatePolynomial(3.0, {}));
}

TEST(PolynomialSolve, FitPolynomialThroughSamples) {
  struct Case {
    const char* name;
    int degree;
    std::vector<double> x, y;
    std::vector<double> coefficients;
  };
  const std::vector<Case> cases = {
      {"exact quadratic", 2, {0, 1, 2, 3}, {1, 6, 17, 34}, {1, 2, 3}},
      // Least squares of (0, 0), (1, 1), (2, 1): y = 1/6 + x/2.
      {"overdetermined line", 1, {0, 1, 2}, {0, 1, 1}, {1.0 / 6, 0.5}},
      {"cubic", 3, {-1, 0, 0.5, 1, 2}, {0, 1, 0.375, 2, 21}, {1, -2, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> coefficients;
    EXPECT_EQ(0, PolynomialSolve::FitPolynomial(c.degree, c.x, c.y, coefficients));
    ASSERT_EQ(c.coefficients.size(), coefficients.size());
    for (size_t i = 0; i < coefficients.size(); ++i) {
      EXPECT_NEAR(c.coefficients[i], coefficients[i], 1e-9);
    }
  }
}

TEST(PolynomialSolve, FitPolynomialRefusesSingularAndUnusableSamples) {
  struct Case {
    const char* name;
    int degree;
    std::vector<double> x, y;
  };
  const std::vector<Case> cases = {
      {"all x equal", 2, {1, 1, 1, 1}, {1, 2, 3, 4}},
      {"fewer samples than coefficients", 3, {0, 1}, {0, 1}},
      {"lengths differ", 1, {0, 1, 2}, {0, 1}},
      {"no samples", 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefilled {9} checks that failure resets the output to degree + 1 zeros.
    std::vector<double> coefficients = {9};
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, PolynomialSolve::FitPolynomial(c.degree, c.x, c.y, coefficients));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("MathAlgo/PolynomialSolve.cpp:"));
    // The diagnostic names the source file, the qualified function and the message on its own
    // line.
    EXPECT_NE(std::string::npos,
              out.find(" : TARV::PolynomialSolve::FitPolynomial\n  linear solution failed\n"));
    EXPECT_EQ(std::vector<double>(c.degree + 1, 0.0), coefficients);
  }
}

// A sample that is not finite passes the linear solve but never lets the refinement converge:
// the result is 1 with the linear solution, after the report with MINPACK's code.
TEST(PolynomialSolve, FitPolynomialReportsFailedRefinement) {
  const std::string prefix =
      " : TARV::PolynomialSolve::FitPolynomial\n  Error in Levenberg-Marquardt-Optimization of F: ";
  for (double bad : {NAN, INFINITY}) {
    SCOPED_TRACE(bad);
    std::vector<double> coefficients;
    testing::internal::CaptureStdout();
    // The non-finite sample gives status 1 with two coefficients from the linear solve.
    EXPECT_EQ(1, PolynomialSolve::FitPolynomial(1, {0, 1, 2, 3}, {0, 1, bad, 3}, coefficients));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(2u, coefficients.size());
    const size_t at = out.find(prefix);
    ASSERT_NE(std::string::npos, at) << out;
    // The MINPACK code printed after the prefix must be positive.
    EXPECT_GT(std::atoi(out.c_str() + at + prefix.size()), 0) << out;
    EXPECT_EQ(std::string::npos, out.find("linear solution failed")) << out;
  }
}

// Polishing and fitting carry their data with the solver: threads do not see each other's.
TEST(PolynomialSolve, ConcurrentSolvesKeepTheirOwnData) {
  auto worker = [](double shift, bool* ok) {
    // A worker stops as soon as one check fails, and the result is left in *ok.
    for (int i = 0; i < 200 && *ok; ++i) {
      std::vector<double> roots;
      // (x - shift)(x - shift - 1)(x - shift - 2)
      const double a = shift, b = shift + 1, c = shift + 2;
      // The coefficients of (x-a)(x-b)(x-c) follow from expanding the product: -abc, ab+bc+ac,
      // -(a+b+c), 1.
      PolynomialSolve::Solve({-a * b * c, a * b + b * c + a * c, -(a + b + c), 1}, roots);
      std::vector<double> fit;
      // The samples lie on y = shift + 2x, so fit[0] must equal shift.
      PolynomialSolve::FitPolynomial(1, {0, 1, 2}, {shift, shift + 2, shift + 4}, fit);
      *ok = roots.size() == 3 && std::fabs(roots[0] - a) < 1e-9 && std::fabs(roots[2] - c) < 1e-9 &&
            fit.size() == 2 && std::fabs(fit[0] - shift) < 1e-9;
    }
  };
  bool ok1 = true, ok2 = true;
  // The shifts 1 and 10 give different answers, so results mixed between threads would fail the
  // checks.
  std::thread t1(worker, 1.0, &ok1);
  std::thread t2(worker, 10.0, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
}  // namespace TARV
