#pragma once
// HMatrixEstimation: the plane homography H with x2 ~ H x1 from four or more point
// correspondences, by the direct linear transform.
//
// Each correspondence x1 = (x, y, w) -> x2 = (x', y', w') gives two rows of the linear system
// A h = 0 in the nine elements h of H (row order), from x2 × (H x1) = 0:
//
//   [  0    0    0   -w'x -w'y -w'w   y'x  y'y  y'w ]
//   [ w'x  w'y  w'w    0    0    0   -x'x -x'y -x'w ] h = 0
//
// The points enter as homogeneous triples, so points at infinity (w = 0) are fine. h is the
// right singular vector of A for its smallest singular value: the exact solution for four
// points in general position, the algebraic least-squares solution (|h| = 1) for more.
//
// With pixel coordinates the columns of A differ in scale by the square of the image size,
// which spoils the conditioning; normalisation (HMatrixBase::GetNormalization) first moves each
// list to its centroid at mean distance √2 with similarities T1, T2, estimates Hn there and
// returns H = T2⁻¹ Hn T1.
//
// H is defined up to scale only; neither scale nor sign is fixed. Degenerate configurations
// (three collinear points, repeated points) are not detected.
//
//   HMatrixEstimation estimation(true);
//   HMatrix H;
//   if (estimation.Compute(board, image, H) == 0) ...

#include <vector>

#include "Base/Common/Debug.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Geometry/HMatrix.h"

namespace TARV {

class HMatrixEstimation : public Debug {
 public:
  explicit HMatrixEstimation(bool normalize);
  ~HMatrixEstimation();

  /// Estimates H from points1[i] -> points2[i]. Returns 0; the non-zero status of the singular
  /// value decomposition (H then all zeros); or -1 after a report when points1 holds fewer than
  /// four points or points2 fewer than points1 (H untouched).
  int Compute(const std::vector<HomgPoint2D>& points1, const std::vector<HomgPoint2D>& points2,
              HMatrix& H);

 private:
  bool normalize_;
  HMatrix H_;
  std::vector<HomgPoint2D> points1_;
  std::vector<HomgPoint2D> points2_;
};

}  // namespace TARV
