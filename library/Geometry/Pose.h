#pragma once
// Pose: a CoordinateTransform3D that also carries the 7x7 covariance of its parameters, in the
// order of PoseParametrization: centre x, y, z, then quaternion x, y, z, w.
//
// A covariance describes the parameters it was estimated with, so the pose setters (SetQ, SetC,
// SetQC) zero it; the inherited Set, SetR, Invert and Concat into a pose leave it as it was.
// SetCovariance refuses a matrix of the wrong size (the covariance becomes zero) and replaces a
// matrix with a non-finite entry by 1e-10 I, so that a stored covariance is always usable.

#include "Base/Geometry/PoseParametrization.h"
#include "Base/Geometry/PoseParametrizationCovariance.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector3.h"
#include "Geometry/CoordinateTransform3D.h"

namespace TARV {

class Pose : public CoordinateTransform3D {
 public:
  /// The identity transform with a zero covariance.
  Pose() = default;
  Pose(const Pose& other) = default;
  ~Pose() override;
  Pose& operator=(const Pose& other) = default;

  /// q := q (s unchanged), refresh, zero covariance.
  void SetQ(const Quaternion& q);
  /// c := c, refresh, zero covariance.
  void SetC(const Vector3& c);
  /// q and c set, s := 1, refresh, zero covariance.
  void SetQC(const Quaternion& q, const Vector3& c);

  /// Stores a 7x7 covariance and returns 0. Another size is reported, zeroes the covariance and
  /// returns -1. Each non-finite entry is reported; the covariance then becomes 1e-10 I.
  int SetCovariance(const Matrix<double>& cov);
  const PoseParametrizationCovariance& GetCovariance() const { return covariance_; }

  /// Orientation q, position c and the covariance.
  PoseParametrization GetPoseParametrization() const;
  /// SetQC with p's orientation and position, then SetCovariance with p's covariance. Returns 0.
  int SetPoseParametrization(const PoseParametrization& p);

 private:
  PoseParametrizationCovariance covariance_;
};

}  // namespace TARV
