#pragma once
// The 3x4 camera matrix of one pinhole camera,
//
//   P = K · Rᵀ · [I | −C],
//
// with K the upper-triangular calibration matrix, R the camera-to-world rotation and C the
// camera centre in world coordinates; a world point X maps to the homogeneous pixel P·X.
//
// A matrix composed from K, R and C knows its factors at once ("metric"). A matrix given as
// twelve numbers is decomposed on the first request. With P' = P / (±|m2|) (m2 the third row of
// the left 3x3 block M, so that P' has a unit viewing direction; the sign is that of det M, since
// the left block of a camera itself, K·Rᵀ, has det K > 0) and p0, p1, p2 the rows of the left
// block of P':
//
//   A  = p2                                  viewing direction, third column of R
//   cx = A·p0,  cy = A·p1                    principal point
//   V  = p1 − cy·A,  fy = |V|,  V /= fy      image y axis, second column of R
//   s  = V·p0                                skew
//   H  = p0 − s·V − cx·A,  fx = |H|,  H /= fx   image x axis, first column of R
//   C  = M'⁻¹ · (M'·C)                       from the fourth column of P'
//
// This is a Gram–Schmidt of the rows from the last one up, i.e. the RQ decomposition with
// positive focal lengths; any non-zero scale of P, negative ones included, gives the same K, R
// and C.
//
// The derived values are a cache filled by the first (const) request: setters of this class keep
// it current, writing elements of P through the matrix interface does not (call
// InvalidateDecomposition afterwards). Like any lazily filled cache it must not be filled from two
// threads at once.

#include <memory>
#include <string>

#include "Base/Common/XMLBase.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Geometry/KMatrix.h"
#include "Base/Geometry/PMatrixBase.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/SVD.h"
#include "Base/Math/Vector3.h"

namespace TARV {

class PMatrix : public PMatrixBase, public XMLBase {
 public:
  /// All zeros, not decomposed, not metric.
  PMatrix();
  /// Takes the elements of a 3x4 matrix (another size ends the process, as PMatrixBase).
  explicit PMatrix(const Matrix<double>& m);
  PMatrix(const PMatrix& other);
  PMatrix& operator=(const PMatrix& other);
  ~PMatrix() override;

  /// P := K · Rᵀ · [I | −C] with every derived value at once; the matrix becomes metric.
  void Compose(const KMatrix& K, const Matrix3x3<double>& R, const Vector3& C);

  /// Value forms: decompose first if needed; a failing decomposition is reported and the
  /// stored value returned all the same.
  KMatrix GetK() const;
  Matrix3x3<double> GetR() const;
  Vector3 GetC() const;

  /// Output forms: 0, or −1 (output untouched) when the decomposition fails.
  int GetK(KMatrix& K) const;
  int GetR(Matrix3x3<double>& R) const;
  int GetC(Vector3& C) const;
  int GetA(Vector3& A) const;

  /// The centre as the null vector of P, (x, y, z, 1), or a direction (w = 0) for a centre at
  /// infinity. Works for any P, also when the left block is singular. Returns 0.
  int GetC(HomgPoint3D& C) const;

  /// Forgets the derived values; the matrix becomes non-metric.
  void InvalidateDecomposition();

  /// Reads a plain text matrix (row count, column count, elements row by row); false only when
  /// the file cannot be opened. The matrix takes the size the file gives: check it before use.
  bool Load(const std::string& fileName);

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

 protected:
  /// Fills the derived values from the elements; 0, or −1 when the third row is zero or the
  /// left block is singular.
  int Decompose_() const;

 private:
  /// A loaded text matrix may have any size; only a 3x4 one can be decomposed.
  bool HasShape3x4_() const;

  mutable Vector3 c_{0.0, 0.0, 0.0};
  mutable Vector3 A_{0.0, 0.0, 0.0};
  mutable Vector3 H_{0.0, 0.0, 0.0};
  mutable Vector3 V_{0.0, 0.0, 0.0};
  mutable Matrix3x3<double> Hinf_{MatrixZero};
  mutable Matrix3x3<double> R_{MatrixZero};
  mutable KMatrix K_{Matrix3x3<double>(MatrixZero)};
  mutable std::unique_ptr<SVD> svd_;
  mutable bool decomposed_ = false;
  bool metric_ = false;
};

}  // namespace TARV
