#pragma once
// Quadric3D: a quadric surface as a symmetric 4x4 matrix Q, a homogeneous point X lying on it
// when Xᵀ Q X = 0, built as the uncertainty ellipsoid of a 3-D point:
//
//   (x − c)ᵀ (k² M)⁻¹ (x − c) = 1,
//
// for a centre c and a 3x3 covariance M, the k-sigma ellipsoid. With A = k² M and
// T = [I −c; 0 w] it is Q = Tᵀ diag(A⁻¹, −1) T, scaled so that the trace of its upper 3x3 block
// is 1. A singular covariance is inverted through its SVD with every singular value raised to
// at least 1e-20: a flat ellipsoid becomes a very thin one instead of failing.

#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Matrix4x4.h"

namespace TARV {

class Quadric3D : public Matrix4x4<double> {
 public:
  /// All zeros.
  Quadric3D() = default;
  Quadric3D(const HomgPoint3D& centre, const Matrix3x3<double>& M, double k);
  ~Quadric3D() override = default;
};

}  // namespace TARV
