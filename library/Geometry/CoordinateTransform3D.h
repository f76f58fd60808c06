#pragma once
// CoordinateTransform3D: a similarity transform between a local frame and the global (world)
// frame,
//
//   x_global = s R x_local + c,
//
// with R the rotation of the quaternion q, c the origin of the local frame in global coordinates
// and s the scale. For a camera, "local" is the camera frame and R the camera-to-world rotation.
//
// The parameters (q, c, s) are the primary representation. Two 4x4 matrices are cached from
// them and refreshed by every setter: the local-to-global matrix L = [s R | c; 0 0 0 1] and the
// global-to-local matrix G = L⁻¹ = [Rᵀ/s | -Rᵀ c/s; 0 0 0 1], which is also the Matrix4x4 this
// class is. R is taken from q normalised to unit length. Writing elements of G directly does not
// update anything.
//
// SetGlobalToLocalMatrix is the one exception: it takes a general 3x4 world-to-local matrix (of
// a projective camera), after which G and its pseudo-inverse L are the only valid representation
// and q, c and s are all zero.
//
// Composition: A.Concat(B) maps x to A(B(x)), with q = qA qB, c = cA + sA RA cB, s = sA sB.

#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x4.h"
#include "Base/Math/Matrix4x4.h"
#include "Base/Math/Vector3.h"

namespace TARV {

class CoordinateTransform3D : public Matrix4x4<double> {
 public:
  /// The identity: q = (0, 0, 0, 1), c = 0, s = 1.
  CoordinateTransform3D();
  CoordinateTransform3D(const CoordinateTransform3D& other) = default;
  ~CoordinateTransform3D() override = default;
  CoordinateTransform3D& operator=(const CoordinateTransform3D& other) = default;

  /// Stores rotation, centre and scale and refreshes both matrices.
  virtual void Set(const Quaternion& q, const Vector3& c, const double& s);

  const Quaternion& GetQ() const { return q_; }
  const Vector3& GetC() const { return c_; }
  double GetScale() const { return s_; }
  /// L, mapping local to global homogeneous coordinates.
  const Matrix4x4<double>& GetLocalToGlobalMatrix() const { return localToGlobal_; }

  /// The rotation of q normalised to unit length (q itself is not changed).
  RMatrixBase GetR() const;
  /// q := the unit quaternion of R; c and s stay.
  void SetR(const RMatrixBase& R);

  /// Replaces the transform by its inverse: q conjugated, s inverted, c = -(1/s) Rᵀ c. The
  /// conjugate inverts only a unit quaternion, which is what the system stores.
  void Invert();
  /// out := this ∘ B (B applied first), through out's Set. out may be this or B.
  void Concat(const CoordinateTransform3D& B, CoordinateTransform3D& out) const;
  /// this := B⁻¹ ∘ A, that is A expressed in the frame of B.
  void SetRelativeTransform(const CoordinateTransform3D& A, CoordinateTransform3D B);

  /// The first three rows of G.
  Matrix3x4<double> GetGlobalToLocalMatrix() const;
  /// G := [M; 0 0 0 1] for a 3x4 M, L := its pseudo-inverse (singular values below 1e-8 taken as
  /// 0); q, c and s become 0. Nothing is refreshed.
  void SetGlobalToLocalMatrix(const Matrix<double>& M);

  /// L x; w is carried through, nothing is divided.
  HomgPoint3D LocalToGlobal(const HomgPoint3D& x) const { return Multiply_(localToGlobal_, x); }
  /// G x; w is carried through, nothing is divided.
  HomgPoint3D GlobalToLocal(const HomgPoint3D& x) const { return Multiply_(*this, x); }

  /// Spherical coordinates of G x (not divided by w): radius, φ = atan2(y, x) and θ = acos(z/r)
  /// measured from the local +z axis. All three are 0 when the radius is below 1e-12 or both
  /// |x| and |y| are.
  void GlobalToLocalSpherical(const HomgPoint3D& x, double& radius, double& phi,
                              double& theta) const;
  /// The local direction (cos φ sin θ, sin φ sin θ, cos θ, 0) mapped by L.
  void LocalSphericalToGlobal(double phi, double theta, HomgPoint3D& x) const;

 protected:
  /// Recomputes G and L from q, c and s.
  virtual void UpdateMatrices_();

 private:
  static HomgPoint3D Multiply_(const Matrix<double>& M, const HomgPoint3D& x) {
    const double* m = M.begin();
    HomgPoint3D r;
    for (int i = 0; i < 4; ++i, m += 4)
      r[i] = m[0] * x[0] + m[1] * x[1] + m[2] * x[2] + m[3] * x[3];
    return r;
  }

  Quaternion q_;
  Vector3 c_;
  double s_;
  Matrix4x4<double> localToGlobal_;
};

}  // namespace TARV
