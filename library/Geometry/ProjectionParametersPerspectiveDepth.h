#pragma once
// The time-of-flight (PMD) camera: a perspective camera whose measured depth carries a
// systematic error, with two correction models that the calibration estimates.
//
// Depth model: true depth z at pixel (x, y) → measured depth z' (DistortDepth), and its inverse
// (UndistortDepth), with the depth parameters d0, d1, …:
//
//   DEPTH_MODEL_POLYNOM  z' = (1 + d1)·z + d0 + d2·x + d3·y + d4·z² + d5·z³
//                        inverse: the real root of the cubic in z closest to z'
//   DEPTH_MODEL_LINEAR   z' = (1 + d1)·z + d0
//   DEPTH_MODEL_SPLINE   z' = S(z), an Akima spline through (knot_j, d_j);
//                        inverse: the spline through (d_j, knot_j)
//
// The coefficients enter in single precision, as the depth images hold floats; the polynomial
// sum is formed in double precision. The spline layout of SetDepthCalibrationParameters has
// n = NrSplineParameters points: d0 and d(n−1) are anchor points outside the depth range that
// serve both as knot and as value, the n − 2 inner values sit at knots spread evenly from
// MinDepth to MaxDepth. SetDepthCalibrationModel(DEPTH_MODEL_SPLINE) lays out the identity
// instead (knots equal values, MinDepth + (MaxDepth − MinDepth)·j / (n − 3) for j < n − 1, then
// MaxDepth); every slope of that data is 1, so it evaluates as the identity although its last
// knot steps back. The splines are prepared once per change of the data, never per pixel.
//
// Intensity model: a further depth error that depends on the measured intensity I at the
// distance r (pixels) from the principal point, normalised by the expected intensity range at
// that depth and by a radial falloff, each a cubic fitted to samples:
//
//   A = crad(r)·cmin(z),  B = crad(r)·cmax(z),  t = I − A / (B − A)
//   DistortIntensity:    z := z − ((1 + i0) + i1·t + i2·t²)
//   UnDistortIntensity:  z := z + ((1 + i0) + i1·t + i2·t²)
//
// This is exactly the form the calibration fits the intensity parameters against. Where B = A
// the correction is undefined and the depth stays as it is.
//
// Depths are in the unit of the depth images (millimetres here, range 0 … 7500 by default).
// Non-finite depths pass through unchanged. The spline evaluations update the interpolators'
// caches, so one camera object serves one thread at a time.

#include <string>
#include <vector>

#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Image/Image.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "MathAlgo/Interpolator.h"

namespace TARV {

/// Which depth model applies, with the number of depth parameters it uses.
enum DepthCalibrationModel : int {
  DEPTH_MODEL_POLYNOM = 0,  // 6
  DEPTH_MODEL_LINEAR = 1,   // 2
  DEPTH_MODEL_SPLINE = 2,   // NrSplineParameters, with as many knots
};

class ProjectionParametersPerspectiveDepth : public ProjectionParametersPerspective {
 public:
  /// Perspective defaults; polynomial model with six zero parameters, three zero intensity
  /// parameters, depth range 0 … 7500, 12 spline points.
  ProjectionParametersPerspectiveDepth();
  /// The defaults, then the model and its parameter layout (SetDepthCalibrationModel).
  explicit ProjectionParametersPerspectiveDepth(int model);
  /// The perspective part of the camera; the depth part as the default constructor.
  explicit ProjectionParametersPerspectiveDepth(const ProjectionParametersPerspective& other);
  /// Copies everything; the splines of a spline camera are prepared at once.
  ProjectionParametersPerspectiveDepth(const ProjectionParametersPerspectiveDepth& other);
  ProjectionParametersPerspectiveDepth& operator=(
      const ProjectionParametersPerspectiveDepth& other);
  using ProjectionParametersPerspective::operator=;
  ~ProjectionParametersPerspectiveDepth() override;

  ProjectionParametersBase* Clone() const override;

