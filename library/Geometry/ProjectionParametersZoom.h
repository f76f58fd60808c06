#pragma once
// The perspective camera of a zoom lens.
//
// Instead of one focal length and one set of distortion coefficients the lens has a table of
// zoom steps, each giving focal length f and the Brown coefficients k1, k2, p1, p2 at one zoom
// setting, zoom values descending. The values at a zoom z between two steps i−1 and i are
// interpolated linearly,
//
//   t = 1 − (z − z[i]) / (z[i−1] − z[i]),   f = f[i−1] + t (f[i] − f[i−1])   (same for k, p),
//
// and a zoom above the first step is clamped to it. Every change of the table puts the camera at
// the first (largest) zoom. Projection runs through K = [f 0 cx; 0 a f cy; 0 0 1] and the Brown
// model on normalised coordinates (u, v), r² = u² + v²:
//
//   u' = u (1 + k1 r² + k2 r⁴) + 2 p1 u v + p2 (r² + 2 u²)
//   v' = v (1 + k1 r² + k2 r⁴) + p1 (r² + 2 v²) + 2 p2 u v
//
// Undistortion runs the fixed-point iteration of LensDistortion.h until the change is
// negligible. Rescale and the status form of ProjectLocal are not provided and stop the program.

#include <string>
#include <vector>

#include "Base/Geometry/KMatrix.h"
#include "Geometry/PMatrix.h"
#include "Geometry/ProjectionParametersBase.h"

namespace TARV {

/// One row of a zoom-lens table; also its XML element "ZoomStep".
struct ZoomStep {
  double Zoom;
  double Focallength;
  double k1;
  double k2;
  double p1;
  double p2;
};

class ProjectionParametersZoom : public ProjectionParametersBase {
 public:
  /// An empty table, K = identity, every current value 0.
  ProjectionParametersZoom();
  /// The base part, the table, the current zoom, focal length and distortion, K and K⁻¹.
  ProjectionParametersZoom(const ProjectionParametersZoom& other);
  ~ProjectionParametersZoom() override;

  /// A full copy, as the copy constructor.
  ProjectionParametersZoom& operator=(const ProjectionParametersZoom& other);
  /// Copies only the base part.
  using ProjectionParametersBase::operator=;

  ProjectionParametersBase* Clone() const override;

  /// Reported ("No full implementation available for this class"); true unless the other
  /// camera is a zoom camera with the same base part, table and current values.
  bool DoIntrinsicsDiffer(const ProjectionParametersBase* other) const override;
  /// Not provided: stops the program.
  int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const override;
  /// K X, distorted unless ignored; w = 0 (x, y unscaled) for z within 1e-12 of 0.
  HomgPoint2D ProjectLocal(const Vector3& X, bool IgnoreDistortion) const override;
  /// Unit ray; throws BaseException when K⁻¹ gives no direction.
  Vector3 UnProjectLocal(const HomgPoint2D& p, bool IgnoreDistortion) const override;
  /// The ray scaled to z = depth in the world; (0, 0, 0, 0) for a ray with z = 0.
  HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double depth,
                               bool IgnoreDistortion) const override;
  /// Without any distortion the point is left as it is (not even normalised).
  void Distort(HomgPoint2D& p) const override;
  void Undistort(HomgPoint2D& p) const override;
  void SetPrincipalPoint(double x, double y) override;
  /// The base's ratio, then K rebuilt, so that K never disagrees with the ratio.
  void SetAspectRatio(double aspectRatio) override;
  /// The second value becomes the aspect ratio (the first is not used), then K is rebuilt.
  void SetAspectRatio(double unused, double aspectRatio);
  /// Not provided: stop the program.
  void Rescale(unsigned int width, unsigned int height) override;
  void Rescale(double ratio, double offset) override;

  /// K composed with the pose.
  PMatrix GetP() const;
  KMatrix GetK() const { return K_; }

  /// Appends a step: 0, or −1 after a report (table unchanged) when Zoom is above the last
  /// step's. The camera moves to the first step's zoom.
  int AddZoomStep(double Zoom, double Focallength, double k1, double k2, double p1, double p2);
  /// Empties the table; the current values stay.
  void ClearZoomSteps();
  const std::vector<ZoomStep>& GetZoomSteps() const { return zoomSteps_; }
  double GetZoom() const { return zoom_; }
  double GetFocalLength() const { return focalLength_; }
  void GetDistortion(double& k1, double& k2, double& p1, double& p2) const;

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  /// −1 after a report without the base element; the steps are taken in file order.
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

 protected:
  /// Puts the camera at the first step's zoom; nothing for an empty table.
  void ResetZoom_();
  /// Sets the distortion for the current zoom and returns its focal length (table not empty).
  double GetFocallengthForZoom_();
  /// Distortion between steps i − 1 and i at the weight t.
  void InterpolateDistortion_(size_t i, double t);
  /// K and K⁻¹ from the current focal length, aspect ratio and principal point.
  void UpdateK_();

  KMatrix K_;
  KMatrix Kinv_;
  std::vector<ZoomStep> zoomSteps_;
  double zoom_;
  double focalLength_;
  double k1_;
  double k2_;
  double p1_;
  double p2_;

 private:
  /// Point → normalised (x, y) with w = 1, or w = 0 within 1e-12; false without distortion.
  bool Prepare_(HomgPoint2D& p) const;
};

}  // namespace TARV
