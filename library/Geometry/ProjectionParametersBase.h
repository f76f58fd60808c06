#pragma once
// The common interface of every camera model of a rig.
//
// A camera is a pose in the world plus a mapping between rays of its own frame and image
// points. The pose maps camera ("local") to world ("global") coordinates,
//
//   x_global = R · x_local + c,
//
// with R the camera-to-world rotation of the pose's quaternion and c the camera centre; the
// camera looks along +z of its frame, so the third column of R is its viewing direction in the
// world. Image points are homogeneous (x, y, w) with x along a row and y down the rows; pixel
// centres lie at whole coordinates, so an image of W x H pixels covers −0.5 … W − 0.5 by
// −0.5 … H − 0.5.
//
// The concrete models (perspective with lens distortion, depth, spherical, …) supply the
// projection and unprojection; this class holds what they share: the pose with its 7x7
// covariance and two validity flags (a pose that was never set is reported by the accessors),
// image size, principal point, aspect ratio and an identifier, plus the operations that only
// need the projection: the clockwise walk along the image border, the range of spherical
// angles the image covers, the ideal pinhole matrix of a view cone, the Jacobian of the
// unprojection and the covariance of an unprojected ray.
//
// Ray covariances use the unscented transform: Transform_ is the function pixel (x, y, w) →
// ray, either a unit ray or the ray scaled to z = 1.
//
// Every model writes this class's fields as a child element "ProjectionParametersBase"
// (version 0.2) of its own element.

#include <string>

#include "Base/Common/XMLBase.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Geometry/KMatrix.h"
#include "Base/Geometry/PoseParametrization.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix2x2.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Matrix3x4.h"
#include "Base/Math/Vector3.h"
#include "Geometry/CoordinateTransform3D.h"
#include "Geometry/Pose.h"
#include "Geometry/RMatrix.h"
#include "MathAlgo/UnscentedTransform.h"

namespace TARV {

class ProjectionParametersBase : public UnscentedTransform, public XMLBase {
 public:
  ProjectionParametersBase();
  ~ProjectionParametersBase() override;

  /// Copies the pose (transform and covariance), image size, principal point, aspect ratio,
  /// both validity flags and the identifier; nothing of a derived model.
  virtual ProjectionParametersBase& operator=(const ProjectionParametersBase& other);

  /// Clockwise walk along the image border from (0, 0): rightwards along the top row, down the
  /// right column, leftwards along the bottom row, up the left column. Visit the first pixel,
  /// then every pixel GetNextBorderPixel moves to while it returns true. An image smaller than
  /// 2 x 2 has no border walk beyond its first pixel.
  virtual void GetFirstBorderPixel(double& x, double& y) const;
  virtual bool GetNextBorderPixel(double& x, double& y) const;

  /// Spherical angles (φ azimuth, θ from the frame's +z axis) that the image covers, measured
  /// in a frame given in world coordinates whose centre must be the camera centre. 0, or −1
  /// (outputs untouched) when the centres differ.
  virtual int GetSphericalViewingRange(const CoordinateTransform3D& sphericalFrame, double& minPhi,
                                       double& maxPhi, double& centerPhi, double& minTheta,
                                       double& maxTheta);

  /// Smallest angle between the rays of neighbouring pixels; models that know it override.
  virtual int GetMinimalAngularSamplingStep(double& step);

  virtual bool DoExtrinsicsDiffer(const ProjectionParametersBase* other) const;
  /// Exact comparison of principal point, image size and aspect ratio (a NaN differs).
  virtual bool DoIntrinsicsDiffer(const ProjectionParametersBase* other) const;

  /// Whether a camera-frame point projects into the image, and where.
  virtual bool DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                              bool IgnoreDistortion) const;

