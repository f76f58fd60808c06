#pragma once
// The camera known only by its 3x4 projection matrix P.
//
// P is not split into calibration, rotation and centre: it lives in the pose as the
// world-to-camera matrix (rows 1 to 3 = P), with the pseudo-inverse as camera-to-world matrix,
// so the pose's quaternion, centre and scale are all zero. A point X maps to the unnormalised
// homogeneous pixel P·(X, 1); a pixel maps back through the pseudo-inverse to a point of its
// ray. P already holds the pose, so the frame ProjectLocal works in is the world (GetR and GetC
// give the identity and zero): Project hands world points to it without mapping them through
// the pose, which would apply P twice. For the same reason the camera centre C, the null vector
// of P, lies off that frame's origin: points at a depth or distance are measured from C along
// the ray M⁻¹·p (M the left 3x3 block of P), which needs a P whose centre is finite. Only the
// XML reader sets P. The camera stores nothing else, neither in files (no image size, no
// identifier) nor in memory, so a copy of the base part is a full copy.
//
// Most other operations of the camera interface make no sense for a bare P: the pose setters
// and the covariance are reported, and the status form of ProjectLocal, Distort, Undistort and
// Rescale are not provided and stop the program.

#include <string>

#include "Geometry/PMatrix.h"
#include "Geometry/ProjectionParametersBase.h"

namespace TARV {

class ProjectionParametersProjective : public ProjectionParametersBase {
 public:
  ProjectionParametersProjective();
  ProjectionParametersProjective(const ProjectionParametersProjective& other);
  ~ProjectionParametersProjective() override;

  /// The camera's whole state is its base part (P lives in the pose).
  ProjectionParametersProjective& operator=(const ProjectionParametersProjective& other);
  using ProjectionParametersBase::operator=;

  ProjectionParametersBase* Clone() const override;

  /// Reported; true unless the other camera is projective with the same P.
  bool DoExtrinsicsDiffer(const ProjectionParametersBase* other) const override;
  /// Reported; true unless the other camera is projective with the same P and base part.
  bool DoIntrinsicsDiffer(const ProjectionParametersBase* other) const override;

  /// Not provided: stops the program.
  int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const override;
  /// P·(X, 1), not normalised.
  HomgPoint2D ProjectLocal(const Vector3& X, bool IgnoreDistortion) const override;
  /// A point of the pixel's ray (not a unit vector).
  Vector3 UnProjectLocal(const HomgPoint2D& p, bool IgnoreDistortion) const override;
  /// The world point of the pixel's ray in front of the camera whose depth along the principal
  /// axis, measured from the camera centre, is depth (the perspective camera's sense);
  /// (0, 0, 0, 0) when the pixel's w is 0 or P's centre lies at infinity.
  HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double depth,
                               bool IgnoreDistortion) const override;
  /// The point of the pixel's ray at the distance depth from the camera centre, in this camera's
  /// frame, the world: towards the front for a pixel with positive w, as the perspective
  /// camera's unit ray. The ray times depth when P's centre lies at infinity.
  Vector3 UnProjectToPointLocal(const HomgPoint2D& p, double depth,
                                bool IgnoreDistortion) const override;
  /// Reported; a zero matrix.
  using ProjectionParametersBase::UnProjectCovLocal;
  Matrix3x3<double> UnProjectCovLocal(const HomgPoint2D& p, const Matrix3x3<double>& cov,
                                      bool IgnoreDistortion, bool Normalize) const;

  /// Not provided: stop the program.
  void Distort(HomgPoint2D& p) const override;
  void Undistort(HomgPoint2D& p) const override;
  void Rescale(unsigned int width, unsigned int height) override;
  void Rescale(double ratio, double offset) override;

  /// The zero vector and the identity, whatever P is.
  Vector3 GetC() const override;
  RMatrix GetR() const override;
  /// Reported; nothing changes.
  void SetC(const Vector3& c) override;
  void SetR(const RMatrix& R) override;

  PMatrix GetP() const;

  int XMLGetClassName(std::string& className, double& version) override;
  /// "MatrixRows": the twelve entries of P row by row, six significant digits.
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  /// −1 after a report without "MatrixRows" (nothing changes) or with fewer than twelve numbers
  /// (P is set from those read, the rest 0).
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

 protected:
  /// X made Euclidean (unchanged for w within 1e-12 of 0): ProjectLocal applies P, the whole
  /// mapping, itself.
  Vector3 WorldToLocal_(const HomgPoint3D& X) const override;
};

}  // namespace TARV
