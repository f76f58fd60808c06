/*
 * Tests whether two uncertain homogeneous 2-D points coincide: NormalizeSpherical scales a point
 * to unit length along with its covariance, and Test propagates both covariances to the cross
 * product and returns its Mahalanobis statistic over two components.
 */
#include "Geometry/Base/IncidentTestPointPoint2D.h"

#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Math/Matrix2x2.h"
#include "Base/Math/Vector2.h"

namespace KOV {

using TARV::Matrix3x3;
using TARV::Vector3;

void IncidentTestPointPoint2D::NormalizeSpherical(Vector3& v, Matrix3x3<double>& cov) {
  const double length = v.NormL2();
  // Unit vectors keep their covariance exactly as given.
  if (TARV::Equal(length, 1.0, DBL_EPSILON)) return;
  Matrix3x3<double> J;
  v.OuterProduct(v, J);
  J *= -1.0 / (length * length);
  for (int i = 0; i < 3; ++i) J[i][i] += 1.0;
  J /= length;
  cov = J * cov * J.Transpose();
  v /= length;
}

double IncidentTestPointPoint2D::Test(const Vector3& x, const Matrix3x3<double>& covX,
                                      const Vector3& y, const Matrix3x3<double>& covY) {
  crossX_.SetAsCrossProductMatrix(x);
  crossY_.SetAsCrossProductMatrix(y);
  const Vector3 d = crossX_ * y;
  covD_ = crossY_ * covX * crossY_.Transpose() + crossX_ * covY * crossX_.Transpose();

  int dropped = 0;
  // Drops the largest |x[i]|, ties going to the later index; for x = (0, 0, 1) the third component
  // goes and kept = {0, 1}.
  for (int i = 1; i < 3; ++i)
    if (std::fabs(x[i]) >= std::fabs(x[dropped])) dropped = i;
  int kept[2], k = 0;
  for (int i = 0; i < 3; ++i)
    if (i != dropped) kept[k++] = i;

  TARV::Matrix2x2<double> covR, infoR;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) covR[i][j] = covD_[kept[i]][kept[j]];
  // Zero covariances make the block zero and thus singular.
  if (covR.GetInverse(infoR) != 0) KOV_THROW("Unable to invert covariance matrix " << covR);
  const TARV::Vector2 r(d[kept[0]], d[kept[1]]);
  const TARV::Vector2 infoTimesR = infoR * r;
  return r[0] * infoTimesR[0] + r[1] * infoTimesR[1];
}

}  // namespace KOV
