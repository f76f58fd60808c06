#pragma once
// Real roots of real polynomials, polynomial least-squares fitting and evaluation.
//
// A polynomial is a list of coefficients with the lowest degree first:
//   p(x) = c0 + c1 x + ... + cd x^d.
//
// Solve first normalises the list (CheckCoefficients): it scales it by a power of two so that the
// largest magnitude lies in [2^-0.5, 2^0.5), which changes no root, and drops leading (highest
// degree) coefficients that are negligible after scaling. Degrees 1 to 4 then use closed forms:
// GSL's quadratic and cubic solvers and Ferrari's method for the quartic, which reduces
//   x^4 + a x^3 + b x^2 + c x + d
// through a root y of the resolvent cubic y^3 - b y^2 + (a c - 4 d) y - (a^2 d + c^2 - 4 b d)
// to the two quadratics x^2 + (a/2 +- p) x + (y/2 +- q) with p^2 = a^2/4 + y - b and
// q^2 = y^2/4 - d. The closed-form roots lose digits through cancellation, so each one is
// polished by Powell's method on p(x) = 0. Higher degrees take all complex roots of the
// companion matrix (GSL's QR solver) and keep those whose imaginary part is exactly 0.
//
// FitPolynomial solves the linear least-squares problem of the Vandermonde matrix through the
// normal equations and refines the result by Levenberg-Marquardt on the residuals.
//
// The operations hold no state: the data each solver needs travels with it, so any thread may
// call them at any time.

#include <complex>
#include <vector>

namespace TARV {

/// p(x) by Horner's scheme; 0 for an empty list.
double EvaluatePolynomial(double x, const std::vector<double>& coefficients);

class PolynomialSolve {
 public:
  /// The real roots of the polynomial. Returns their number; the zero polynomial gives the single
  /// root 0 and returns 1, a non-zero constant gives no root. Degree 5 and above return -1 when
  /// the general solver fails.
  static int Solve(const std::vector<double>& coefficients, std::vector<double>& roots);

  /// Scales the list by 2^-e, e = floor(log2(max |ci|) + 0.5), then removes highest-degree
  /// coefficients with |cd| <= tolerance. A list of zeros becomes empty.
  static void CheckCoefficients(std::vector<double>& coefficients, double tolerance);

  /// Closed forms for exactly 2, 3, 4 and 5 coefficients with a non-zero last one. Linear,
  /// Quadratic and Cubic append their roots in ascending order (a double root of the quadratic
  /// once, of the cubic twice); Quartic replaces the list. Return the number of roots found, or
  /// -1 for a list of another length.
  static int Linear(const std::vector<double>& coefficients, std::vector<double>& roots);
  static int Quadratic(const std::vector<double>& coefficients, std::vector<double>& roots);
  static int Cubic(const std::vector<double>& coefficients, std::vector<double>& roots);
  /// Writes a warning on every call.
  static int Quartic(const std::vector<double>& coefficients, std::vector<double>& roots);

  /// The real roots of any degree from the complex ones: their number, or 0 / -1 as
  /// NumericComplex returns.
  static int Numeric(const std::vector<double>& coefficients, std::vector<double>& roots);
  /// All d complex roots of a polynomial of degree d >= 1: returns d, 0 for degree 0, -1 when
  /// the solver fails or the list is unusable (non-finite values, a zero last coefficient).
  static int NumericComplex(const std::vector<double>& coefficients,
                            std::vector<std::complex<double>>& roots);

  /// Refines every root in place by solving p(x) = 0 from it; a root whose refinement does not
  /// converge stays. Returns 0.
  static int PolishRoots(const std::vector<double>& coefficients, std::vector<double>& roots);

  /// Least-squares polynomial of the given degree through the samples (x[i], y[i]):
  /// coefficients receives degree + 1 values. Returns 0; 1 when the refinement failed (the
  /// coefficients are then the linear solution); -1 when the linear problem is singular (for
  /// example all x equal) or the samples are unusable (coefficients all 0).
  static int FitPolynomial(int degree, const std::vector<double>& x, const std::vector<double>& y,
                           std::vector<double>& coefficients);
};

}  // namespace TARV
