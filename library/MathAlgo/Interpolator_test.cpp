/*
 * Tests the Interpolator through its public members and, by way of a probe subclass that exposes
 * the prepared coefficients and derivatives, checks the prepared pieces themselves. Each test
 * builds an interpolator with Make, evaluates it with Spline (mostly through ExpectEvaluations)
 * and compares against hand-traced values or reference solves: a dense LU solve and an SVD
 * pseudo-inverse of the natural cubic system. Reports of unusable data are captured from stdout
 * and checked for their text and order. The look-up table tests cover nearest-sample rounding,
 * degenerate ranges and comparison by operator!=.
 */
#include "MathAlgo/Interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Math/Lapack.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/SVD.h"

namespace TARV {
namespace {

// Reads the prepared coefficients and derivatives.
class InterpolatorProbe : public Interpolator {
 public:
  using Interpolator::Coefficients_;
  using Interpolator::Derivatives_;
};

// Knots first, then values, then InvalidateSpline: assigning ControlPoints alone would leave any
// prepared coefficients in place.
template <class T = Interpolator>
T Make(const std::vector<double>& knots, const std::vector<double>& values) {
  T s;
  s.SetKnotPoints(knots);
  s.ControlPoints = values;
  s.InvalidateSpline();
  return s;
}

struct Evaluation {
  double t;
  double value;
  int result;
};

// value starts at -99, which no expected value uses, so a Spline that never writes its result
// fails the value check.
void ExpectEvaluations(Interpolator& s, int order, const std::vector<Evaluation>& evaluations,
                       double tolerance = 1e-12) {
  for (const Evaluation& e : evaluations) {
    SCOPED_TRACE(testing::Message() << "order " << order << " t " << e.t);
    double value = -99.0;
    EXPECT_EQ(e.result, s.Spline(value, e.t, order));
    EXPECT_NEAR(e.value, value, tolerance);
  }
}

TEST(Interpolator, LinearInsideBelowAndBeyondTheKnots) {
  Interpolator s = Make({0, 1, 2}, {0, 10, 20});
  // Traced: 0.5 lies halfway between 0 and 10; -1 is clamped to the first knot, giving 0 with code
  // 0; 3 lies beyond the last knot, giving 20 with code 1; t equal to the last knot still counts
  // as inside (code 0); 1.25 gives 10 + 0.25 * 10 = 12.5.
  ExpectEvaluations(s, 1, {{0.5, 5, 0}, {-1, 0, 0}, {3, 20, 1}, {2, 20, 0}, {1.25, 12.5, 0}});
}

// Every order passes through its control values, clamps below the first knot and returns the
// last value beyond the last knot.
TEST(Interpolator, EveryOrderInterpolatesTheControlValues) {
  const std::vector<double> knots = {0, 0.5, 2, 3, 4.5, 5, 7};
  const std::vector<double> values = {1, -2, 0.5, 4, 3, 3, -1};
  for (int order = 1; order <= 5; ++order) {
    Interpolator s = Make(knots, values);
    // Below the first knot the code stays 0, while beyond the last knot it is 1.
    std::vector<Evaluation> evaluations = {{-3, values[0], 0}, {8, values.back(), 1}};
    for (size_t i = 0; i < knots.size(); ++i) evaluations.push_back({knots[i], values[i], 0});
    ExpectEvaluations(s, order, evaluations, 1e-9);
  }
}

TEST(Interpolator, LinesAreReproducedByOrdersOneThreeAndFour) {
  const std::vector<double> knots = {0, 1, 1.5, 3, 4, 6};
  std::vector<double> values;
  for (double x : knots) values.push_back(2.0 - 0.5 * x);
  // Orders 2 and 5 are left out because the quadratic starts flat and Hermite has zero end slopes,
  // so neither reproduces a sloped line; e.g. 2 - 0.5 * 0.3 = 1.85.
  for (int order : {1, 3, 4}) {
    Interpolator s = Make(knots, values);
    ExpectEvaluations(s, order, {{0.3, 1.85, 0}, {1.2, 1.4, 0}, {2.9, 0.55, 0}, {5.5, -0.75, 0}},
                      1e-12);
  }
}

TEST(Interpolator, TooFewValuesReduceTheOrder) {
  // Two values: linear whatever the order below 5.
  for (int order = 1; order <= 4; ++order) {
    Interpolator s = Make({0, 2}, {1, 5});
    // With two values the order drops to 1, so 1 + 2 * 0.5 = 2 and 1 + 2 * 1.5 = 4; order 5 is not
    // lowered and would start flat.
    ExpectEvaluations(s, order, {{0.5, 2, 0}, {1.5, 4, 0}});
  }
  // Four values with order 4 evaluate as the natural cubic spline.
  const std::vector<double> knots = {0, 1, 2, 3}, values = {0, 1, 0, 1};
  Interpolator akima = Make(knots, values), cubic = Make(knots, values);
  for (double t : {0.3, 1.4, 2.7}) {
    double a = 0, c = 1;
    akima.Spline(a, t, 4);
    cubic.Spline(c, t, 3);
    // Exact equality, since order 4 with four values runs the same cubic preparation as order 3.
    EXPECT_EQ(c, a) << t;
  }
}

TEST(Interpolator, QuadraticPiecesContinueTheSlope) {
  InterpolatorProbe s = Make<InterpolatorProbe>({0, 1, 2.5, 3}, {0, 1, 0, 3});
  double v;
  ASSERT_EQ(0, s.Spline(v, 0.5, 2));
  ASSERT_EQ(3u, s.Coefficients_.size());
  // The slope of the global-t piece a0 + a1 t + a2 t^2 is 2 a2 t + a1.
  auto slope = [&](size_t i, double x) {
    return 2.0 * s.Coefficients_[i][2] * x + s.Coefficients_[i][1];
  };
  EXPECT_NEAR(0.0, slope(0, 0.0), 1e-12);  // the first piece starts flat
  EXPECT_NEAR(slope(0, 1.0), slope(1, 1.0), 1e-12);
  EXPECT_NEAR(slope(1, 2.5), slope(2, 2.5), 1e-12);
  EXPECT_EQ(0, s.Spline(v, 0.5, 2));
  // The flat start gives a1 = 0, and passing through (1, 1) gives a2 = 1, so the value at 0.5 is
  // 0.25.
  EXPECT_NEAR(0.25, v, 1e-12);  // x^2 on the first piece
}

TEST(Interpolator, NaturalCubicSplineHasNoCurvatureAtItsEnds) {
  InterpolatorProbe s = Make<InterpolatorProbe>({0, 1, 2, 3}, {0, 1, 0, 1});
  // Mirroring the data about 1.5 maps y to 1 - y, and the natural spline follows this mirror, so
  // its value at 1.5 is 0.5.
  ExpectEvaluations(s, 3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {1.5, 0.5, 0}});
  ASSERT_EQ(3u, s.Coefficients_.size());
  const Vector<double>& first = s.Coefficients_[0];
  const Vector<double>& last = s.Coefficients_[2];
  EXPECT_NEAR(0.0, 2.0 * first[2], 1e-12);                       // y'' at t = 0
  // In the local u the second derivative is 2 a2 + 6 a3 u; every knot distance here is 1.
  EXPECT_NEAR(0.0, 2.0 * last[2] + 6.0 * last[3] * 1.0, 1e-12);  // y'' at t = 3
  // Second derivatives agree at the inner knots.
  for (size_t i = 0; i + 1 < 3; ++i) {
    const Vector<double>& a = s.Coefficients_[i];
    const Vector<double>& b = s.Coefficients_[i + 1];
    EXPECT_NEAR(2.0 * a[2] + 6.0 * a[3], 2.0 * b[2], 1e-12);
  }
}

// The system of the knot derivatives k_i of the natural cubic spline as a dense n x n matrix,
// the reference for the banded solve.
struct DenseCubicSystem {
  Matrix<double> M;
  Vector<double> r;

