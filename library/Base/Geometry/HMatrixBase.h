#pragma once
// HMatrixBase: a 3x3 plane homography, x' ~ H x, and the point normalisation that makes its
// estimation well conditioned.
//
// GetNormalization finds the similarity
//
//   T = [s 0 -s mx; 0 s -s my; 0 0 1],  s = √2 / d,
//
// that moves the centroid (mx, my) of a point set to the origin and scales the mean distance d
// from it to √2, so that all coordinates are of order 1. The estimate on normalised points is
// taken back with T⁻¹ (KMatrix::Invert, T having the calibration-matrix form).

#include <vector>

#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Math/Matrix3x3.h"

namespace TARV {

class HMatrixBase : public Matrix3x3<double> {
 public:
  /// The identity.
  HMatrixBase() : Matrix3x3<double>(MatrixIdentity) {}
  HMatrixBase(const HMatrixBase& other) = default;
  explicit HMatrixBase(const Matrix3x3<double>& m) : Matrix3x3<double>(m) {}
  ~HMatrixBase() override = default;

  HMatrixBase& operator=(const HMatrixBase& other) = default;
  using Matrix3x3<double>::operator=;

  /// Appends the points mapped by the normalising similarity, homogenised, to normalised (which
  /// is not cleared) and writes the similarity into T. The points are expected homogenised; the
  /// centroid is taken over their raw x and y. Returns 0; -1 for fewer than two points (T the
  /// identity, nothing appended); -2 when all points coincide (T the identity, the points
  /// appended unchanged).
  static int GetNormalization(const std::vector<HomgPoint2D>& points,
                              std::vector<HomgPoint2D>& normalised, Matrix3x3<double>& T);
};

}  // namespace TARV