  /// Camera-frame point → image point; 0 or negative on failure.
  virtual int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const = 0;
  /// Camera-frame point → image point; (0, 0, 0) when it cannot be projected.
  virtual HomgPoint2D ProjectLocal(const Vector3& X, bool IgnoreDistortion) const = 0;
  /// Image point → ray in the camera frame.
  virtual Vector3 UnProjectLocal(const HomgPoint2D& p, bool IgnoreDistortion) const = 0;
  /// Image point and depth → world point.
  virtual HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double depth,
                                       bool IgnoreDistortion) const = 0;
  /// Covariance of the ray of an image point with covariance cov (unscented transform).
  virtual Matrix3x3<double> UnProjectCovLocal(const HomgPoint2D& p, const Matrix3x3<double>& cov,
                                              bool IgnoreDistortion, bool Normalize);
  /// The ray of UnProjectLocal scaled by depth.
  virtual Vector3 UnProjectToPointLocal(const HomgPoint2D& p, double depth,
                                        bool IgnoreDistortion) const;

  /// Ideal image point → image point with lens distortion, in place.
  virtual void Distort(HomgPoint2D& p) const = 0;
  /// Image point → ideal image point without lens distortion, in place.
  virtual void Undistort(HomgPoint2D& p) const = 0;

  /// Finite-difference Jacobian of the unprojection at p over one pixel: with homogenize the
  /// derivative of the ray on the plane z = 1, otherwise on the plane orthogonal to the ray of
  /// p. 0, or −1 (J untouched) when a neighbour cannot be unprojected.
  virtual int GetUnProjectionJacobian(const HomgPoint2D& p, Matrix2x2<double>& J,
                                      bool homogenize) const;

  /// Pose accessors; they warn "Projection is not valid" when the pose was never set.
  virtual Vector3 GetC() const;
  virtual Quaternion GetQ() const;
  /// Centre x, y, z, then quaternion x, y, z, w.
  virtual Vector<double> GetCQ() const;
  /// Warns "Projection is invalid!" when the rotation was never set.
  virtual RMatrix GetR() const;
  virtual Matrix<double> GetCov() const;
  virtual Pose& GetPose();
  const Pose& GetPose() const;
  virtual Matrix3x4<double> GetGlobalToLocalMatrix() const;

  virtual void SetAspectRatio(double aspectRatio);
  virtual void SetPrincipalPoint(double x, double y);
  virtual void SetImageSize(unsigned int width, unsigned int height);
  /// For an image resampled to the given size.
  virtual void Rescale(unsigned int width, unsigned int height);
  /// For an image resampled by 1/ratio after cutting offset pixels.
  virtual void Rescale(double ratio, double offset);

  /// A new camera of the same model (owned by the caller).
  virtual ProjectionParametersBase* Clone() const = 0;

  virtual void SetQ(const Quaternion& q);
  virtual void SetC(const Vector3& c);
  virtual void SetQC(const Quaternion& q, const Vector3& c);
  virtual void SetPose(Pose pose);
  virtual void SetR(const RMatrix& R);
  virtual int SetCov(const Matrix<double>& cov);
  /// Marks the pose valid without changing it.
  virtual void ValidatePose();

  /// Ideal pinhole matrix for the cone of half-angle 1.4 rad (the argument is not used).
  virtual KMatrix GetIdealK(int mode, double& halfAngle);
  /// Ideal pinhole matrix of a square image of size x size pixels showing the cone of
  /// half-angle halfAngle about the optical axis. mode 0: same radius in pixels at the cone's
  /// rim; 1: the ideal camera's resolution at its centre equals this camera's over the last
  /// degree before the rim; 2: both resolutions agree over that last degree.
  virtual KMatrix GetIdealK(double& size, int mode, double& halfAngle);

  /// Dissimilarity of two views; models that have one override.
  virtual double ViewDifference(const ProjectionParametersBase* other) const;

  /// World point → image point (no division by the point's w).
  HomgPoint2D Project(const HomgPoint3D& X, bool IgnoreDistortion = false) const;
  /// Whether a world point projects into the image, and where.
  bool DoesPointProjectIntoImage(const HomgPoint3D& X, HomgPoint2D& p,
                                 bool IgnoreDistortion = false) const;
  PoseParametrization GetPoseParametrization() const;

  std::string GetIdentifier() const { return identifier_; }
  void SetIdentifier(const std::string& identifier) { identifier_ = identifier; }

  unsigned int GetImageWidth() const { return width_; }
  unsigned int GetImageHeight() const { return height_; }
  double GetPrincipalX() const { return principalX_; }
  double GetPrincipalY() const { return principalY_; }
  double GetAspectRatio() const { return aspectRatio_; }
  bool IsRotationValid() const { return rotationValid_; }
  bool IsCenterValid() const { return centerValid_; }
  /// Why the last XMLIn refused the camera; empty when it was read.
  const std::string& GetReadProblem() const { return readProblem_; }

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

 protected:
  /// Pixel (x, y, w) → ray for the unscented transform, a unit ray or one scaled to z = 1; −1
  /// and a zero ray for a pixel that cannot be unprojected.
  int Transform_(const Vector<double>& src, Vector<double>& dst) override;

  /// Base defaults, then the base assignment.
  ProjectionParametersBase(const ProjectionParametersBase& other);

  /// Concrete models store the base values in a nested "ProjectionParametersBase" element.
  /// Writes that element under `node`.
  void XMLOutBaseElement_(xmlNodePtr node, XMLIO& io);
  /// Reads the nested element: 0, −1 when the base values cannot be read, −2 when the element
  /// is missing (the caller reports that in its own name).
  int XMLInBaseElement_(xmlNodePtr node, XMLIO& io);

  /// Warns once when either part of the pose was never set.
  void WarnIfPoseInvalid_() const;

  /// The camera-frame point that ProjectLocal takes for the world point X: the pose's
  /// world-to-camera rows times X, without division by X's w.
  virtual Vector3 WorldToLocal_(const HomgPoint3D& X) const;

  Pose pose_;
  bool rotationValid_;
  bool centerValid_;
  unsigned int width_;
  unsigned int height_;
  double principalX_;
  double principalY_;
  double aspectRatio_;
  bool ignoreDistortion_;
  bool normalize_;
  std::string identifier_;
  std::string readProblem_;
};

}  // namespace TARV
