/*
 * Classifies a conic stored as a 3x3 matrix and derives its ellipse parameters and its dual.
 * GetType combines IsNonDegenerate, which scales |det| by the cube of the Frobenius norm, with
 * GetSignature, which evaluates the quadratic form on each row of Vᵀ from an SVD;
 * GetEllipseParameters and GetDual start from the same two tests.
 */
#include "Base/Geometry/Conic2D.h"

#include <cfloat>
#include <cmath>

#include "Base/Math/SVD.h"

namespace TARV {

namespace {

/// 2⁻⁴⁸: the sign threshold of the signature and the rank threshold of the dual.
constexpr double kTiny = 3.552713678800501e-15;

// Sums all nine terms of vᵀ M v, so an asymmetric M is used as it stands.
double QuadraticForm(const Matrix3x3<double>& M, const double* v) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += v[i] * M[i][j] * v[j];
  return s;
}

}  // namespace

double Conic2D::GetNorm() const {
  double sum = 0.0;
  for (double e : *this) sum += e * e;
  return std::sqrt(sum);
}

bool Conic2D::IsNonDegenerate() const {
  const double n = GetNorm();
  // Dividing by n³ makes the test scale-free: diag(1e-5, 1e-5, -1e-5) has n = √3·1e-5, n³ ≈
  // 5.2e-15 and |det| = 1e-15, a ratio of about 0.19.
  if (n < 1e-9) return false;
  return std::fabs(GetDeterminant()) / (n * n * n) > 1e-9;
}

int Conic2D::GetSignature() const {
  const SVD svd(Matrix<double>(*this), 1e-8, true);
  const Matrix<double>& VT = svd.GetVT();
  // An SVD that gives no full 3x3 Vᵀ counts as signature 0.
  if (VT.num_rows() != 3 || VT.num_cols() != 3) return 0;
  int sum = 0;
  for (int r = 0; r < 3; ++r) {
    const double s = QuadraticForm(*this, VT[r]);
    if (s < -kTiny) --sum;
    if (s > kTiny) ++sum;
  }
  // The absolute value gives M and −M the same signature: diag(-2, -1, -3) yields 3 like diag(1,
  // 1, 1).
  return std::abs(sum);
}

ConicType Conic2D::GetType() const {
  const int signature = GetSignature();
  const Conic2D& M = *this;
  if (!IsNonDegenerate()) {
    if (signature == 1) return CONIC_DOUBLE_LINE;
    if (signature == 2) return CONIC_POINT;
    // Reached with signature 0 or 3: any matrix with a norm above DBL_EPSILON counts as a line
    // pair, e.g. diag(1, -1, 0).
    return GetNorm() > DBL_EPSILON ? CONIC_LINE_PAIR : CONIC_ZERO;
  }
  if (signature == 3) return CONIC_IMAGINARY;
  // a c − b² of the upper-left block; its sign separates the regular conics of signature 1 or 2.
  const double d = M[1][1] * M[0][0] - M[0][1] * M[0][1];
  if (d > DBL_EPSILON) return CONIC_ELLIPSE;
  if (d < -DBL_EPSILON) return CONIC_HYPERBOLA;
  return CONIC_PARABOLA;
}

bool Conic2D::GetEllipseParameters(HomgPoint2D& centre, double& angle, double& firstSemiAxis,
                                   double& secondSemiAxis) const {
  const Conic2D& M = *this;
  if (std::fabs(GetDeterminant()) <= DBL_EPSILON || GetSignature() != 1) return false;
  const double a = M[0][0], c = M[1][1];
  const double m = a * c - M[0][1] * M[0][1];
  // A positive trace and a clearly non-zero a c − b² keep the divisions by m below defined.
  if (m < -DBL_EPSILON || !(a + c > 0.0) || std::fabs(m) <= DBL_EPSILON) return false;
  const double b = (M[0][1] + M[1][0]) / 2.0;
  const double d = (M[0][2] + M[2][0]) / 2.0;
  const double e = (M[1][2] + M[2][1]) / 2.0;
  // Solves a x + b y = −d, b x + c y = −e, the zero gradient, by Cramer's rule.
  centre = HomgPoint2D((e * b - d * c) / m, (d * b - a * e) / m, 1.0);
  const double g = QuadraticForm(M, centre.begin());
  const double h = (a + c) / 2.0, q = (a - c) / 2.0;
  // h ± l are the eigenvalues of the quadratic block; the larger one, l + h, gives the shorter
  // semi-axis, which is why the first axis is the shorter.
  const double l = std::sqrt(q * q + b * b);
  angle =
      (std::fabs(b) <= DBL_EPSILON && std::fabs(q) <= DBL_EPSILON) ? 0.0 : -std::atan2(b, q) / 2.0;
  if (std::fabs(l + h) <= DBL_EPSILON || std::fabs(h - l) <= DBL_EPSILON ||
      std::fabs(g) <= DBL_EPSILON)
    return false;
  firstSemiAxis = 1.0 / std::sqrt(std::fabs((l + h) / g));
  secondSemiAxis = 1.0 / std::sqrt(std::fabs((h - l) / g));
  return true;
}

Conic2D Conic2D::GetDual(bool forceSVD) const {
  const Conic2D& M = *this;
  // Starts as zero so the early return after an invalid SVD yields the zero matrix.
  Conic2D dual{Matrix3x3<double>(MatrixZero)};
  if (IsNonDegenerate() && !forceSVD) {
    // The adjugate from the diagonal and the upper triangle: M is taken as symmetric.
    dual[0][0] = M[1][1] * M[2][2] - M[1][2] * M[1][2];
    dual[1][1] = M[0][0] * M[2][2] - M[0][2] * M[0][2];
    dual[2][2] = M[0][0] * M[1][1] - M[0][1] * M[0][1];
    dual[0][1] = dual[1][0] = M[0][2] * M[1][2] - M[0][1] * M[2][2];
    dual[0][2] = dual[2][0] = M[0][1] * M[1][2] - M[0][2] * M[1][1];
    dual[1][2] = dual[2][1] = M[0][1] * M[0][2] - M[0][0] * M[1][2];
    return dual;
  }
  const SVD svd(Matrix<double>(M), kTiny, false);
  if (!svd.IsValid()) return dual;
  const int k = svd.GetRelativeNullspaceDim();
  // Full rank on the SVD route: the true inverse, not the adjugate's scale.
  if (k == 0) return Conic2D(Matrix3x3<double>(svd.Invert()));
  // V Z Uᵀ with Z selecting the last k singular directions.
  const Matrix<double> V = svd.GetV();
  const Matrix<double>& U = svd.GetU();
  double norm = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int n = 3 - k; n < 3; ++n) sum += V[i][n] * U[j][n];
      dual[i][j] = sum;
      norm += sum * sum;
    }
  norm = std::sqrt(norm);
  // Normalised to unit Frobenius norm unless the product is essentially zero, as for the zero
  // matrix.
  if (norm >= kTiny) dual /= norm;
  return dual;
}

}  // namespace TARV