  /// Sets the model and resizes d to it: polynomial 6, linear 2 (kept values stay, new ones are
  /// 0); spline: the identity layout of NrSplineParameters points over the depth range. Any
  /// other value is stored and changes nothing else (no depth correction applies then).
  void SetDepthCalibrationModel(int model);
  /// Takes the depth range and d := parameters. For the spline model the knots follow the
  /// anchored layout; a count other than NrSplineParameters warns "Check your parameters!" and
  /// the values are taken as given (the layout then spans their count). Equal or non-finite
  /// limits are reported and the previous range stays.
  void SetDepthCalibrationParameters(const std::vector<double>& parameters, float minDepth,
                                     float maxDepth);
  /// parameters := d.
  void GetDepthCalibrationParameters(std::vector<double>& parameters) const;
  /// i := parameters.
  void SetIntensityCalibrationParameters(const std::vector<double>& parameters);
  /// Fits cmin and cmax (degree 3) through the samples whose maximal intensity exceeds the
  /// minimal one, and crad through the samples with a non-zero radial factor. Without usable
  /// intensity samples cmin and cmax stay (reported); without radial samples crad stays.
  void SetIntensityNormalizationParameters(const std::vector<double>& depths,
                                           const std::vector<double>& minIntensities,
                                           const std::vector<double>& maxIntensities,
                                           const std::vector<double>& radii,
                                           const std::vector<double>& radialFactors);

  /// cmin and cmax are cubics and some intensity parameter is not zero.
  bool HasIntensityDistortion() const;
  /// Some depth parameter is not zero.
  bool HasDepthDistortion() const;

  /// True depth → measured depth at the pixel, in place.
  void DistortDepth(const HomgPoint2D& pixel, float& depth);
  /// Measured depth → true depth at the pixel, in place.
  void UndistortDepth(const HomgPoint2D& pixel, float& depth);
  /// UndistortDepth of every pixel (x, y, 1). 0; also 0 without a change when the camera has no
  /// depth distortion; −1 (image unchanged) for another size or more than one channel.
  int UndistortDepthImage(Image<float>& depthImage);

  /// z := z − ((1 + i0) + i1·t + i2·t²), r the pixel's distance from the principal point;
  /// unchanged where cmax(z) = cmin(z).
  void DistortIntensity(float& depth, float intensity, float radius) const;
  /// z := z + ((1 + i0) + i1·t + i2·t²); unchanged where cmax(z) = cmin(z).
  void UnDistortIntensity(float& depth, float intensity, float radius) const;

  int GetDepthCalibrationModel() const { return model_; }
  const std::vector<double>& GetSplineKnots() const { return knots_; }
  const std::vector<double>& GetIntensityCalibrationParameters() const { return intensity_; }
  float GetMinDepth() const { return MinDepth; }
  float GetMaxDepth() const { return MaxDepth; }
  unsigned int GetNrSplineParameters() const { return NrSplineParameters; }
  const std::vector<double>& GetCmin() const { return cmin; }
  const std::vector<double>& GetCmax() const { return cmax; }
  const std::vector<double>& GetCrad() const { return crad; }

  /// ("ProjectionParametersPerspectiveDepth", 0.1).
  int XMLGetClassName(std::string& className, double& version) override;
  /// The perspective element, then "DepthCalibration" and "IntensityCalibration".
  int XMLOut(xmlNodePtr node, XMLIO& io) override;
  /// −1 only when the perspective part cannot be read, or for a spline point count outside
  /// 4 … 4096; missing children and attributes keep or zero the values.
  int XMLIn(xmlNodePtr node, XMLIO& io) override;

 protected:
  unsigned int NrSplineParameters;
  /// Number of intensity coefficients used and written.
  unsigned int nrIntensityParameters_;
  float MinDepth;
  float MaxDepth;
  /// Cubics, lowest power first: expected minimal and maximal intensity at depth z, radial
  /// intensity factor at distance r.
  std::vector<double> cmin;
  std::vector<double> cmax;
  std::vector<double> crad;

 private:
  /// The model's parameters with missing entries read as 0.
  double Depth_(size_t j) const { return j < depth_.size() ? depth_[j] : 0.0; }
  double Intensity_(size_t j) const { return j < intensity_.size() ? intensity_[j] : 0.0; }
  /// Gives both interpolators the current knots and values.
  void PrepareSplines_();
  /// Prepares the splines when needed; false when they hold fewer than two points.
  bool SplinesUsable_();
  /// The inverse of the linear and spline models; non-finite depths stay.
  void Undistort_(float& depth);
  /// The inverse of the polynomial model; c and roots are work space kept by the caller.
  float UndistortPolynomial_(double x, double y, float depth, std::vector<double>& c,
                             std::vector<double>& roots) const;
  /// (1 + i0) + i1·t + i2·t² in single precision, or false where B = A.
  bool IntensityCorrection_(float depth, float intensity, float radius, float& correction) const;
  void Copy_(const ProjectionParametersPerspectiveDepth& other);

  bool splinesPrepared_;
  Interpolator forwardSpline_;
  Interpolator inverseSpline_;
  std::vector<double> knots_;
  std::vector<double> depth_;
  std::vector<double> intensity_;
  DepthCalibrationModel model_;
};

}  // namespace TARV
