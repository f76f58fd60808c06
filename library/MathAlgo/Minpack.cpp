#include "MathAlgo/Minpack.h"

#include <cminpack.h>

#include <exception>
#include <vector>

namespace TARV {

namespace {

// What a MINPACK callback finds behind its user pointer: the caller's function and the first
// exception it threw (C code must not be unwound, so the callback stops MINPACK instead).
template <class Function>
struct CallbackContext {
  const Function& function;
  std::exception_ptr error;
};

// Returned to MINPACK when a residual function threw: any negative value stops it.
constexpr int kStopAfterException = -1;

int EquationSystemCallback(void* p, int n, const double* x, double* fvec, int iflag) {
  auto* context = static_cast<CallbackContext<EquationSystemFunction>*>(p);
  try {
    return context->function(n, x, fvec, iflag);
  } catch (...) {
    context->error = std::current_exception();
    return kStopAfterException;
  }
}

int ResidualCallback(void* p, int m, int n, const double* x, double* fvec, int iflag) {
  auto* context = static_cast<CallbackContext<ResidualFunction>*>(p);
  try {
    return context->function(m, n, x, fvec, iflag);
  } catch (...) {
    context->error = std::current_exception();
    return kStopAfterException;
  }
}

template <class Function>
void RethrowIfFailed(const CallbackContext<Function>& context) {
  if (context.error) std::rethrow_exception(context.error);
}

}  // namespace

int SolveNonlinearSystem(const EquationSystemFunction& f, const Vector<double>& x0,
                         Vector<double>& x, double tol) {
  const int n = x0.size();
  x = x0;
  std::vector<double> fvec(n);
  const int lwa = n * (3 * n + 13) / 2;
  std::vector<double> wa(lwa);

  CallbackContext<EquationSystemFunction> context{f, nullptr};
  const int info =
      hybrd1(EquationSystemCallback, &context, n, x.begin(), fvec.data(), tol, wa.data(), lwa);
  RethrowIfFailed(context);
  if (info == 1) return 0;
  if (info == 0) return -1;
  return info;
}

int LevenbergMarquardt(const ResidualFunction& f, int m, int n, const Vector<double>& x0,
                       Vector<double>& x, double tol, int maxfev) {
  if (n <= 0 || m < n || x0.size() != n) return -1;  // MINPACK's improper input
  x = x0;
  if (maxfev == -1) maxfev = 200 * (n + 1);

  // lmdif's arrays, the split of lmdif1's m n + 5 n + m work doubles.
  std::vector<double> fvec(m);
  std::vector<int> ipvt(n);
  std::vector<double> fjac(static_cast<size_t>(m) * n);
  std::vector<double> diag(n), qtf(n), wa1(n), wa2(n), wa3(n), wa4(m);
  const double gtol = 0.0;
  const double epsfcn = 0.0;
  const int mode = 1;  // variables scaled internally
  const double factor = 100.0;
  const int nprint = 0;
  int nfev = 0;

  CallbackContext<ResidualFunction> context{f, nullptr};
  int info = lmdif(ResidualCallback, &context, m, n, x.begin(), fvec.data(), tol, tol, gtol, maxfev,
                   epsfcn, diag.data(), mode, factor, nprint, &nfev, fjac.data(), m, ipvt.data(),
                   qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
  RethrowIfFailed(context);
  if (info == 8) info = 4;
  if (info >= 1 && info <= 4) return 0;
  if (info == 0) return -1;
  return info;
}

void ComputeJacobian(const ResidualFunction& f, int m, const Vector<double>& x, Matrix<double>& J,
                     double epsfcn) {
  const int n = x.size();
  std::vector<double> at(x.begin(), x.end());  // fdjac2 moves the parameters while it works
  std::vector<double> fvec(m);
  std::vector<double> fjac(static_cast<size_t>(m) * n);
  std::vector<double> wa(m);

  CallbackContext<ResidualFunction> context{f, nullptr};
  ResidualCallback(&context, m, n, at.data(), fvec.data(), 0);
  if (!context.error) {
    fdjac2(ResidualCallback, &context, m, n, at.data(), fvec.data(), fjac.data(), m, epsfcn,
           wa.data());
  }
  RethrowIfFailed(context);

  J.newsize(m, n);
  for (int i = 0; i < m; ++i) {
    double* row = J[i];
    for (int j = 0; j < n; ++j) row[j] = fjac[i + static_cast<size_t>(j) * m];
  }
}

}  // namespace TARV
