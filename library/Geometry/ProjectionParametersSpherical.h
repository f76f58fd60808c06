#pragma once
// The fisheye (omnidirectional) camera.
//
// A ray in the camera frame is described by two angles: θ, its angle to the optical axis (+z),
// and the azimuth φ about that axis, measured from the x axis toward the y axis. The ray's
// image point lies on the circle of radius r(θ) around the principal point (cx, cy):
//
//   (x, y) = (cx + r(θ)·cos φ, cy + r(θ)·sin φ).
//
// The image circle has the radius `Radius` (pixels) and belongs to the largest angle the
// camera sees, `MaxCamAngle` (radians, half the field of view). r(θ) comes from an angle table
// of pairs (AngRay, AngDeformed), both columns increasing:
//
//   r(θ) = Radius · D(θ) / D(MaxCamAngle),
//
// so only ratios of AngDeformed matter. D runs through the rows by the polynomial of degree five
// through the six rows nearest to θ: a table of 15 rows reproduces the lens it was sampled from
// within a few thousandths of a pixel, where the Akima spline through the same rows (kept with
// its look-up table, and used for tables of fewer rows or whose local polynomials would not
// increase) misses it by tenths near the rim. The ignore-distortion flag of the projections selects
// the equidistant mapping r(θ) = Radius · θ / MaxCamAngle instead.
//
// Projection runs per pixel in the calibration's image comparison and is differentiated by the
// estimator, so it reads r(θ) / Radius from a table of 100 samples per pixel of radius,
// interpolated linearly: continuous, with a derivative everywhere (a nearest-sample read would
// make small steps of θ change nothing). Unprojection inverts that same interpolation by
// bisection, so projecting an unprojected pixel gives it back; both only read the object.
//
// The table is set directly (SetUndistortion, or read from XML as "MeasPoint" entries) or
// derived from a polynomial (SetAngleCalibPoly):
//   - Scaramuzza's model (flag set): the pixel at distance ρ from the principal point sees the
//     ray (ρ cos φ, ρ sin φ, −P(ρ)), i.e. θ(ρ) = atan2(ρ, −P(ρ));
//   - a polynomial of the ray angle (flag clear): r(θ) = P(θ).
// Either polynomial is sampled once per pixel of radius, interpolated by a natural cubic spline
// and resampled into a 15-row table from 0 to MaxCamAngle: that table is what files hold. The
// camera itself follows the polynomial: r(θ) is the polynomial's own radius (θ(ρ) inverted
// at every hundredth of a pixel), and Radius the radius of MaxCamAngle, so that the estimator
// sees exactly the lens its coefficients describe. Copies keep the polynomial.

#include <string>
#include <vector>

#include "Geometry/ProjectionParametersBase.h"
#include "MathAlgo/Interpolator.h"

namespace TARV {

class ProjectionParametersSpherical : public ProjectionParametersBase {
 public:
  ProjectionParametersSpherical();
  /// Copies the base part, Radius, MaxCamAngle, the polynomial of the last SetAngleCalibPoly
  /// and both splines with their look-up tables.
  ProjectionParametersSpherical(const ProjectionParametersSpherical& other);
  ~ProjectionParametersSpherical() override;

  /// Copies only the base part.
  using ProjectionParametersBase::operator=;

  ProjectionParametersBase* Clone() const override;

  /// Why an angle table gives no spline: columns of other or too few rows, a value that is
  /// no number, angles that do not increase strictly. Empty when it gives one.
  static std::string AngleTableProblem(const std::vector<double>& AngRay,
                                       const std::vector<double>& AngDeformed);

  /// Installs the angle table: both lists of equal length, at least 2 entries, finite and
  /// strictly increasing values. Radius takes the given value first, whatever the outcome.
  /// Returns 0, or −1 after one report with the table unchanged.
  int SetUndistortion(const std::vector<double>& AngRay, const std::vector<double>& AngDeformed,
                      double radius);

  /// Derives Radius and the angle table from a polynomial P (lowest power first): with
  /// scaramuzza set P gives the optical-axis component −P(ρ) of the ray of image radius ρ,
  /// otherwise the image radius P(θ) of the ray angle θ. Samples are taken at every pixel of
  /// radius up to the present Radius (half the image width when Radius is 0). Returns the
  /// result of SetUndistortion, or −1 after a report (nothing changed) when the sampling is
  /// impossible: no positive finite maximal angle, fewer than two or more than 16385 samples
  /// (a radius of 16384 pixels), or a sample that is no number or repeats the angle before it.
  /// When at least one whole pixel of radius lies inside the field of view and the angle grows
  /// with the radius up to maxCamAngle, Radius becomes the polynomial's radius of maxCamAngle
  /// and the camera projects by the polynomial itself; otherwise by the 15-row table.
  int SetAngleCalibPoly(double& maxCamAngle, const std::vector<double>& coefficients,
                        bool scaramuzza);
  /// The sampling of SetAngleCalibPoly on its own: the 15-row table (AngRay, AngDeformed) from
  /// the samples at the radii 0 ... lastSample, and the largest sampled radius (scaramuzza: the
  /// largest pixel radius whose angle stays below maxCamAngle; otherwise the largest image
  /// radius). Returns 0, or −1 with the reason in `failure` (nothing reported, outputs
  /// untouched) in the cases listed there.
  static int SampleAngleCalibPoly(const std::vector<double>& coefficients, double maxCamAngle,
                                  bool scaramuzza, double lastSample, std::vector<double>& AngRay,
                                  std::vector<double>& AngDeformed, double& maxRadius,
                                  std::string& failure);
  /// The polynomial of the last SetAngleCalibPoly (empty after a table was read from XML).
  void GetAngleCalibPoly(std::vector<double>& coefficients) const;

