#pragma once
// Thin entry points into MINPACK (Debian's cminpack) that size its work arrays.
//
//   SolveNonlinearSystem  finds x with f(x) = 0 for n equations in n unknowns (Powell's hybrid
//                         method, hybrd1; at most 200 (n + 1) evaluations).
//   LevenbergMarquardt    minimises sum_i f_i(x)^2 over n parameters for m >= n residuals
//                         (lmdif with forward-difference Jacobians, ftol = xtol = tol, gtol = 0).
//   ComputeJacobian       the forward-difference Jacobian J[i][j] = d f_i / d x_j (fdjac2): column
//                         j comes from one evaluation at x + h_j e_j with
//                         h_j = sqrt(max(epsfcn, machine epsilon)) |x_j| (the root alone when
//                         x_j = 0).
//
// Residual functions receive the sizes, the parameters, the output array and MINPACK's flag
// (1 for residuals, 2 for a Jacobian column, 0 for the first call of ComputeJacobian). They
// return 0, or a negative value to stop the solver, which then returns that value.
//
// The function object travels to its callback through cminpack's user pointer, so there is no
// process-wide state: different threads may solve at the same time, and a residual function may
// itself start another solve. An exception thrown by a residual function stops MINPACK and is
// rethrown to the caller of the wrapper.

#include <functional>

#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

namespace TARV {

/// n residuals of n unknowns: fill fvec[0 .. n) at x.
using EquationSystemFunction = std::function<int(int n, const double* x, double* fvec, int iflag)>;

/// m residuals of n parameters: fill fvec[0 .. m) at x.
using ResidualFunction = std::function<int(int m, int n, const double* x, double* fvec, int iflag)>;

/// Solves f(x) = 0 from x0; x receives the solution (sized like x0). tol is the relative
/// tolerance between successive iterates. Returns 0 on convergence, -1 for improper input,
/// 2 when the evaluation limit was reached, 3 when tol is too small, 4 when the iteration makes
/// no progress, or the negative value a residual function returned to stop.
int SolveNonlinearSystem(const EquationSystemFunction& f, const Vector<double>& x0,
                         Vector<double>& x, double tol);

/// Minimises the m residuals of f over the n parameters, from x0 (n elements); x receives the
/// result. maxfev limits the evaluations, -1 for MINPACK's 200 (n + 1). Returns 0 on convergence
/// (MINPACK info 1 to 4 and 8), -1 for improper input, 5 when the evaluation limit was reached,
/// 6 or 7 when tol is too small, or the negative value a residual function returned.
int LevenbergMarquardt(const ResidualFunction& f, int m, int n, const Vector<double>& x0,
                       Vector<double>& x, double tol, int maxfev);

/// J (resized to m x size(x)) receives the forward-difference Jacobian of the m residuals of f
/// at x. epsfcn is the relative error of the function values, as MINPACK defines it.
void ComputeJacobian(const ResidualFunction& f, int m, const Vector<double>& x, Matrix<double>& J,
                     double epsfcn);

}  // namespace TARV