  // Rows 0 and n - 1 encode zero second derivative at the ends, multiplied by h; an inner row is
  // C2 continuity multiplied by h_i h_{i+1}. Needs two or more knots, and r divides by every knot
  // distance.
  DenseCubicSystem(const std::vector<double>& x, const std::vector<double>& y)
      : M(static_cast<int>(x.size()), static_cast<int>(x.size())), r(static_cast<int>(x.size())) {
    const int n = static_cast<int>(x.size());
    auto h = [&](int i) { return x[i] - x[i - 1]; };
    M.Fill(0.0);
    M[0][0] = 2.0 * h(1);
    M[0][1] = h(1);
    r[0] = 3.0 * (y[1] - y[0]);
    for (int i = 1; i + 1 < n; ++i) {
      M[i][i - 1] = h(i + 1);
      M[i][i] = 2.0 * (h(i) + h(i + 1));
      M[i][i + 1] = h(i);
      r[i] = 3.0 * ((y[i] - y[i - 1]) * h(i + 1) / h(i) + (y[i + 1] - y[i]) * h(i) / h(i + 1));
    }
    M[n - 1][n - 2] = h(n - 1);
    M[n - 1][n - 1] = 2.0 * h(n - 1);
    r[n - 1] = 3.0 * (y[n - 1] - y[n - 2]);
  }
};

// Each cubic piece must be the Hermite cubic of its end values and the end derivatives k.
void ExpectPiecesWithDerivatives(const InterpolatorProbe& s, const std::vector<double>& x,
                                 const std::vector<double>& y, const Vector<double>& k) {
  // The four checks (value and slope at u = 0 and at u = h) fix a cubic uniquely when h is
  // non-zero; the tolerance is 1e-11 relative, with 1 added so that values near zero are not held
  // to an impossible bound.
  const size_t n = x.size();
  ASSERT_EQ(n, static_cast<size_t>(k.size()));
  ASSERT_EQ(n - 1, s.Coefficients_.size());
  auto near = [](double expected) { return 1e-11 * (1.0 + std::fabs(expected)); };
  for (size_t i = 0; i + 1 < n; ++i) {
    SCOPED_TRACE(testing::Message() << "interval " << i);
    const Vector<double>& a = s.Coefficients_[i];
    ASSERT_EQ(4, a.size());
    const double h = x[i + 1] - x[i];
    EXPECT_EQ(y[i], a[0]);
    EXPECT_NEAR(k[i], a[1], near(k[i]));
    EXPECT_NEAR(y[i + 1], a[0] + h * (a[1] + h * (a[2] + h * a[3])), near(y[i + 1]));
    EXPECT_NEAR(k[i + 1], a[1] + h * (2.0 * a[2] + 3.0 * h * a[3]), near(k[i + 1]));
  }
}

// The banded solve of the natural cubic spline gives the coefficients of the dense LU solve.
TEST(Interpolator, CubicSplineMatchesTheDenseSolve) {
  struct Case {
    const char* name;
    std::vector<double> knots, values;
  };
  std::vector<Case> cases = {
      {"two points", {0, 2}, {1, 5}},
      {"three points", {0, 1, 3}, {2, -1, 4}},
      {"uniform", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0.8, 0.9, 0.1, -0.7, -1, -0.3, 0.6}},
      {"non-uniform", {-3, -2.9, 0.5, 2, 2.05, 7, 30}, {4, 4.5, -1, 0, 0.2, 12, -6}},
      // Not diagonally dominant: elimination without row exchanges meets a zero pivot.
      {"knots turning back", {0, 3, -1, 5, 6, 8}, {0, 1, 0, 2, 1, 3}},
      {"lens curve, one sample per pixel", {}, {}},
  };
  // Knots roughly one apart, their spacing varied by the sine term, so that the 300-knot banded
  // solve also faces unequal distances.
  for (int i = 0; i < 300; ++i) {
    const double rho = i + 0.3 * std::sin(0.7 * i);
    cases.back().knots.push_back(rho);
    cases.back().values.push_back(std::atan2(rho, 250.0 - 0.001 * rho * rho));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DenseCubicSystem dense(c.knots, c.values);
    // The reference derivatives come from LU with row exchanges, which copes with the case whose
    // knots turn back.
    const Vector<double> k = Lapack_LU_Linear_solve(dense.M, dense.r);
    ASSERT_EQ(static_cast<int>(c.knots.size()), k.size());
    InterpolatorProbe s = Make<InterpolatorProbe>(c.knots, c.values);
    testing::internal::CaptureStdout();
    s.InitSpline(3);  // directly, as Spline would lower the order of two or three points
    // Any fallback or failure is printed to stdout, so empty output shows that the banded solve
    // alone produced the coefficients.
    EXPECT_EQ("", testing::internal::GetCapturedStdout());  // no fallback
    ExpectPiecesWithDerivatives(s, c.knots, c.values, k);
  }
}