  double GetRadius() const { return Radius; }
  /// Sets the image-circle radius only; the look-up tables keep their sampling.
  void SetRadius(double radius) { Radius = radius; }
  double GetMaxCamAngle() const { return MaxCamAngle; }
  /// The angle table, in order.
  void GetAngleTable(std::vector<double>& AngRay, std::vector<double>& AngDeformed) const;

  HomgPoint2D ProjectLocal(const Vector3& X, bool IgnoreDistortion) const override;
  /// 0 with (0, 0, 0) for the camera centre; otherwise 1, with (0, 0, 0) for a point outside
  /// the field of view.
  int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const override;
  /// Whether the point is seen and lands inside both the image and the image circle.
  bool DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                      bool IgnoreDistortion) const override;
  /// Unit ray; (0, 0, 0) for a pixel outside the image circle (table mapping).
  Vector3 UnProjectLocal(const HomgPoint2D& p, bool IgnoreDistortion) const override;
  /// World point at the given Euclidean distance from the camera centre, w = 1;
  /// (0, 0, 0, 0) when there is no ray or the distance is 0.
  HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double distance,
                               bool IgnoreDistortion) const override;

  /// There is no image-space distortion in this model: both report and leave p unchanged.
  void Distort(HomgPoint2D& p) const override;
  void Undistort(HomgPoint2D& p) const override;

  /// The rectangular border walk of the base; both report that the image circle is not walked.
  void GetFirstBorderPixel(double& x, double& y) const override;
  bool GetNextBorderPixel(double& x, double& y) const override;

  bool DoIntrinsicsDiffer(const ProjectionParametersBase* other) const override;
  double ViewDifference(const ProjectionParametersBase* other) const override;
  void Rescale(unsigned int width, unsigned int height) override;
  void Rescale(double ratio, double offset) override;

  KMatrix GetIdealK(int mode, double& halfAngle) override;
  /// The half-angle is first limited to just inside the field of view.
  KMatrix GetIdealK(double& size, int mode, double& halfAngle) override;

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

 protected:
  /// θ into [0, 2π), φ into [−π, π); −1 when θ lies beyond MaxCamAngle or is not finite.
  int NormalizeAngles_(double& theta, double& phi) const;
  /// Table mapping, angles → pixel; −1 (p untouched) outside the field of view or without a
  /// table.
  int AnglesToImage_(double theta, double phi, HomgPoint2D& p) const;
  /// Equidistant mapping, angles → pixel.
  int AnglesToImageLinear_(double theta, double phi, HomgPoint2D& p) const;
  /// r(θ) of an angle within the field of view, by the table or the equidistant mapping; −1
  /// without a table.
  int ImageRadius_(double theta, bool linear, double& r) const;
  /// Table mapping, pixel → angles; −1 (outputs untouched) outside the image circle or without
  /// a table.
  int ImageToAngles_(const HomgPoint2D& p, double& theta, double& phi) const;
  /// Equidistant mapping, pixel → angles; pixels outside the circle give angles beyond
  /// MaxCamAngle.
  int ImageToAnglesLinear_(const HomgPoint2D& p, double& theta, double& phi) const;

  /// Image-circle radius in pixels.
  double Radius;
  /// Largest ray angle seen, the last AngRay of the table.
  double MaxCamAngle;
  /// Coefficients of the last SetAngleCalibPoly, lowest power first.
  std::vector<double> AngleCalibPoly;
  /// D: knots AngRay, values AngDeformed, with the look-up table of the projection.
  /// Unprojection evaluates both splines, which caches their last interval: hence mutable.
  mutable Interpolator AngRayToDeformed;
  /// D⁻¹: knots AngDeformed, values AngRay.
  mutable Interpolator AngDeformedToRay;
  /// r(θ) / Radius at θ = RadiusTableStart_ + k · RadiusTableStep_, up to MaxCamAngle: the
  /// projection interpolates it linearly and the unprojection inverts that exactly.
  std::vector<double> RadiusTable_;
  double RadiusTableStart_ = 0.0;
  double RadiusTableStep_ = 0.0;

 private:
  /// Replaces the radius table by the polynomial of AngleCalibPoly itself, r(θ) in pixels, and
  /// Radius by the image radius of MaxCamAngle; keeps the table of the 15 rows when the
  /// polynomial's angle does not grow with the radius up to MaxCamAngle.
  void SetRadiusTableFromPolynomial_(bool scaramuzza);
  /// Index of the first radius-table sample above u (the table's size when there is none).
  size_t FirstSampleAbove_(double u) const;
  /// Distance of the homogeneous pixel from the principal point, and its direction.
  void PixelToPolar_(const HomgPoint2D& p, double& distance, double& phi) const;
};

}  // namespace TARV
