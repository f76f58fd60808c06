#pragma once
// UnscentedTransform: propagates a mean x̄ (n elements) and covariance P through a non-linear
// function y = f(x) without derivatives (the scaled unscented transform).
//
// With λ = α²(n + κ) - n it draws 2n + 1 sigma points
//
//   X0 = x̄,   X(i) = x̄ + g sᵢ,   X(i+n) = x̄ - g sᵢ     (i = 1 .. n),
//
// where sᵢ are the columns of a square root S of P/t (S Sᵀ = P/t, t the trace of P) and
// g = sqrt(t (n + λ)), so that the points spread with (n + λ) P. Dividing by the trace first keeps
// the square root well scaled whatever the units of x. Each point goes through f, and
//
//   ȳ = Σ Wm(i) f(Xi),   Q = Σ Wc(i) (f(Xi) - ȳ)(f(Xi) - ȳ)ᵀ,
//
// with Wm(0) = λ/(n + λ), Wc(0) = Wm(0) + 1 - α² + β and Wm(i) = Wc(i) = 1/(2(n + λ)) otherwise.
// For a linear f = A x this gives exactly ȳ = A x̄ and Q = A P Aᵀ.
//
// The square root is U sqrt(diag(s)) of a singular value decomposition (singular values below 1e-8
// taken as 0, so a semi-definite P is fine) or, with UseSVD_ false, the lower Cholesky factor
// (P must then be positive definite).
//
// Subclasses supply f as Transform_; every camera model is one. The scratch storage (the
// decomposition object, the square root and the sigma-point list) is kept per thread and per
// nesting level and reused, so that transforms run on several threads at once, a Transform_ may
// itself run another transform, and a transform per projected point allocates little.

#include <vector>

#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "MathAlgo/UncertaintyTransformBase.h"

namespace TARV {

/// One sigma point with its weights for the mean and for the covariance.
struct SigmaPoint {
  Vector<double> point;
  double weightMean = 0.0;
  double weightCov = 0.0;
};

class UnscentedTransform : public UncertaintyTransformBase {
 public:
  /// Alpha_ 0.001, Beta_ 2, Kappa_ 0, UseSVD_ true.
  UnscentedTransform();
  ~UnscentedTransform() override = default;

  /// Fills meanOut (m elements, m the output size of f) and covOut (m x m). Returns 0; -1 when
  /// f fails on the mean; 1 when the sigma points cannot be built, f fails on a sigma point or
  /// the covariance is not finite (the outputs then hold partial results). A covariance whose
  /// trace is below DBL_EPSILON is negligible: f runs once on the mean and covOut is zero (a
  /// positive result of f counts as success there).
  int Transform(const Vector<double>& mean, const Matrix<double>& cov, Vector<double>& meanOut,
                Matrix<double>& covOut) override;

 protected:
  /// The function f: sizes and fills dst from src; 0 on success, negative on failure. A positive
  /// result counts as a failure except on the mean of a negligible covariance.
  virtual int Transform_(const Vector<double>& src, Vector<double>& dst) = 0;

  /// Builds the 2n + 1 sigma points of (mean, cov) with their weights into list (existing
  /// entries are reused). 0, or -1 when the square root fails or cov is smaller than n x n. A
  /// covariance whose trace has a
  /// magnitude below DBL_EPSILON throws BaseException.
  int ComputeSigmaPoints_(const Vector<double>& mean, const Matrix<double>& cov,
                          std::vector<SigmaPoint>& list);

  double Alpha_;  ///< spread of the sigma points
  double Beta_;   ///< weight of the centre point in the covariance (2 is optimal for Gaussians)
  double Kappa_;  ///< secondary scaling
  bool UseSVD_;   ///< square root by SVD (true) or by Cholesky factorisation (false)
};

}  // namespace TARV
