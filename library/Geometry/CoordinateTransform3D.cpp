/*
 * Implements the similarity transform between local and global coordinates. Every parameter setter
 * stores q, c and s and then calls UpdateMatrices_, which rebuilds the global-to-local matrix this
 * object is and the cached local-to-global matrix. Invert and Concat work on the parameters only
 * and reach the matrices through Set or UpdateMatrices_. SetGlobalToLocalMatrix alone bypasses the
 * parameters and fills both matrices directly.
 */
#include "Geometry/CoordinateTransform3D.h"

#include <cmath>
#include <limits>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/SVD.h"

namespace TARV {

CoordinateTransform3D::CoordinateTransform3D()
    : Matrix4x4<double>(MatrixIdentity),
      q_(0.0, 0.0, 0.0, 1.0),
      c_(0.0, 0.0, 0.0),
      s_(1.0),
      localToGlobal_(MatrixIdentity) {}

void CoordinateTransform3D::Set(const Quaternion& q, const Vector3& c, const double& s) {
  q_ = q;
  c_ = c;
  s_ = s;
  UpdateMatrices_();
}

void CoordinateTransform3D::UpdateMatrices_() {
  Matrix4x4<double>& G = *this;
  Matrix4x4<double>& L = localToGlobal_;
  // Resetting to identity supplies the bottom row 0 0 0 1, which the loops below never write.
  G.SetIdentity();
  L.SetIdentity();
  // Taken from q after normalising; e.g. q = Rz(90°), c = (1,2,3), s = 2 gives L mapping local
  // (1,0,0) to 2·(0,1,0) + (1,2,3) = (1,4,3).
  const RMatrixBase R = GetR();
  const Vector3 t = R.Transpose() * c_;
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      // G takes the transpose of R divided by s, L takes R times s: the inverse pair of the linear
      // parts.
      G[j][k] = R[k][j] / s_;
      L[k][j] = s_ * R[k][j];
    }
    G[j][3] = -t[j] / s_;
    L[j][3] = c_[j];
  }
}

RMatrixBase CoordinateTransform3D::GetR() const {
  RMatrixBase R;
  R.SetFromQuaternion(q_);
  return R;
}

void CoordinateTransform3D::SetR(const RMatrixBase& R) {
  R.GetQuaternion(q_);
  UpdateMatrices_();
}

void CoordinateTransform3D::Invert() {
  // The conjugate and the new scale come first, so the rotation below applies Rᵀ and the product
  // yields c' = -(1/s) Rᵀ c.
  q_ = q_.GetConjugate();
  s_ = 1.0 / s_;
  const Vector3 rotated = q_.RotateVector(c_);
  c_ = rotated * -s_;
  UpdateMatrices_();
}

void CoordinateTransform3D::Concat(const CoordinateTransform3D& B,
                                   CoordinateTransform3D& out) const {
  // Computed into locals before out.Set, so out may be this or B without overwriting an input
  // still in use.
  const Quaternion q = q_ * B.q_;
  const Vector3 c = c_ + q_.RotateVector(B.c_) * s_;
  const double s = s_ * B.s_;
  out.Set(q, c, s);
}

void CoordinateTransform3D::SetRelativeTransform(const CoordinateTransform3D& A,
                                                 CoordinateTransform3D B) {
  // B is taken by value, so inverting it here leaves the caller's transform unchanged.
  B.Invert();
  B.Concat(A, *this);
}

Matrix3x4<double> CoordinateTransform3D::GetGlobalToLocalMatrix() const {
  Matrix3x4<double> M;
  // Row-major storage: the first twelve elements are the first three rows.
  for (int k = 0; k < 12; ++k) M.begin()[k] = begin()[k];
  return M;
}

void CoordinateTransform3D::SetGlobalToLocalMatrix(const Matrix<double>& M) {
  // The caller's matrix may come from a loaded text file of any shape.
  if (M.num_rows() < 3 || M.num_cols() < 4) {
    KOV_ERR("need a 3x4 matrix, got " << M.num_rows() << "x" << M.num_cols());
    return;
  }
  Matrix4x4<double>& G = *this;
  G.SetIdentity();
  localToGlobal_.SetIdentity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) G[i][j] = M[i][j];
  // The parameters are zeroed because a general projective matrix has no rotation, centre and
  // scale.
  q_ = Quaternion(0.0, 0.0, 0.0, 0.0);
  c_ = Vector3(0.0, 0.0, 0.0);
  s_ = 0.0;
  // The pseudo-inverse by SVD; for a rigid M = [R | t] it gives L = [Rᵀ | -Rᵀ t].
  const Matrix<double> inverse = SVD(G, 1e-8, true).Invert();
  if (inverse.num_rows() == 4 && inverse.num_cols() == 4) {
    localToGlobal_ = inverse;
  } else {
    // Only a matrix with non-finite elements fails to decompose (G keeps its last row): L is
    // then as undefined as its input.
    localToGlobal_.Fill(std::numeric_limits<double>::quiet_NaN());
  }
}

void CoordinateTransform3D::GlobalToLocalSpherical(const HomgPoint3D& x, double& radius,
                                                   double& phi, double& theta) const {
  const HomgPoint3D p = GlobalToLocal(x);
  radius = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  // On the local z axis the azimuth is undefined, so radius and θ are zeroed as well; e.g. (0,0,2)
  // gives all three 0.
  if (radius < 1e-12 || (std::fabs(p[0]) < 1e-12 && std::fabs(p[1]) < 1e-12)) {
    radius = phi = theta = 0.0;
    return;
  }
  phi = std::atan2(p[1], p[0]);
  theta = std::acos(p[2] / radius);
}

void CoordinateTransform3D::LocalSphericalToGlobal(double phi, double theta, HomgPoint3D& x) const {
  const double sinTheta = std::sin(theta);
  // w = 0 makes this a direction: L rotates and scales it but adds no translation.
  x = LocalToGlobal(
      HomgPoint3D(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, std::cos(theta), 0.0));
}

}  // namespace TARV
