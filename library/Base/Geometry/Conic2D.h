#pragma once
// Conic2D: a conic section as a symmetric 3x3 matrix
//
//       [a b d]
//   M = [b c e],   a homogeneous image point x lies on it when xᵀ M x = 0,
//       [d e f]
//
// with its classification, its ellipse parameters and its dual.
//
// The type follows from the signature |#positive − #negative eigenvalues| (0 to 3, from the
// signs of vᵀ M v over the right singular vectors v) and from degeneracy: a regular conic of
// signature 3 has no real point; of signature 1 it is an ellipse, parabola or hyperbola by the
// sign of a c − b², the determinant of its quadratic part. A degenerate conic is a double line
// (signature 1), a point where two complex lines meet (2) or a pair of real lines.
//
// The dual conic C* holds the lines tangent to C: lᵀ C* l = 0. For a regular conic it is the
// adjugate of M (the inverse up to scale). The analytic pose estimation maps the quadric of a
// point's covariance into the image as P Q Pᵀ, which is such a dual; GetDual(true) takes it
// back through the SVD, which also gives a usable result for rank-deficient matrices.

#include "Base/Common/Debug.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x3.h"

namespace TARV {

enum ConicType {
  CONIC_ZERO = 1,
  CONIC_ELLIPSE = 2,
  CONIC_PARABOLA = 3,
  CONIC_HYPERBOLA = 4,
  CONIC_DOUBLE_LINE = 5,
  CONIC_LINE_PAIR = 6,
  CONIC_POINT = 7,
  CONIC_IMAGINARY = 8
};

class Conic2D : public Matrix3x3<double>, public Debug {
 public:
  /// Elements unset.
  Conic2D() = default;
  explicit Conic2D(const Matrix3x3<double>& m) : Matrix3x3<double>(m) {}
  /// A 3x3 matrix; another size is reported and aborts (as Matrix3x3 does).
  explicit Conic2D(const Matrix<double>& m) : Matrix3x3<double>(m) {}
  ~Conic2D() override = default;

  /// Frobenius norm.
  double GetNorm() const;
  /// False for a norm n below 1e-9; otherwise whether |det M| / n³ > 1e-9.
  bool IsNonDegenerate() const;
  /// |#positive − #negative| of the signs of vᵀ M v over the right singular vectors (values
  /// within 2⁻⁴⁸ of 0 count as 0).
  int GetSignature() const;
  ConicType GetType() const;
  /// Centre (w = 1), the angle of the first axis and the two semi-axes, the first the shorter.
  /// False when the conic is no usable ellipse; the centre and angle may be written all the
  /// same once they are known.
  bool GetEllipseParameters(HomgPoint2D& centre, double& angle, double& firstSemiAxis,
                            double& secondSemiAxis) const;
  /// The adjugate of a regular conic; through the SVD when forced or degenerate: the inverse,
  /// or for rank k deficiency the normalised V Z Uᵀ over the k null directions. The zero
  /// matrix has the zero matrix as its dual.
  Conic2D GetDual(bool forceSVD = false) const;
};

}  // namespace TARV
