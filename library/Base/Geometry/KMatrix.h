#pragma once
// KMatrix: the calibration matrix of a pinhole camera,
//
//   K = [fx  s  cx]     fx, fy  focal lengths in pixels along x and y
//       [ 0 fy  cy]     s       skew
//       [ 0  0   1]     cx, cy  principal point in pixels
//
// Everything here assumes this upper-triangular form with K[2][2] = 1; the elements below the
// diagonal are never read. Its inverse has the same form,
//
//   K⁻¹ = [1/fx  -s/(fx fy)  s cy/(fx fy) - cx/fx]
//         [ 0      1/fy         -cy/fy          ]
//         [ 0       0             1             ]
//
// so Invert also undoes the normalising similarities of HMatrixBase::GetNormalization.

#include "Base/Math/Matrix3x3.h"

namespace TARV {

class KMatrix : public Matrix3x3<double> {
 public:
  /// The identity.
  KMatrix() : Matrix3x3<double>(MatrixIdentity) {}
  KMatrix(const KMatrix& other) = default;
  explicit KMatrix(const Matrix3x3<double>& m) : Matrix3x3<double>(m) {}
  ~KMatrix() override = default;

  KMatrix& operator=(const KMatrix& other) = default;
  using Matrix3x3<double>::operator=;

  double GetFx() const { return (*this)[0][0]; }
  double GetFy() const { return (*this)[1][1]; }
  double GetPrincipalX() const { return (*this)[0][2]; }
  double GetPrincipalY() const { return (*this)[1][2]; }

  /// The analytic inverse; zero focal lengths are not guarded.
  KMatrix Invert() const {
    const KMatrix& K = *this;
    const double fx = K[0][0], fy = K[1][1], s = K[0][1], cx = K[0][2], cy = K[1][2];
    KMatrix inv;
    inv[0][0] = 1.0 / fx;
    inv[0][1] = -s / (fx * fy);
    inv[0][2] = s * cy / (fx * fy) - cx / fx;
    inv[1][0] = 0.0;
    inv[1][1] = 1.0 / fy;
    inv[1][2] = -cy / fy;
    inv[2][0] = inv[2][1] = 0.0;
    inv[2][2] = 1.0;
    return inv;
  }
};

}  // namespace TARV
