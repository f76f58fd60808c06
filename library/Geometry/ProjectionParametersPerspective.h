#pragma once
// The pinhole camera with lens distortion.
//
// A camera-frame point X = (x, y, z) maps to normalised coordinates (x/z, y/z), is distorted
// there and then mapped to pixels by the calibration matrix
//
//   K = [ f   s    cx ]
//       [ 0   f·a  cy ]      (f focal length in pixels, a aspect ratio, s skew,
//       [ 0   0    1  ]       (cx, cy) the principal point).
//
// Distortion of normalised coordinates (x, y), r² = x² + y², k1 = kc1_, k2 = kc2_,
// p1 = kc3_, p2 = kc4_:
//
//   g  = 1 + k1·r² + k2·r⁴                      DISTYPE_RADIAL, DISTYPE_DEF
//   g  = 1 + k1·r² + k2·r⁴ − (k1·r0² + k2·r0⁴)  DISTYPE_BROWN: no radial shift at r = r0
//   xd = g·x + 2·p1·x·y + p2·(r² + 2x²)
//   yd = g·y + 2·p2·x·y + p1·(r² + 2y²)
//
// This is the radial-tangential model of the common calibration toolboxes (for Brown with
// r0 = 0 too). It has no closed inverse: undistortion runs the fixed-point iteration of
// LensDistortion.h until the change is negligible.
//
// Unprojection returns unit rays. Points closer to the image plane than minZlocal (z, or z over
// the distance for the visibility test) are not projected.

#include "Geometry/PMatrix.h"
#include "Geometry/ProjectionParametersBase.h"

namespace TARV {

enum DistortionType { DISTYPE_RADIAL = 0, DISTYPE_DEF = 1, DISTYPE_BROWN = 2 };

class ProjectionParametersPerspective : public ProjectionParametersBase {
 public:
  ProjectionParametersPerspective();
  ProjectionParametersPerspective(const ProjectionParametersPerspective& other);
  ~ProjectionParametersPerspective() override;

  /// Copies the base part, K, K⁻¹, f, s, the distortion, the undistorted size and minZlocal.
  ProjectionParametersPerspective& operator=(const ProjectionParametersPerspective& other);
  /// Copies only the base part.
  using ProjectionParametersBase::operator=;

  ProjectionParametersBase* Clone() const override;

  /// k1, k2; p1 = p2 = 0; DISTYPE_RADIAL. r0 is kept.
  void SetDistortionRadial(double k1, double k2);
  /// k1, k2, p1, p2; DISTYPE_DEF. r0 is kept.
  void SetDistortionDefault(double k1, double k2, double p1, double p2);
  /// k1, k2, p1, p2 and the radius r0 (normalised units) of zero radial shift; DISTYPE_BROWN.
  void SetDistortionBrown(double k1, double k2, double p1, double p2, double r0);
  /// Writes the five values; warns when the camera is not of type DISTYPE_BROWN.
  void GetDistortionBrown(double& k1, double& k2, double& p1, double& p2, double& r0) const;
  /// The five values whatever the type.
  void GetDistortion(double& k1, double& k2, double& p1, double& p2, double& r0) const;
  DistortionType GetDistortionType() const { return distortionType_; }
  void SetDistortionType(DistortionType type) { distortionType_ = type; }

  double GetFocalLength() const { return focalLength_; }
  void SetFocalLength(double f);
  double GetSkew() const { return skew_; }
  void SetSkew(double s);
  double GetMinZLocal() const { return minZlocal_; }

  void SetAspectRatio(double aspectRatio) override;
  void SetPrincipalPoint(double x, double y) override;

  KMatrix GetK() const { return K_; }
  KMatrix GetKinv() const { return Kinv_; }
  /// Takes K as given (also elements below the diagonal) and the parameters from it.
  virtual void SetK(const KMatrix& K);
  /// P composed from K and the pose.
  virtual PMatrix GetP() const;
  /// K, centre and rotation from the decomposition of P.
  virtual void SetP(PMatrix P);

  void SetUndistortedImageSize(unsigned int width, unsigned int height);
  void GetUndistortedImageSize(unsigned int& width, unsigned int& height) const;
  /// Calibration matrix of an undistorted image of the undistorted size that just holds the
  /// whole undistorted view.
  KMatrix GetUndistortedImageK() const;

  int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const override;
  HomgPoint2D ProjectLocal(const Vector3& X, bool IgnoreDistortion) const override;
  Vector3 UnProjectLocal(const HomgPoint2D& p, bool IgnoreDistortion) const override;
  HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double depth,
                               bool IgnoreDistortion) const override;
  Matrix3x3<double> UnProjectCovLocal(const HomgPoint2D& p, const Matrix3x3<double>& cov,
                                      bool IgnoreDistortion, bool Normalize) override;
  void Distort(HomgPoint2D& p) const override;
  void Undistort(HomgPoint2D& p) const override;
  bool DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                      bool IgnoreDistortion) const override;
  int GetMinimalAngularSamplingStep(double& step) override;
  bool DoIntrinsicsDiffer(const ProjectionParametersBase* other) const override;
  double ViewDifference(const ProjectionParametersBase* other) const override;
  void Rescale(unsigned int width, unsigned int height) override;
  void Rescale(double ratio, double offset) override;

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

 protected:
  /// K and K⁻¹ from f, s, a, cx, cy.
  void UpdateK_();
  /// Normalised coordinates → distorted normalised coordinates.
  void Distort_(double x, double y, double& xd, double& yd) const;
  /// Inverse of Distort_ by fixed-point rounds until the change is negligible; false when the
  /// iteration diverges.
  bool Undistort_(double xd, double yd, double& x, double& y) const;

  KMatrix K_;
  KMatrix Kinv_;
  double focalLength_;
  double kc1_;
  double kc2_;
  double kc3_;
  double kc4_;
  double r0_;
  DistortionType distortionType_;
  double skew_;
  unsigned int undistortedWidth_;
  unsigned int undistortedHeight_;
  double minZlocal_;

 private:
  bool HasDistortion_() const { return kc1_ != 0 || kc2_ != 0 || kc3_ != 0 || kc4_ != 0; }
  /// Distorts a camera-frame point in place (it becomes (xd, yd, 1)); false when z ≈ 0.
  bool DistortLocal_(Vector3& X) const;
  double AngularStepAt_(double x, double y, bool& ok) const;
};

}  // namespace TARV
