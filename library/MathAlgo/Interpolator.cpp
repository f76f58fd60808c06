#include "MathAlgo/Interpolator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Lapack.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/SVD.h"

extern "C" {
// Gaussian elimination with partial pivoting for tridiagonal matrices: the row exchanges a dense
// LU makes on such a matrix, in O(n) time and memory.
void dgtsv_(const int* n, const int* nrhs, double* dl, double* d, double* du, double* b,
            const int* ldb, int* info);
}

namespace TARV {

namespace {

// The pseudo-inverse that stands in for a singular cubic spline system needs the dense matrix:
// O(n^3) time and O(n^2) memory, already tens of seconds at this size. Larger singular systems
// get no coefficients rather than stall their caller.
constexpr int kMaxDenseFallbackKnots = 1024;

// x with M x = r for the tridiagonal M (sub-diagonal, diagonal, super-diagonal); empty when
// elimination meets a zero pivot.
std::vector<double> SolveTridiagonal(std::vector<double> lower, std::vector<double> diagonal,
                                     std::vector<double> upper, std::vector<double> r) {
  const int n = static_cast<int>(diagonal.size()), nrhs = 1;
  int info = 0;
  dgtsv_(&n, &nrhs, lower.data(), diagonal.data(), upper.data(), r.data(), &n, &info);
  if (info != 0) return {};
  return r;
}

// Coefficients a[0] + a[1] t + ... in t.
double Ascending(const Vector<double>& a, double t) {
  double v = 0.0;
  for (int k = a.size() - 1; k >= 0; --k) v = v * t + a[k];
  return v;
}

// Coefficients of an Akima piece, highest power of the cubic first.
double Descending(const Vector<double>& a, double u) {
  if (a.size() != 4) return 0.0;  // a piece whose solve failed
  return ((a[0] * u + a[1]) * u + a[2]) * u + a[3];
}

}  // namespace

Interpolator::Interpolator() = default;

void Interpolator::Clear() {
  KnotPoints_.clear();
  KnotDistances_.clear();
  ControlPoints.clear();
  Derivatives_.clear();
  Coefficients_.clear();
  LookupTable_.clear();
  ActIndex_ = 0;
  PreparedOrder_ = 0;
  LookupMin_ = -10000.0;
  LookupMax_ = -10000.0;
  LookupStep_ = 0.0;
}

void Interpolator::SetKnotPoints(const std::vector<double>& x) {
  if (x.empty()) return;
  KnotPoints_ = x;
  KnotDistances_.resize(x.size(), 0.0);
  for (size_t i = 1; i < x.size(); ++i) KnotDistances_[i] = x[i] - x[i - 1];
}

void Interpolator::InvalidateSpline() {
  PreparedOrder_ = 0;
  // The Hermite derivatives derive from the control values as much as the coefficients do.
  Derivatives_.clear();
}

bool Interpolator::KnotsMissing_() const {
  return ControlPoints.size() >= 2 && KnotPoints_.size() != 1 &&
         KnotPoints_.size() < ControlPoints.size();
}

void Interpolator::UseUniformKnots_() {
  const size_t n = ControlPoints.size();
  std::vector<double> uniform(n);
  for (size_t i = 0; i < n; ++i) uniform[i] = static_cast<double>(i) / static_cast<double>(n - 1);
  SetKnotPoints(uniform);
}

bool Interpolator::HasKnotsForControlPoints_() const {
  return ControlPoints.size() >= 2 && KnotPoints_.size() >= ControlPoints.size();
}

int Interpolator::Spline(double& result, double t, int order) {
  const int n = static_cast<int>(ControlPoints.size());
  if (order < 5 && order >= n) order = n - 1;
  if (KnotsMissing_()) {
    UseUniformKnots_();
    InvalidateSpline();
  }
  const bool usableOrder = order >= 1 && order <= 5;
  if (usableOrder && order != PreparedOrder_) InitSpline(order);

  if (!validate(t)) {
    KOV_ERR("invalid values, result is undefined");
    result = 0.0;
    return -1;
  }
  const int i = ActIndex_;
  const double* x = KnotPoints_.data();
  if (t > x[n - 1]) {
    result = ControlPoints[i + 1];
    return 1;
  }

  // Coefficients that could not be prepared, or that were prepared for fewer control values.
  const bool prepared = usableOrder && PreparedOrder_ == order &&
                        (order == 5 ? i + 1 < static_cast<int>(Derivatives_.size())
                                    : i < static_cast<int>(Coefficients_.size()));
  if (!prepared) {
    KOV_ERR("invalid values, result is undefined");
    result = 0.0;
    return -1;
  }

  switch (order) {
    case 5: {
      const double delta = x[i + 1] - x[i];
      const double s = (t - x[i]) / delta;
      const double s2 = s * s;
      const double s3 = s2 * s;
      result = (2.0 * s3 - 3.0 * s2 + 1.0) * ControlPoints[i] +
               (s3 - 2.0 * s2 + s) * delta * Derivatives_[i] +
               (3.0 * s2 - 2.0 * s3) * ControlPoints[i + 1] +
               (s3 - s2) * delta * Derivatives_[i + 1];
      break;
    }
    case 4:
      result = Descending(Coefficients_[i], t - x[i]);
      break;
    case 3:
      result = Ascending(Coefficients_[i], t - x[i]);
      break;
    default:  // orders 1 and 2 use the global abscissa
      result = Ascending(Coefficients_[i], t);
      break;
  }
  return 0;
}

bool Interpolator::validate(double& t) {
  const size_t n = ControlPoints.size();
  if (n < 2 || KnotPoints_.size() == 1) {
    KOV_ERR("less than 2 control points");
    return false;
  }
  if (KnotsMissing_()) UseUniformKnots_();

  // Only the first n knots count; the smallest i >= 1 with t <= x_i closes the interval.
  const double* x = KnotPoints_.data();
  if (t <= x[0]) {
    t = x[0];
    ActIndex_ = 0;
    return true;
  }
  const size_t i = static_cast<size_t>(std::lower_bound(x + 1, x + n, t) - x);
  ActIndex_ = static_cast<int>(std::min(i, n - 1)) - 1;
  return true;
}

void Interpolator::InitSpline(int order) {
  Coefficients_.clear();
  ActIndex_ = 0;
  switch (order) {
    case 1:
      InitSpline1();
      break;
    case 2:
      InitSpline2();
      break;
    case 3:
      InitSpline3();
      break;
    case 4:
      InitSpline4();
      break;
    case 5:
      if (ControlPoints.size() >= 2 && Derivatives_.size() == ControlPoints.size()) {
        PreparedOrder_ = 5;
      } else {
        InitSpline5();
      }
      break;
    default:
      // The coefficients are gone, so no order is prepared any more (order 5 only needs the
      // derivatives, which stay and are found again).
      PreparedOrder_ = 0;
      break;
  }
}

void Interpolator::InitSpline1() {
  if (!HasKnotsForControlPoints_()) return;
  const std::vector<double>& y = ControlPoints;
  const size_t n = y.size();
  Coefficients_.reserve(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const double h = KnotDistances_[i + 1];
    const double slope = h > 0.0 ? (y[i + 1] - y[i]) / h : 0.0;
    Vector<double> a(2);
    a[0] = y[i] - KnotPoints_[i] * slope;
    a[1] = slope;
    Coefficients_.push_back(std::move(a));
  }
  PreparedOrder_ = 1;
}

void Interpolator::InitSpline2() {
  if (!HasKnotsForControlPoints_()) return;
  const std::vector<double>& y = ControlPoints;
  const size_t n = y.size();
  Coefficients_.reserve(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const double x0 = KnotPoints_[i];
    const double x1 = KnotPoints_[i + 1];
    double g = 0.0;  // slope of the previous piece at x0
    if (i > 0) {
      const Vector<double>& previous = Coefficients_[i - 1];
      g = 2.0 * previous[2] * x0 + previous[1];
    }
    const double q = 2.0 * x0 * (x1 - x0) - (x1 * x1 - x0 * x0);
    Vector<double> a(3);
    a[2] = std::fabs(q) < 1e-8 ? 0.0 : ((x1 - x0) * g - y[i + 1] + y[i]) / q;
    a[1] = g - 2.0 * a[2] * x0;
    a[0] = y[i] - a[2] * x0 * x0 - a[1] * x0;
    Coefficients_.push_back(std::move(a));
  }
  PreparedOrder_ = 2;
}

void Interpolator::InitSpline3() {
  if (!HasKnotsForControlPoints_()) return;
  const std::vector<double>& y = ControlPoints;
  const std::vector<double>& h = KnotDistances_;
  const int n = static_cast<int>(y.size());

  // Rows of C2 continuity for the knot derivatives k_i, and zero curvature at both ends. Row i
  // holds lower[i - 1], diagonal[i] and upper[i].
  std::vector<double> lower(n - 1), diagonal(n), upper(n - 1), r(n);
  diagonal[0] = 2.0 * h[1];
  upper[0] = h[1];
  r[0] = 3.0 * (y[1] - y[0]);
  for (int i = 1; i < n - 1; ++i) {
    lower[i - 1] = h[i + 1];
    diagonal[i] = 2.0 * (h[i] + h[i + 1]);
    upper[i] = h[i];
    r[i] = 3.0 * ((y[i] - y[i - 1]) * h[i + 1] / h[i] + (y[i + 1] - y[i]) * h[i] / h[i + 1]);
  }
  lower[n - 2] = h[n - 1];
  diagonal[n - 1] = 2.0 * h[n - 1];
  r[n - 1] = 3.0 * (y[n - 1] - y[n - 2]);

  std::vector<double> k = SolveTridiagonal(lower, diagonal, upper, r);
  if (k.empty()) {
    // The reports keep the texts they are known by, whichever solver failed.
    KOV_ERR("Lapack_LU_Linear_solve failed!");
    if (n > kMaxDenseFallbackKnots) {
      KOV_ERR("SVD failed! Aborting...");
      return;
    }
    Matrix<double> M(n, n);
    M.set(0.0);
    for (int i = 0; i < n; ++i) {
      M[i][i] = diagonal[i];
      if (i > 0) M[i][i - 1] = lower[i - 1];
      if (i + 1 < n) M[i][i + 1] = upper[i];
    }
    SVD svd(true);
    if (svd.Compute(M, 1e-8) != 0) {
      KOV_ERR("SVD failed! Aborting...");
      return;
    }
    const Vector<double> pseudoSolution = svd.Invert() * Vector<double>(r);
    k.assign(pseudoSolution.begin(), pseudoSolution.end());
  }

  Coefficients_.reserve(n - 1);
  for (int i = 0; i + 1 < n; ++i) {
    const double hi = h[i + 1];
    Vector<double> a(4);
    a[0] = y[i];
    a[1] = k[i];
    a[2] = 3.0 * (y[i + 1] - y[i]) / (hi * hi) - 2.0 * k[i] / hi - k[i + 1] / hi;
    a[3] = 2.0 * (y[i] - y[i + 1]) / (hi * hi * hi) + (k[i] + k[i + 1]) / (hi * hi);
    Coefficients_.push_back(std::move(a));
  }
  PreparedOrder_ = 3;
}

void Interpolator::InitSpline4() {
  if (!HasKnotsForControlPoints_()) return;
  const std::vector<double>& y = ControlPoints;
  const int n = static_cast<int>(y.size());
  Coefficients_.reserve(n - 1);
  for (int k = 0; k + 1 < n; ++k) {
    // Window of the knots k - 2 ... k + 3; the ends repeat the first or last point.
    double X[6], Y[6];
    for (int j = 0; j < 6; ++j) {
      const int knot = std::clamp(k - 2 + j, 0, n - 1);
      X[j] = KnotPoints_[knot];
      Y[j] = y[knot];
    }
    const int s = k < 2 ? 2 - k : 0;
    const int e = k + 3 > n - 1 ? n + 1 - k : 5;
    const double start = X[2];
    for (double& xj : X) xj -= start;
    Coefficients_.push_back(ComputeAkimaSegment_(X, Y, s, e));
  }
  PreparedOrder_ = 4;
}

Vector<double> Interpolator::ComputeAkimaSegment_(const double X[6], const double Y[6], int s,
                                                  int e) const {
  auto secant = [&](int j) {
    const double dx = X[j + 1] - X[j];
    return dx == 0.0 ? 0.0 : (Y[j + 1] - Y[j]) / dx;
  };
  double m[5];
  for (int j = 0; j < 5; ++j) {
    if (j < s) {
      m[j] = secant(s);
    } else if (j < e) {
      m[j] = secant(j);
    } else {
      m[j] = secant(e - 1);
    }
  }

  auto akimaDerivative = [](double mPrev2, double mPrev, double mNext, double mNext2) {
    const double w1 = std::fabs(mPrev - mPrev2);
    const double w2 = std::fabs(mNext2 - mNext);
    if (w1 + w2 < 1e-6) return (mPrev + mNext) / 2.0;
    return (w1 * mNext + w2 * mPrev) / (w1 + w2);
  };
  const double t2 = akimaDerivative(m[0], m[1], m[2], m[3]);
  const double t3 = akimaDerivative(m[1], m[2], m[3], m[4]);

  const double x2 = X[2], x3 = X[3];
  Matrix<double> A(4, 4);
  const double rows[4][4] = {{x2 * x2 * x2, x2 * x2, x2, 1.0},
                             {x3 * x3 * x3, x3 * x3, x3, 1.0},
                             {3.0 * x2 * x2, 2.0 * x2, 1.0, 0.0},
                             {3.0 * x3 * x3, 2.0 * x3, 1.0, 0.0}};
  for (int i = 0; i < 4; ++i) std::copy(rows[i], rows[i] + 4, A[i]);
  Vector<double> b(4);
  b[0] = Y[2];
  b[1] = Y[3];
  b[2] = t2;
  b[3] = t3;
  return Lapack_LU_Linear_solve(A, b);
}

void Interpolator::InitSpline5() {
  if (!HasKnotsForControlPoints_()) return;
  const std::vector<double>& y = ControlPoints;
  const std::vector<double>& h = KnotDistances_;
  const size_t n = y.size();
  Derivatives_.assign(n, 0.0);
  for (size_t i = 1; i + 1 < n; ++i) {
    Derivatives_[i] = (y[i] - y[i - 1]) / (2.0 * h[i]) + (y[i + 1] - y[i]) / (2.0 * h[i + 1]);
  }
  PreparedOrder_ = 5;
}

int Interpolator::InitSplineLookupTable(double min, double max, int count, int order) {
  LookupTable_.assign(static_cast<size_t>(std::max(count, 0)), 0.0);
  LookupMin_ = min;
  LookupMax_ = max;
  LookupStep_ = (max - min) / (static_cast<double>(count) - 1.0);
  for (size_t i = 0; i < LookupTable_.size(); ++i) {
    // The first sample lies at min even when a single sample makes the step undefined.
    const double t = i == 0 ? min : min + LookupStep_ * static_cast<double>(i);
    Spline(LookupTable_[i], t, order);
  }
  return 0;
}

bool Interpolator::operator!=(const Interpolator& other) const {
  // Written as negated equality, so that NaN counts as a difference.
  if (!(LookupMin_ == other.LookupMin_) || !(LookupMax_ == other.LookupMax_) ||
      !(LookupStep_ == other.LookupStep_)) {
    return true;
  }
  if (LookupTable_.empty() || LookupTable_.size() != other.LookupTable_.size()) return true;
  for (size_t i = 0; i < LookupTable_.size(); ++i) {
    if (!(LookupTable_[i] == other.LookupTable_[i])) return true;
  }
  return false;
}

}  // namespace TARV
