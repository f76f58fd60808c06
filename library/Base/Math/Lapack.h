#pragma once
// Thin services over LAPACK for the row-major matrices of the library. Each copies its input into
// a column-major array (element (i, j) at i + j * rows), calls the Fortran routine and copies the
// result back; nothing of the copies outlives the call.

#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

namespace TARV {

/// Full singular value decomposition A = U diag(S) VT by dgesvd. jobu and jobvt are LAPACK's job
/// letters ('A' for all columns of U and all rows of VT). S receives min(m, n) values in
/// non-increasing order, U is m x m, VT is n x n (whatever the status). Returns 0 on success,
/// 1 when the routine reports failure or the letters are illegal (reported; nothing changes).
int Lapack_SVD(char jobu, char jobvt, const TNT::Matrix<double>& A, Vector<double>& S,
               Matrix<double>& U, Matrix<double>& VT);

/// Solves A x = b by LU factorisation with partial pivoting (dgesv). Returns x, or an empty
/// vector when A is singular or the call is malformed (A not square, b not of A's rows; this is
/// reported).
Vector<double> Lapack_LU_Linear_solve(const TNT::Matrix<double>& A, const Vector<double>& b);

/// Cholesky factorisation of a symmetric positive definite A (dpotf2). For uplo 'U' result is the
/// upper triangle R with A = R^T R; for 'L' the lower triangle L with A = L L^T (either case).
/// The other triangle is zero. Returns LAPACK's status: 0 on success, k > 0 when the leading minor
/// of order k is not positive definite; -1 for another letter or a non-square A (reported). On a
/// non-zero status result is untouched.
int Lapack_Cholesky(const TNT::Matrix<double>& A, Matrix<double>& result, char uplo);

}  // namespace TARV
