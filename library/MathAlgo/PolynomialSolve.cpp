/*
 * Finds the real roots of real polynomials stored lowest degree first, and fits least-squares
 * polynomials. Solve copies the coefficients, scales them by a power of two and trims negligible
 * leading terms. It then dispatches on the remaining length: lengths 2 to 5 go to closed forms
 * whose roots are polished by SolveNonlinearSystem, and longer lists go to GSL's complex solver,
 * whose real roots are returned unpolished. FitPolynomial solves the Vandermonde system with an
 * SVD and refines the result with LevenbergMarquardt. Before the GSL complex solver runs, GSL's
 * global error handler is switched off once, so that failures come back as status values.
 */
#include "MathAlgo/PolynomialSolve.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/SVD.h"
#include "Base/Math/Vector.h"
#include "MathAlgo/Minpack.h"

namespace TARV {

namespace {

// Evaluates c[0] + c[1] x + ... by nesting from the top. For c = {1, 2, 3} and x = 2: v = 3, then
// 3*2 + 2 = 8, then 8*2 + 1 = 17.
double Horner(double x, const double* c, int count) {
  if (count <= 0) return 0.0;
  double v = c[count - 1];
  for (int i = count - 2; i >= 0; --i) v = v * x + c[i];
  return v;
}

// GSL's default error handler aborts the process; its solvers report through their status
// instead once it is off. Nothing else in the program relies on GSL's handler.
void ReportGslErrorsThroughStatus() {
  // A function-local static is initialised only once and with thread-safe initialisation, so the
  // handler is switched off a single time even when several threads call this.
  static const bool off = (gsl_set_error_handler_off(), true);
  (void)off;
}

}  // namespace

double EvaluatePolynomial(double x, const std::vector<double>& coefficients) {
  return Horner(x, coefficients.data(), static_cast<int>(coefficients.size()));
}

void PolynomialSolve::CheckCoefficients(std::vector<double>& c, double tolerance) {
  // The empty list stays empty and needs no scaling.
  if (c.empty()) return;
  double b = 0.0;
  for (double ci : c) b = std::max(b, std::fabs(ci));
  // All coefficients are zero: the list is emptied, which Solve reads as the zero polynomial.
  if (b == 0.0) {
    c.clear();
    return;
  }
  // The exponent is log2 of the largest magnitude, rounded to the nearest integer. For {3, 0, 0}:
  // log2 3 = 1.585, +0.5 and floor give 2, so the list becomes {0.75, 0, 0}. Scaling by a power of
  // two changes no root and loses no bits. An infinite or NaN maximum skips the scaling.
  if (std::isfinite(b)) {
    const int e = static_cast<int>(std::floor(std::log(b) / std::log(2.0) + 0.5));
    for (double& ci : c) ci = std::ldexp(ci, -e);
  }
  while (!c.empty() && std::fabs(c.back()) <= tolerance) c.pop_back();
}

int PolynomialSolve::Solve(const std::vector<double>& coefficients, std::vector<double>& roots) {
  std::vector<double> c(coefficients);
  // Trimming with DBL_EPSILON after scaling drops leading terms that are negligible relative to
  // the largest coefficient, for example 1e-300 next to 2.
  CheckCoefficients(c, DBL_EPSILON);
  roots.clear();

  int count = 0;
  switch (c.size()) {
    // An empty list after trimming is the zero polynomial, which is reported as the single root 0.
    case 0:
      roots.push_back(0.0);
      return 1;
    case 1:
      return 0;
    case 2:
      count = Linear(c, roots);
      break;
    case 3:
      count = Quadratic(c, roots);
      break;
    case 4:
      count = Cubic(c, roots);
      break;
    case 5:
      count = Quartic(c, roots);
      break;
    // Degree 5 and above returns directly, without polishing.
    default:
      return Numeric(c, roots);
  }
  // Polishing runs on the scaled list, which has the same roots as the caller's.
  PolishRoots(c, roots);
  return count;
}

int PolynomialSolve::Linear(const std::vector<double>& c, std::vector<double>& roots) {
  if (c.size() != 2) return -1;
  roots.push_back(-c[0] / c[1]);
  return 1;
}

int PolynomialSolve::Quadratic(const std::vector<double>& c, std::vector<double>& roots) {
  if (c.size() != 3) return -1;
  double x0 = 0.0, x1 = 0.0;
  // GSL takes the coefficients highest degree first and returns the number of real roots, with x0
  // <= x1.
  const int n = gsl_poly_solve_quadratic(c[2], c[1], c[0], &x0, &x1);
  if (n <= 0) return 0;
  roots.push_back(x0);
  if (n == 1 || x1 == x0) return 1;  // a double root counts once
  roots.push_back(x1);
  return 2;
}

int PolynomialSolve::Cubic(const std::vector<double>& c, std::vector<double>& roots) {
  if (c.size() != 4) return -1;
  double x[3] = {0.0, 0.0, 0.0};
  // GSL's cubic solver expects a monic polynomial, so the coefficients are divided by c[3]. It
  // writes 1 or 3 roots in ascending order.
  const int n = gsl_poly_solve_cubic(c[2] / c[3], c[1] / c[3], c[0] / c[3], &x[0], &x[1], &x[2]);
  roots.insert(roots.end(), x, x + n);
  return n;
}

int PolynomialSolve::Quartic(const std::vector<double>& c, std::vector<double>& roots) {
  KOV_WARN("ATTENTION! there seems to be a bug in Quartic()!");
  if (c.size() != 5) return -1;
  // Dividing by the leading coefficient makes the polynomial monic: x^4 + a x^3 + b x^2 + cc x +
  // d.
  const double a = c[3] / c[4];
  const double b = c[2] / c[4];
  const double cc = c[1] / c[4];
  const double d = c[0] / c[4];

  std::vector<double> resolventRoots;
  // The resolvent cubic is passed lowest degree first, with constant -(a^2 d + cc^2 - 4 b d).
  Cubic({-(a * a * d + cc * cc - 4.0 * b * d), a * cc - 4.0 * d, -b, 1.0}, resolventRoots);

  constexpr double kSmall = 1e-6;
  int result = 0;
  for (double y : resolventRoots) {
    double D = a * a / 4.0 + y - b;
    double F = y * y / 4.0 - d;
    // Values below -kSmall would need the square root of a negative number, so that resolvent root
    // is skipped; small values are clamped to 0 below.
    if (!(D > -kSmall && F > -kSmall)) continue;
    if (D < kSmall) D = 0.0;
    if (F < kSmall) F = 0.0;
    const double p = std::sqrt(D);
    double q = std::sqrt(F);
    // The sign of q is chosen so that p q has the sign of y a/2 - cc, which is what makes the two
    // quadratics multiply back to the quartic.
    if ((y * a / 2.0 - cc > 0.0) != (p * q > 0.0)) q = -q;

    // The last resolvent root that passes decides the list.
    roots.clear();
    Quadratic({y / 2.0 - q, a / 2.0 - p, 1.0}, roots);
    Quadratic({y / 2.0 + q, a / 2.0 + p, 1.0}, roots);
    // If no resolvent root passes, roots is left as it was and the result is 0.
    result = static_cast<int>(roots.size());
  }
  return result;
}

int PolynomialSolve::NumericComplex(const std::vector<double>& c,
                                    std::vector<std::complex<double>>& roots) {
  const int d = static_cast<int>(c.size()) - 1;
  roots.clear();
  if (d <= 0) return 0;
  for (double ci : c) {
    if (!std::isfinite(ci)) return -1;
  }
  if (c.back() == 0.0) return -1;

  ReportGslErrorsThroughStatus();
  // The workspace, sized for c.size() coefficients, is freed on every return path.
  std::unique_ptr<gsl_poly_complex_workspace, decltype(&gsl_poly_complex_workspace_free)> workspace(
      gsl_poly_complex_workspace_alloc(c.size()), &gsl_poly_complex_workspace_free);
  if (!workspace) return -1;
  // GSL writes each of the d complex roots as a real part followed by an imaginary part.
  std::vector<double> packed(2 * static_cast<size_t>(d));  // (real, imaginary) pairs
  if (gsl_poly_complex_solve(c.data(), c.size(), workspace.get(), packed.data()) != 0) return -1;

  roots.reserve(d);
  for (int i = 0; i < d; ++i) roots.emplace_back(packed[2 * i], packed[2 * i + 1]);
  return d;
}

int PolynomialSolve::Numeric(const std::vector<double>& c, std::vector<double>& roots) {
  std::vector<std::complex<double>> z;
  const int r = NumericComplex(c, z);
  roots.clear();
  for (const std::complex<double>& zi : z) {
    // Only roots whose imaginary part is exactly 0 count as real.
    if (zi.imag() == 0.0) roots.push_back(zi.real());
  }
  // A count of 0 or -1 from NumericComplex is returned unchanged; roots is empty in both cases.
  return r > 0 ? static_cast<int>(roots.size()) : r;
}

int PolynomialSolve::PolishRoots(const std::vector<double>& c, std::vector<double>& roots) {
  if (c.empty()) return 0;
  const double* coefficients = c.data();
  const int count = static_cast<int>(c.size());
  // The lambda holds a pointer to c's data, which lives for the whole loop below.
  const EquationSystemFunction p = [coefficients, count](int, const double* x, double* fvec, int) {
    fvec[0] = gsl_poly_eval(coefficients, count, x[0]);
    return 0;
  };

  Vector<double> start(1), polished(1);
  for (double& r : roots) {
    start[0] = r;
    // A root is replaced only when the solver reports 0 at the tight tolerance 1e-15; otherwise
    // the closed-form value stays.
    if (SolveNonlinearSystem(p, start, polished, 1e-15) == 0) r = polished[0];
  }
  return 0;
}

int PolynomialSolve::FitPolynomial(int degree, const std::vector<double>& x,
                                   const std::vector<double>& y,
                                   std::vector<double>& coefficients) {
  // Filling zeros first leaves degree + 1 zeros in the output on every -1 return.
  coefficients.assign(degree < 0 ? 0 : degree + 1, 0.0);
  const int m = static_cast<int>(x.size());
  const int n = degree + 1;
  if (degree < 0 || m == 0 || y.size() != x.size()) {
    KOV_ERR("linear solution failed");
    return -1;
  }

  Matrix<double> A(m, n);
  Vector<double> b(m);
  for (int i = 0; i < m; ++i) {
    double power = 1.0;
    for (int j = 0; j < n; ++j) {
      // Row i of the Vandermonde matrix is 1, x_i, x_i^2, ..., so A times the coefficients gives
      // p(x_i).
      A[i][j] = power;
      power *= x[i];
    }
    b[i] = y[i];
  }
  SVD svd(true);
  Vector<double> linear;
  if (svd.Solve(A, b, linear) != 0) {
    KOV_ERR("linear solution failed");
    return -1;
  }

  const ResidualFunction residuals = [&x, &y](int m, int n, const double* p, double* fvec, int) {
    for (int i = 0; i < m; ++i) fvec[i] = y[i] - Horner(x[i], p, n);
    return 0;
  };
  Vector<double> refined;
  // The SVD solution is the start; the residuals y_i - p(x_i) use Horner on the current
  // parameters.
  const int status = LevenbergMarquardt(residuals, m, n, linear, refined, 1e-7, -1);
  // When the refinement fails, the linear solution is kept and 1 is returned after the report.
  const Vector<double>& result = status == 0 ? refined : linear;
  coefficients.assign(result.begin(), result.end());
  if (status != 0) {
    KOV_ERR("Error in Levenberg-Marquardt-Optimization of F: " << status);
    return 1;
  }
  return 0;
}

}  // namespace TARV
