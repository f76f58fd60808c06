/*
 * Wraps three LAPACK routines (full SVD, LU solve of one right-hand side, unblocked Cholesky) for
 * row-major TNT matrices. Each wrapper checks the arguments that would otherwise reach LAPACK's
 * process-ending error handler and reports them through KOV_ERR. It then copies the input into a
 * column-major buffer with ColumnMajor and passes every scalar by pointer, with a hidden length of
 * 1 for each character argument. Results come back through FromColumnMajor or a triangle-only
 * copy. Numeric failure comes back as a status or an empty vector, with no report.
 */
#include "Base/Math/Lapack.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Base/Common/Diagnostics.h"

// The Fortran routines; each character argument takes a hidden length argument at the end.
extern "C" {
// Lapack_SVD passes 1 for both hidden lengths, as each job argument points at a single char.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t jobu_len,
             std::size_t jobvt_len);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
// dpotf2 writes only the triangle named by uplo; the other triangle of a keeps A's values.
void dpotf2_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
}

namespace TARV {

namespace {

// Column-major copy of a row-major matrix: element (i, j) at i + j * rows.
std::vector<double> ColumnMajor(const TNT::Matrix<double>& A) {
  const int m = A.num_rows(), n = A.num_cols();
  // The product is taken in size_t so that m * n cannot overflow int before the allocation.
  std::vector<double> a(static_cast<size_t>(m) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a[i + static_cast<size_t>(j) * m] = A[i][j];
  return a;
}

// out is resized first, and a must hold rows * cols values; in a 2 x 3 matrix, element (1, 2) is
// read from 1 + 2 * 2 = 5.
void FromColumnMajor(const std::vector<double>& a, int rows, int cols, TNT::Matrix<double>& out) {
  out.newsize(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) out[i][j] = a[i + static_cast<size_t>(j) * rows];
}

// The cast to unsigned char keeps toupper defined for negative chars. '\0' is refused explicitly
// because strchr finds the terminator for it, so it would otherwise match any set.
bool IsLetter(char c, const char* letters) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper != '\0' && std::strchr(letters, upper) != nullptr;
}

}  // namespace

int Lapack_SVD(char jobu, char jobvt, const TNT::Matrix<double>& A, Vector<double>& S,
               Matrix<double>& U, Matrix<double>& VT) {
  // LAPACK's error handler ends the process on an illegal argument, so refuse those here.
  if (!IsLetter(jobu, "ASON") || !IsLetter(jobvt, "ASON") ||
      (IsLetter(jobu, "O") && IsLetter(jobvt, "O"))) {
    // Lowercase letters pass because IsLetter compares upper case. 'O' for both is refused because
    // only one output may overwrite A. On this return S, U and VT are left as they were.
    KOV_ERR("illegal job letters '" << jobu << "' and '" << jobvt << "'");
    return 1;
  }
  const int m = A.num_rows(), n = A.num_cols();
  // mn is the number of singular values that are returned; mx sizes the workspace.
  const int mn = std::min(m, n), mx = std::max(m, n);
  std::vector<double> a = ColumnMajor(A);
  // Both buffers are sized for the full 'A' output whatever the letters, so every job fits;
  // entries LAPACK does not write stay at the vector's zeros.
  std::vector<double> u(static_cast<size_t>(m) * m), vt(static_cast<size_t>(n) * n);
  std::vector<double> s(std::max(mx, 1));
  // LAPACK wants leading dimensions and a work length of at least 1, also for an empty matrix.
  const int lda = std::max(m, 1), ldu = std::max(m, 1), ldvt = std::max(n, 1);
  // This covers dgesvd's minimum max(3 * mn + mx, 5 * mn), as both terms are at most 5 * mx; for a
  // 2 x 3 matrix it gives 18 against a minimum of 10.
  const int lwork = std::max(6 * mx, 1);
  std::vector<double> work(lwork);
  int info = 0;
  // An empty m or n gives empty buffers, and those are passed as null.
  dgesvd_(&jobu, &jobvt, &m, &n, a.data(), &lda, s.data(), u.empty() ? nullptr : u.data(), &ldu,
          vt.empty() ? nullptr : vt.data(), &ldvt, work.data(), &lwork, &info, 1, 1);
  // S, U and VT are filled even when info is non-zero, so callers must check the status before
  // trusting them.
  S.newsize(mn);
  S.copy(s.data());
  FromColumnMajor(u, m, m, U);
  FromColumnMajor(vt, n, n, VT);
  return info != 0 ? 1 : 0;
}

Vector<double> Lapack_LU_Linear_solve(const TNT::Matrix<double>& A, const Vector<double>& b) {
  const int m = A.num_rows(), n = A.num_cols();
  if (m != n || b.size() != m) {
    KOV_ERR("cannot solve a " << m << "x" << n << " system with " << b.size()
                              << " right-hand side values");
    return Vector<double>();
  }
  // An empty system returns an empty vector without a report, the same result as a singular one.
  if (n == 0) return Vector<double>();
  std::vector<double> a = ColumnMajor(A);
  std::vector<double> rhs(b.begin(), b.end());
  std::vector<int> pivots(m);
  const int nrhs = 1;
  int info = 0;
  // a is overwritten by the LU factors and rhs by the solution; m serves as both leading
  // dimensions because m == n >= 1 here.
  dgesv_(&n, &nrhs, a.data(), &m, pivots.data(), rhs.data(), &m, &info);
  // A positive info means an exactly zero pivot; a nearly singular A is still solved.
  if (info != 0) return Vector<double>();
  Vector<double> x(n);
  x.copy(rhs.data());
  return x;
}

int Lapack_Cholesky(const TNT::Matrix<double>& A, Matrix<double>& result, char uplo) {
  const int n = A.num_rows();
  // The shape is checked before the letter, so a non-square A with a bad letter is reported for
  // its shape.
  if (A.num_cols() != n) {
    KOV_ERR("cannot factorise a " << A.num_rows() << "x" << A.num_cols() << " matrix");
    return -1;
  }
  // LAPACK's error handler ends the process on an illegal argument, so refuse it here with
  // LAPACK's status for an illegal first argument.
  if (!IsLetter(uplo, "UL")) {
    KOV_ERR("illegal triangle letter '" << uplo << "'");
    return -1;
  }
  std::vector<double> a = ColumnMajor(A);
  const int lda = std::max(n, 1);
  int info = 0;
  dpotf2_(&uplo, &n, a.data(), &lda, &info, 1);
  // A positive info is the order of the first minor that is not positive definite; result is not
  // touched.
  if (info != 0) return info;
  const bool upper = IsLetter(uplo, "U");
  result.newsize(n, n);
  // Zeroing first makes the unused triangle zero instead of keeping result's earlier content.
  result.set(0.0);
  // Only the computed triangle is read, using n as the stride (equal to lda for n >= 1). For A =
  // [[4, 2], [2, 3]] with 'L' this gives [[2, 0], [1, √2]].
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      if (upper)
        result[i][j] = a[i + static_cast<size_t>(j) * n];
      else
        result[j][i] = a[j + static_cast<size_t>(i) * n];
    }
  return 0;
}

}  // namespace TARV