// A singular system takes the pseudo-inverse of its dense matrix, but only while that is cheap.
TEST(Interpolator, SingularCubicSystemFallsBackToThePseudoInverse) {
  // Matched as substrings, because each report is preceded by its source location.
  const std::string luFailed =
      " : TARV::Interpolator::InitSpline3\n  Lapack_LU_Linear_solve failed!\n";
  const std::string svdFailed = " : TARV::Interpolator::InitSpline3\n  SVD failed! Aborting...\n";

  // Knot distances 1 and -1 make the system singular, of rank 2.
  const std::vector<double> x = {0, 1, 0}, y = {0, 1, 3};
  InterpolatorProbe s = Make<InterpolatorProbe>(x, y);
  testing::internal::CaptureStdout();
  s.InitSpline(3);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find(luFailed)) << out;
  EXPECT_EQ(std::string::npos, out.find(svdFailed)) << out;
  const DenseCubicSystem dense(x, y);
  SVD svd(true);
  ASSERT_EQ(0, svd.Compute(dense.M, 1e-8));
  // The reference derivatives are the SVD pseudo-inverse applied to the right-hand side.
  ExpectPiecesWithDerivatives(s, x, y, svd.Invert() * dense.r);

  // Two equal first knots leave a zero row; beyond 1024 knots nothing is prepared.
  std::vector<double> knots = {0}, values = {0};
  for (int i = 0; i < 1100; ++i) {
    knots.push_back(i);
    values.push_back(0.5 * i);
  }
  // This makes 1101 knots, beyond the 1024 limit of the dense fallback.
  s = Make<InterpolatorProbe>(knots, values);
  testing::internal::CaptureStdout();
  double value = 7;
  EXPECT_EQ(-1, s.Spline(value, 3.5, 3));
  out = testing::internal::GetCapturedStdout();
  // On failure Spline zeroes the result and leaves no coefficients behind.
  EXPECT_EQ(0.0, value);
  EXPECT_TRUE(s.Coefficients_.empty());
  const size_t lu = out.find(luFailed), refused = out.find(svdFailed);
  ASSERT_NE(std::string::npos, lu) << out;
  ASSERT_NE(std::string::npos, refused) << out;
  // The LU failure is reported before the refusal of the pseudo-inverse.
  EXPECT_LT(lu, refused);
}

