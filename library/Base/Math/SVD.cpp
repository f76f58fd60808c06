/*
 * Singular value decomposition over LAPACK. Compute copies the input into A_, fills S_, U_ and
 * VT_, and sets valid_. Every other method reads those members. Solve and the Sqrt overloads call
 * Compute themselves, which replaces the stored decomposition and threshold. Whether a singular
 * value is negligible is decided by absolute_, fixed at construction, and by threshold_.
 */
#include "Base/Math/SVD.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Lapack.h"

namespace TARV {

namespace {
constexpr double kDefaultThreshold = 1e-8;
}  // namespace

SVD::SVD(bool absoluteThreshold) : absolute_(absoluteThreshold) {}

SVD::SVD(const TNT::Matrix<double>& m, double threshold, bool absoluteThreshold)
    : absolute_(absoluteThreshold) {
  Compute(m, threshold);
}

int SVD::Compute(const TNT::Matrix<double>& m, double threshold) {
  // Clearing the flag first means every early return leaves the object not valid.
  valid_ = false;
  threshold_ = threshold;
  A_ = m;
  if (Lapack_SVD('A', 'A', A_, S_, U_, VT_) != 0) return -1;
  // S_[0] is the largest value, so if it is below DBL_EPSILON, every value is.
  if (S_.size() == 0 || U_.num_rows() == 0 || U_.num_cols() == 0 || VT_.num_rows() == 0 ||
      VT_.num_cols() == 0 || S_[0] < DBL_EPSILON)
    return -1;
  valid_ = true;
  return 0;
}

Matrix<double> SVD::GetV() const {
  return VT_.Transpose();
}

int SVD::GetAbsoluteNullspaceDim() const {
  int dim = 0;
  // Counts from the smallest value upward and stops at the first that is not below the threshold.
  // For S = {3, 2, 1e-12} and t = 1e-8 this gives 1.
  for (int k = S_.size() - 1; k >= 0 && std::fabs(S_[k]) < threshold_; --k) ++dim;
  // When m < n, VT has n rows but S holds only m values, so the rows without a value are added.
  if (A_.num_rows() < A_.num_cols()) dim += A_.num_cols() - A_.num_rows();
  return dim;
}

int SVD::GetRelativeNullspaceDim() const {
  if (S_.size() == 0 || S_[0] <= DBL_EPSILON) return 0;
  // S[0] itself is only examined when it is the only value.
  const int first = S_.size() > 1 ? 1 : 0;
  int dim = 0;
  for (int k = S_.size() - 1; k >= first && S_[k] / S_[0] < threshold_; --k) ++dim;
  if (A_.num_rows() < A_.num_cols()) dim += A_.num_cols() - A_.num_rows();
  return dim;
}

bool SVD::GetNullvector(Vector<double>& out, int index) const {
  const int n = VT_.num_cols();
  out.newsize(n);
  // Index 0 selects the last row of VT, which belongs to the smallest singular value.
  const int row = n - 1 - index;
  if (index < 0 || row < 0) {
    out.set(0.0);
    return false;
  }
  out.copy(VT_[row]);
  const int dim = absolute_ ? GetAbsoluteNullspaceDim() : GetRelativeNullspaceDim();
  // True exactly when index < dim, whichever threshold reading is in use.
  return dim - 1 >= index;
}

Vector<double> SVD::GetNullvector(int index) const {
  Vector<double> out(VT_.num_cols());
  GetNullvector(out, index);
  return out;
}

Matrix<double> SVD::Invert() const {
  if (!valid_) return Matrix<double>();
  const int m = A_.num_rows(), n = A_.num_cols();
  Matrix<double> Splus(n, m);
  const double t = threshold_;
  for (int i = 0; i < S_.size(); ++i) {
    const double s = absolute_ ? S_[i] : S_[i] / S_[0];
    // A value is kept when |s| >= t, so a value equal to the threshold survives. The reciprocal
    // always uses the raw singular value, not the scaled one.
    Splus[i][i] = (-t < s && s < t) ? 0.0 : 1.0 / S_[i];
  }
  return (GetV() * Splus) * U_.Transpose();
}

Matrix<double> SVD::SqrtOfDecomposition() const {
  // U is m x m and VT is n x n, so equal row counts mean m == n.
  if (U_.num_rows() != VT_.num_rows()) {
    KOV_ERR("the square root needs a square matrix, not " << A_.num_rows() << "x" << A_.num_cols());
    return Matrix<double>();
  }
  Matrix<double> D(VT_.num_rows(), U_.num_cols());
  for (int i = 0; i < S_.size(); ++i) {
    const double s = absolute_ ? S_[i] : S_[i] / S_[0];
    D[i][i] = std::fabs(s) < threshold_ ? 0.0 : std::sqrt(S_[i]);
  }
  return U_ * D;
}

Matrix<double> SVD::Sqrt() {
  // Re-decomposes only when the object is not valid, using the stored A_ and the default
  // threshold.
  if (!valid_ && Compute(A_, kDefaultThreshold) != 0) return Matrix<double>();
  return SqrtOfDecomposition();
}

Matrix<double> SVD::Sqrt(const TNT::Matrix<double>& m) {
  if (Compute(m, kDefaultThreshold) != 0) return Matrix<double>();
  return SqrtOfDecomposition();
}

int SVD::Solve(const Matrix<double>& A, const Vector<double>& b, Vector<double>& x) {
  Matrix<double> AtA;
  A.ComputeAtA(AtA);
  Compute(AtA, kDefaultThreshold);  // a failure shows as dropped components below
  // y = VT A^T b, the coordinates of A^T b along the rows of VT.
  const Vector<double> y = (VT_ * A.Transpose()) * b;
  const int n = AtA.num_rows();
  Vector<double> z(n);
  int dropped = 0;
  for (int i = 0; i < n; ++i) {
    const double s = absolute_ ? S_[i] : S_[i] / S_[0];
    // Strict inequality: a value equal to the threshold is dropped here, unlike in Invert.
    if (threshold_ < std::fabs(s)) {
      z[i] = y[i] / S_[i];
    } else {
      ++dropped;
    }
  }
  x = U_ * z;
  return -dropped;
}

Vector<double> SVD::GetEigenvalues() const {
  const int n = VT_.num_rows();
  if (A_.num_rows() != n || A_.num_cols() != n) {
    KOV_ERR("eigenvalues need a square matrix, not " << A_.num_rows() << "x" << A_.num_cols());
    return Vector<double>();
  }
  Vector<double> values(n);
  for (int r = 0; r < n; ++r) {
    const Vector<double> v = VT_.GetRow(r);
    // With v a unit row of VT, (A v) . v recovers the signed eigenvalue, while S holds only
    // magnitudes. For diag(2, -1), S is {2, 1} but this yields 2 and -1.
    values[r] = Vector<double>(A_ * v).ScalarProduct(v);
  }
  // The result is sorted ascending and no longer follows the order of S.
  std::sort(values.begin(), values.end());
  return values;
}

}  // namespace TARV
