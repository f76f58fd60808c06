/*
 * Builds 4x4 scene-point covariances from a Euclidean 3x3 block, hands that block back once the
 * last row and column are zero, and tests symmetry and homogenisation element by element within
 * DBL_EPSILON.
 */
#include "Base/Geometry/HomgPoint3DCov.h"

#include <cfloat>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"

namespace TARV {

HomgPoint3DCov::HomgPoint3DCov(const Matrix3x3<double>& euclidean) {
  HomgPoint3DCov& C = *this;
  // Only the upper-left 3x3 is written; the last row and column keep the zeros of default
  // construction.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) C[i][j] = euclidean[i][j];
  // Averages each pair without a report: rows (1 2 3; 4 5 6; 7 8 9) become (1 3 5; 3 5 7; 5 7 9).
  MakeSymmetric();
}

Matrix3x3<double> HomgPoint3DCov::GetEuclideanCov() const {
  if (!IsHomogenized()) KOV_THROW("euclidean cov matrices can only be returned when homogenized");
  const HomgPoint3DCov& C = *this;
  Matrix3x3<double> E;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) E[i][j] = C[i][j];
  return E;
}

bool HomgPoint3DCov::IsSymmetric() const {
  const HomgPoint3DCov& C = *this;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (!Equal(C[i][j], C[j][i], DBL_EPSILON)) return false;
  return true;
}

bool HomgPoint3DCov::IsHomogenized() const {
  const HomgPoint3DCov& C = *this;
  for (int k = 0; k < 3; ++k)
    if (!Equal(C[k][3], 0.0, DBL_EPSILON) || !Equal(C[3][k], 0.0, DBL_EPSILON)) return false;
  return Equal(C[3][3], 0.0, DBL_EPSILON);
}

}  // namespace TARV
