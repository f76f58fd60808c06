#pragma once
// SVD: singular value decomposition A = U diag(S) VT (full U and VT, through LAPACK), and what the
// geometry code derives from it: pseudo-inverse, null space, least squares, the square root of a
// symmetric positive semi-definite matrix and the eigenvalues of a symmetric matrix.
//
// The numerical rank everywhere in the system is decided here, by one threshold t (1e-8 unless
// set) read in one of two ways:
//   absolute: a singular value s counts as zero when |s| < t;
//   relative: it counts as zero when s / S[0] < t, S[0] being the largest.
// A matrix with fewer rows than columns (m < n) adds n - m null-space dimensions for which S holds
// no value. The pseudo-inverse keeps a singular value equal to t; Solve drops it.
//
// A decomposition is valid when LAPACK succeeded and S[0] >= DBL_EPSILON (the zero and the empty
// matrix are rejected). GetNullvector, the null-space dimensions and GetEigenvalues read the
// current members whatever the valid flag says.

#include "Base/Common/Debug.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

namespace TARV {

class SVD : public Debug {
 public:
  /// Empty and not valid, threshold 1e-8.
  explicit SVD(bool absoluteThreshold = true);
  /// Decomposes m at once; see IsValid() for the outcome.
  SVD(const TNT::Matrix<double>& m, double threshold = 1e-8, bool absoluteThreshold = true);
  SVD(const SVD& other) = default;
  SVD& operator=(const SVD& other) = default;
  virtual ~SVD() = default;

  /// Decomposes m with threshold t. 0 on success, -1 when LAPACK fails or the largest singular
  /// value is below DBL_EPSILON (the object is then not valid).
  int Compute(const TNT::Matrix<double>& m, double threshold = 1e-8);

  bool IsValid() const { return valid_; }
  double GetThreshold() const { return threshold_; }
  bool IsAbsoluteThreshold() const { return absolute_; }

  /// The decomposed matrix (m x n).
  const Matrix<double>& GetA() const { return A_; }
  /// min(m, n) singular values, non-increasing.
  const Vector<double>& GetS() const { return S_; }
  /// Left singular vectors as columns (m x m).
  const Matrix<double>& GetU() const { return U_; }
  /// Right singular vectors as rows (n x n).
  const Matrix<double>& GetVT() const { return VT_; }
  /// V, the transpose of VT.
  Matrix<double> GetV() const;

  int GetAbsoluteNullspaceDim() const;
  int GetRelativeNullspaceDim() const;

  /// out := row n-1-index of VT (index 0: the right singular vector of the smallest singular
  /// value). True when that vector lies in the numerical null space under this object's
  /// threshold reading.
  bool GetNullvector(Vector<double>& out, int index = 0) const;
  Vector<double> GetNullvector(int index = 0) const;

  /// The pseudo-inverse V S+ U^T (n x m); 0 x 0 when not valid.
  Matrix<double> Invert() const;

  /// L = U D with D = sqrt(S) (zero for negligible values), so that L L^T reproduces the
  /// decomposed symmetric positive semi-definite matrix. Re-decomposes the stored matrix when not
  /// valid; 0 x 0 when that fails or the matrix is not square.
  Matrix<double> Sqrt();
  /// Decomposes m (threshold 1e-8), then as Sqrt().
  Matrix<double> Sqrt(const TNT::Matrix<double>& m);

  /// Least squares for A x = b through the normal equations: decomposes A^T A (threshold 1e-8)
  /// into this object and sets x = (A^T A)+ A^T b. Returns 0, or minus the number of dropped
  /// (negligible) components.
  int Solve(const Matrix<double>& A, const Vector<double>& b, Vector<double>& x);

  /// Eigenvalues of the decomposed symmetric matrix, ascending, with their signs: (A v) . v for
  /// each row v of VT.
  Vector<double> GetEigenvalues() const;

 private:
  /// U D of the current decomposition (see Sqrt()).
  Matrix<double> SqrtOfDecomposition() const;

  Matrix<double> A_;
  Vector<double> S_;
  Matrix<double> U_;
  Matrix<double> VT_;
  bool absolute_;
  double threshold_ = 1e-8;
  bool valid_ = false;
};

}  // namespace TARV