TEST(Interpolator, AkimaStepHasNoOvershoot) {
  Interpolator s = Make({0, 1, 2, 3, 4}, {0, 0, 0, 1, 1});
  // 0.125 is exact in binary, so u reaches 1.0 exactly and the knot at 3 is evaluated as well.
  for (double u = 0.0; u <= 1.0; u += 0.125) {
    SCOPED_TRACE(u);
    double flat = -1, rise = -1;
    EXPECT_EQ(0, s.Spline(flat, 1.0 + u, 4));
    EXPECT_NEAR(0.0, flat, 1e-12);
    EXPECT_EQ(0, s.Spline(rise, 2.0 + u, 4));
    // The rising piece has zero slope at both of its ends, so it is the smoothstep 3u^2 - 2u^3,
    // which stays within [0, 1]; the bounds allow rounding only.
    EXPECT_NEAR(3 * u * u - 2 * u * u * u, rise, 1e-12);
    EXPECT_GE(rise, -1e-15);
    EXPECT_LE(rise, 1.0 + 1e-15);
  }
}

TEST(Interpolator, HermiteUsesMeanSecantSlopes) {
  InterpolatorProbe s = Make<InterpolatorProbe>({0, 1, 2}, {0, 1, 4});
  // The inner derivative is (1 + 3) / 2 = 2; at 0.5 the Hermite basis gives 0.5 * 1 - 0.125 * 2 =
  // 0.25; at 1.5 it gives 0.5 * 1 + 0.125 * 2 + 0.5 * 4 = 2.75.
  ExpectEvaluations(s, 5, {{0.5, 0.25, 0}, {1.5, 2.75, 0}});
  ASSERT_EQ(3u, s.Derivatives_.size());
  EXPECT_EQ(0.0, s.Derivatives_[0]);
  EXPECT_EQ(2.0, s.Derivatives_[1]);
  EXPECT_EQ(0.0, s.Derivatives_[2]);
}

