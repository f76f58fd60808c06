/*
 * Checks the MINPACK wrappers SolveNonlinearSystem, LevenbergMarquardt and ComputeJacobian through
 * small systems whose answers are known in closed form. The residual callbacks receive the sizes,
 * the parameters, an output array and a flag, and return an int. The tests fix the result codes: 0
 * on success, -1 for improper input, a callback's negative return value passed through, and 5 when
 * the evaluation limit is reached. Exceptions thrown by a callback reach the caller. One test runs
 * a solve inside a residual function to show that a nested solve leaves the outer one intact.
 */
#include "MathAlgo/Minpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "MathAlgo/PolynomialSolve.h"

namespace TARV {
namespace {

// Wraps a std::vector so the table-driven cases can hold plain initialiser lists.
Vector<double> Vec(const std::vector<double>& v) {
  return Vector<double>(v);
}

TEST(SolveNonlinearSystem, FindsRootsOfSmallSystems) {
  struct Case {
    const char* name;
    EquationSystemFunction f;
    std::vector<double> start;
    std::vector<double> expected;
  };
  // Both systems have the root sqrt(2) in every component: x^2 = 2, and x0 = x1 on the circle of
  // radius 2 gives 2 x0^2 = 4.
  const double r2 = std::sqrt(2.0);
  const std::vector<Case> cases = {
      {"x^2 - 2 from 1",
       [](int, const double* x, double* fv, int) {
         fv[0] = x[0] * x[0] - 2.0;
         return 0;
       },
       {1.0},
       {r2}},
      {"circle and diagonal",
       [](int, const double* x, double* fv, int) {
         fv[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
         fv[1] = x[0] - x[1];
         return 0;
       },
       {1.0, 2.0},
       {r2, r2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vector<double> x;
    // x starts empty and is filled by the solver; 1e-10 is the tolerance, and the same value is
    // used for the check below.
    EXPECT_EQ(0, SolveNonlinearSystem(c.f, Vec(c.start), x, 1e-10));
    // The solution takes the length of the start vector, so a mismatch here means the solver
    // resized it wrongly.
    ASSERT_EQ(static_cast<int>(c.expected.size()), x.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(c.expected[i], x[i], 1e-10);
  }
}

TEST(SolveNonlinearSystem, ReportsMinpackFailuresAndStops) {
  const EquationSystemFunction square = [](int, const double* x, double* fv, int) {
    fv[0] = x[0] * x[0] - 2.0;
    return 0;
  };
  Vector<double> x;
  // A negative tolerance and an empty start vector are both refused with -1 before any evaluation.
  EXPECT_EQ(-1, SolveNonlinearSystem(square, Vec({1.0}), x, -1.0));  // improper tolerance
  EXPECT_EQ(-1, SolveNonlinearSystem(square, Vector<double>(), x, 1e-10));

  // A negative return value stops the solver and becomes its result.
  const EquationSystemFunction stop = [](int, const double*, double* fv, int) {
    fv[0] = 1.0;
    return -3;
  };
  EXPECT_EQ(-3, SolveNonlinearSystem(stop, Vec({1.0}), x, 1e-10));

  // The exception has to reach the caller with its own type, not be turned into a status code.
  const EquationSystemFunction thrower = [](int, const double*, double*, int) -> int {
    throw std::runtime_error("residual failed");
  };
  EXPECT_THROW(SolveNonlinearSystem(thrower, Vec({1.0}), x, 1e-10), std::runtime_error);
}

// The state of a solve travels with it: a residual function may run another solve (here root
// polishing inside PolynomialSolve) without disturbing the outer one.
TEST(SolveNonlinearSystem, SolvesInsideAResidualFunction) {
  const EquationSystemFunction outer = [](int, const double* x, double* fv, int) {
    std::vector<double> roots;
    // Quadratic appends its roots in ascending order and polishing keeps that order, so
    // roots.back() is +sqrt(3).
    PolynomialSolve::Solve({-3.0, 0.0, 1.0}, roots);  // +-sqrt(3), each polished
    fv[0] = x[0] - roots.back();
    return 0;
  };
  Vector<double> x;
  ASSERT_EQ(0, SolveNonlinearSystem(outer, Vec({1.0}), x, 1e-12));
  EXPECT_NEAR(std::sqrt(3.0), x[0], 1e-12);
}

TEST(LevenbergMarquardt, FitsExponentialToExactData) {
  const std::vector<double> t = {0.0, 0.5, 1.0, 1.5, 2.0, 3.0};
  // The model p0 exp(p1 t) is fitted to data made from the same model with p0 = 2 and p1 = -0.7,
  // so the minimum has a zero residual.
  const ResidualFunction residuals = [&t](int m, int, const double* p, double* fv, int) {
    for (int i = 0; i < m; ++i) fv[i] = p[0] * std::exp(p[1] * t[i]) - 2.0 * std::exp(-0.7 * t[i]);
    return 0;
  };
  Vector<double> x;
  // The arguments are 6 residuals, 2 parameters, the start (1, 0), the tolerance 1e-10 and -1 as
  // the call limit.
  ASSERT_EQ(0, LevenbergMarquardt(residuals, 6, 2, Vec({1.0, 0.0}), x, 1e-10, -1));
  EXPECT_NEAR(2.0, x[0], 1e-8);
  EXPECT_NEAR(-0.7, x[1], 1e-8);
}

TEST(LevenbergMarquardt, ReportsLimitsAndImproperInput) {
  int calls = 0;
  // Rosenbrock's function in residual form; its minimum (1, 1) has a zero residual, and calls
  // counts the evaluations.
  const ResidualFunction rosenbrock = [&calls](int, int, const double* p, double* fv, int) {
    ++calls;
    fv[0] = 10.0 * (p[1] - p[0] * p[0]);
    fv[1] = 1.0 - p[0];
    return 0;
  };
  Vector<double> x;
  // A limit of 4 evaluations stops the run before it converges, which gives status 5.
  EXPECT_EQ(5, LevenbergMarquardt(rosenbrock, 2, 2, Vec({-1.2, 1.0}), x, 1e-12, 4));
  EXPECT_LE(calls, 4 + 2);  // the limit is checked after each Jacobian of n evaluations

  EXPECT_EQ(-1, LevenbergMarquardt(rosenbrock, 1, 2, Vec({-1.2, 1.0}), x, 1e-12, -1));  // m < n
  EXPECT_EQ(-1, LevenbergMarquardt(rosenbrock, 2, 2, Vec({-1.2}), x, 1e-12, -1));  // x0 too short
  EXPECT_EQ(-1, LevenbergMarquardt(rosenbrock, 2, 2, Vec({-1.2, 1.0}), x, -1.0, -1));

  // Without a limit the run from the usual start (-1.2, 1) reaches (1, 1).
  ASSERT_EQ(0, LevenbergMarquardt(rosenbrock, 2, 2, Vec({-1.2, 1.0}), x, 1e-12, -1));
  EXPECT_NEAR(1.0, x[0], 1e-9);
  EXPECT_NEAR(1.0, x[1], 1e-9);
}

TEST(ComputeJacobian, MatchesAnalyticJacobians) {
  struct Case {
    const char* name;
    ResidualFunction f;
    int m;
    std::vector<double> x;
    std::vector<std::vector<double>> expected;
    double tolerance;
  };
  // For a linear map the forward difference equals A up to rounding, so the tolerance can be
  // tight.
  const std::vector<std::vector<double>> A = {{1.0, 2.0}, {-3.0, 0.5}, {0.0, 4.0}};
  const std::vector<Case> cases = {
      {"linear 3x2",
       [&A](int m, int n, const double* x, double* fv, int) {
         for (int i = 0; i < m; ++i) {
           fv[i] = 0.0;
           for (int j = 0; j < n; ++j) fv[i] += A[i][j] * x[j];
         }
         return 0;
       },
       3,
       {0.0, 2.0},  // a zero parameter takes the step sqrt(epsfcn) alone
       A,
       1e-6},
      {"products",
       [](int, int, const double* x, double* fv, int) {
         fv[0] = x[0] * x[0];
         fv[1] = x[0] * x[1];
         return 0;
       },
       2,
       {3.0, 2.0},
       {{6.0, 0.0}, {2.0, 3.0}},
       1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // J starts with the wrong shape; the checks below require ComputeJacobian to reshape it to m
    // by n.
    Matrix<double> J(1, 1);
    ComputeJacobian(c.f, c.m, Vec(c.x), J, 1e-10);
    ASSERT_EQ(c.m, J.num_rows());
    ASSERT_EQ(static_cast<int>(c.x.size()), J.num_cols());
    for (int i = 0; i < c.m; ++i) {
      for (int j = 0; j < J.num_cols(); ++j) EXPECT_NEAR(c.expected[i][j], J[i][j], c.tolerance);
    }
  }
}

TEST(ComputeJacobian, PassesFirstCallWithFlagZeroAndRethrows) {
  std::vector<int> flags;
  const ResidualFunction record = [&flags](int, int, const double* x, double* fv, int iflag) {
    flags.push_back(iflag);
    fv[0] = x[0];
    return 0;
  };
  Matrix<double> J;
  ComputeJacobian(record, 1, Vec({1.0, 2.0}), J, 1e-8);
  ASSERT_EQ(3u, flags.size());  // once at x, once per parameter
  // The first call, at x itself, carries flag 0.
  EXPECT_EQ(0, flags[0]);

  const ResidualFunction thrower = [](int, int, const double*, double*, int) -> int {
    throw std::runtime_error("residual failed");
  };
  EXPECT_THROW(ComputeJacobian(thrower, 1, Vec({1.0}), J, 1e-8), std::runtime_error);
}

}  // namespace
}  // namespace TARV