TEST(Interpolator, UnusableDataIsReported) {
  struct Case {
    const char* name;
    std::vector<double> knots, values;
  };
  // A single knot is reported with the same less-than-2 message as missing values.
  const std::vector<Case> cases = {
      {"one control value", {0, 1}, {3}},
      {"no control value", {0, 1}, {}},
      {"a single knot", {0}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interpolator s = Make(c.knots, c.values);
    for (int order = 1; order <= 5; ++order) {
      testing::internal::CaptureStdout();
      double value = 7;
      EXPECT_EQ(-1, s.Spline(value, 0.5, order));
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(0.0, value);
      const size_t validate =
          out.find(" : TARV::Interpolator::validate\n  less than 2 control points\n");
      const size_t spline =
          out.find(" : TARV::Interpolator::Spline\n  invalid values, result is undefined\n");
      ASSERT_NE(std::string::npos, validate) << out;
      ASSERT_NE(std::string::npos, spline) << out;
      // Validate reports first, then Spline adds its own report.
      EXPECT_LT(validate, spline);
      EXPECT_NE(std::string::npos, out.find("MathAlgo/Interpolator.cpp:"));
    }
  }
}

TEST(Interpolator, OrdersOutsideOneToFiveAreRefused) {
  Interpolator s = Make({0, 1, 2, 3}, {0, 1, 0, 1});
  for (int order : {0, 6, -2}) {
    testing::internal::CaptureStdout();
    double value = 7;
    EXPECT_EQ(-1, s.Spline(value, 0.5, order)) << order;
    // Output is captured only to keep the console quiet.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0.0, value);
  }
  // A refused order leaves the other orders usable.
  ExpectEvaluations(s, 3, {{1, 1, 0}});
  // An order outside 1 to 5 prepares nothing, and the later evaluations still return the control
  // values.
  s.InitSpline(9);
  ExpectEvaluations(s, 3, {{1, 1, 0}, {2, 0, 0}});
}

TEST(Interpolator, FailedCubicPreparationIsReported) {
  // All four distances are 0, so the dense system is the zero matrix: LU fails, and with only four
  // knots the pseudo-inverse is tried and also fails.
  Interpolator s = Make({1, 1, 1, 1}, {0, 1, 2, 3});  // every knot distance 0: M = 0
  testing::internal::CaptureStdout();
  double value = 7;
  EXPECT_EQ(-1, s.Spline(value, 1.0, 3));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0.0, value);
  const size_t lu =
      out.find(" : TARV::Interpolator::InitSpline3\n  Lapack_LU_Linear_solve failed!\n");
  const size_t svd = out.find(" : TARV::Interpolator::InitSpline3\n  SVD failed! Aborting...\n");
  ASSERT_NE(std::string::npos, lu) << out;
  ASSERT_NE(std::string::npos, svd) << out;
  EXPECT_LT(lu, svd);
}

// The coefficients are kept until InvalidateSpline; afterwards every order sees new values.
TEST(Interpolator, PreparationIsKeptUntilInvalidated) {
  const std::vector<double> knots = {0, 1, 2, 3, 4};
  for (int order = 1; order <= 5; ++order) {
    SCOPED_TRACE(order);
    Interpolator s = Make(knots, {0, 1, 2, 3, 4});
    double before = 0, stale = 0, fresh = 0;
    s.Spline(before, 1.5, order);
    s.ControlPoints = {0, 2, 4, 6, 8};
    s.Spline(stale, 1.5, order);
    // Orders 1 to 4 keep values baked into their coefficients, so they return the old result until
    // invalidated.
    if (order < 5) {  // Hermite reads the values and keeps only the derivatives
      EXPECT_EQ(before, stale);
    }
    s.InvalidateSpline();
    s.Spline(fresh, 1.5, order);
    // Every order is linear in the control values, so doubling them doubles the result.
    EXPECT_NEAR(2.0 * before, fresh, 1e-12);
  }
}

TEST(Interpolator, SwitchingOrdersPreparesEachAgain) {
  Interpolator s = Make({0, 1, 2, 3, 4}, {0, 1, 0, 1, 0});
  double linear = 0, akima = 0, again = 0;
  s.Spline(linear, 1.5, 1);
  s.Spline(akima, 1.5, 4);
  s.Spline(again, 1.5, 1);
  EXPECT_EQ(0.5, linear);
  EXPECT_NEAR(0.625, akima, 1e-12);  // end slopes 1 and 0
  // Switching back to order 1 prepares it again from the same data, so the result is
  // bit-identical.
  EXPECT_EQ(linear, again);
}

TEST(Interpolator, MissingKnotsBecomeUniformOnUnitInterval) {
  Interpolator s;
  s.ControlPoints = {0, 10, 20};
  // Three values without knots get the knots 0, 0.5 and 1, so 0.25 gives 5, and 2 lies beyond the
  // last knot (20, code 1).
  ExpectEvaluations(s, 1, {{0.25, 5, 0}, {0.75, 15, 0}, {2, 20, 1}});
}

TEST(Interpolator, LookupTableTakesTheNearestSample) {
  Interpolator s = Make({0, 1}, {0, 10});
  // A step of 0.01, so sample i holds 10 * 0.01 i.
  EXPECT_EQ(0, s.InitSplineLookupTable(0, 1, 101, 1));
  struct Case {
    double x;
    int result;
    double value;  // sample i holds 0.1 i
  };
  // Traced: 0.006 gives index 0.6 + 0.5 = 1.1, so sample 1 (0.1); 0.514 gives 51.9, so 51 (5.1);
  // 1.0 gives 100.5, so 100; outside or NaN leaves out at -5.
  const std::vector<Case> cases = {
      {0.006, 0, 0.1}, {1.0, 0, 10.0},   {0.0, 0, 0.0}, {0.514, 0, 5.1},
      {1.001, -1, -5}, {-0.001, -1, -5}, {NAN, -1, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    double out = -5;
    EXPECT_EQ(c.result, s.SplineLookup(out, c.x));
    EXPECT_NEAR(c.value, out, 1e-12);
  }

  // Halves round up.
  Interpolator steps = Make({0, 4}, {0, 4});
  // A step of 1: 0.5 + 0.5 = 1.0 picks sample 1, 3.5 gives 4.0 (sample 4), and 3.4999 gives 3.9999
  // (sample 3).
  steps.InitSplineLookupTable(0, 4, 5, 1);
  double out = -1;
  EXPECT_EQ(0, steps.SplineLookup(out, 0.5));
  EXPECT_EQ(1.0, out);
  EXPECT_EQ(0, steps.SplineLookup(out, 3.5));
  EXPECT_EQ(4.0, out);
  EXPECT_EQ(0, steps.SplineLookup(out, 3.4999));
  EXPECT_EQ(3.0, out);
}

TEST(Interpolator, DegenerateLookupTablesNeverReadOutside) {
  struct Case {
    const char* name;
    double min, max;
    int count;
  };
  // Zero or negative counts leave no samples; a single sample or zero width leave only the sample
  // at min.
  const std::vector<Case> cases = {
      {"no samples", 0, 1, 0},
      {"negative count", 0, 1, -4},
      {"one sample", 0, 1, 1},
      {"zero width", 0.5, 0.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interpolator s = Make({0, 1}, {0, 10});
    EXPECT_EQ(0, s.InitSplineLookupTable(c.min, c.max, c.count, 1));
    for (double x : {c.min, c.max, 0.5 * (c.min + c.max)}) {
      double out = -5;
      const int result = s.SplineLookup(out, x);
      // Either lookup outcome is accepted, but it must be the min sample (10 * min on this line)
      // or -1 with out untouched.
      if (result == 0) {
        EXPECT_EQ(10.0 * c.min, out);  // only the sample at min exists
      } else {
        EXPECT_EQ(-1, result);
        EXPECT_EQ(-5, out);
      }
    }
  }
}

TEST(Interpolator, LookupTablesCompareByRangeAndSamples) {
  Interpolator a, b;
  // Two empty tables compare as different, even with equal ranges.
  EXPECT_TRUE(a != b);  // empty tables always differ

  a = Make({0, 1, 2}, {0, 1, 4});
  // b is a copy of a, so both tables come from identical data.
  b = a;
  a.InitSplineLookupTable(0, 2, 11, 3);
  b.InitSplineLookupTable(0, 2, 11, 3);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(b != a);

  Interpolator otherRange = b;
  otherRange.InitSplineLookupTable(0, 2.5, 11, 3);
  EXPECT_TRUE(a != otherRange);
  Interpolator otherCount = b;
  otherCount.InitSplineLookupTable(0, 2, 12, 3);
  EXPECT_TRUE(a != otherCount);
  Interpolator otherValues = b;
  otherValues.ControlPoints[1] = 1.5;
  otherValues.InvalidateSpline();
  otherValues.InitSplineLookupTable(0, 2, 11, 3);
  EXPECT_TRUE(a != otherValues);
  Interpolator nanRange = b;
  nanRange.InitSplineLookupTable(NAN, 2, 11, 3);
  // A NaN bound makes the range comparison fail, so the table differs even from itself.
  EXPECT_TRUE(nanRange != nanRange);

  a.Clear();
  EXPECT_TRUE(a != b);
  double out = 3;
  // Clear sets the range back to -10000 with no samples, so even x = -10000 passes the range test
  // but fails the index test.
  EXPECT_EQ(-1, a.SplineLookup(out, -10000.0));
}

}  // namespace
}  // namespace TARV
