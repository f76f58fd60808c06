#include "Geometry/ProjectionParametersSpherical.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Common/XMLIO.h"
#include "MathAlgo/PolynomialSolve.h"

namespace TARV {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Look-up tables hold 100 samples per pixel of radius. The radius may come from a file, so the
// sample count is capped (exact up to a radius of about 10000 pixels, 8 MB per table).
constexpr double kLookupSamplesPerPixel = 100.0;
constexpr int kMaxLookupSamples = 1 << 20;

// SetAngleCalibPoly interpolates one sample per pixel of radius with a natural cubic spline, in
// time and memory linear in the count (about a millisecond for 4096 samples). The radius may
// come from a file, so the count is capped; the cap allows image circles of any sensor at hand.
constexpr double kMaxPolynomialSamples = 16384.0;

int LookupSampleCount(double radius) {
  // A radius that is no number leaves the table empty, so that nothing is projected.
  if (!std::isfinite(radius)) return 0;
  const double n = std::floor(radius * kLookupSamplesPerPixel);
  if (!(n >= 1.0)) return 0;
  return n > kMaxLookupSamples ? kMaxLookupSamples : static_cast<int>(n);
}

bool AllFinite(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool StrictlyIncreasing(const std::vector<double>& values) {
  for (size_t i = 1; i < values.size(); ++i)
    if (!(values[i] > values[i - 1])) return false;
  return true;
}

// The table's rows sample a smooth lens curve, 15 of them across the whole field of view. A
// polynomial of degree five through the six rows nearest to x reproduces such a curve about a
// hundred times closer than a cubic spline through all rows, whose end slopes are only the last
// rows' secants: 0.002 pixels instead of 0.3 near the rim of a 190-degree lens.
constexpr size_t kLocalRows = 6;

double LocalPolynomial(const std::vector<double>& x, const std::vector<double>& y, double at) {
  const size_t n = x.size();
  const size_t interval =
      static_cast<size_t>(std::upper_bound(x.begin() + 1, x.end() - 1, at) - x.begin() - 1);
  const size_t first =
      std::min(interval > kLocalRows / 2 - 1 ? interval - (kLocalRows / 2 - 1) : 0, n - kLocalRows);
  double value = 0.0;
  for (size_t a = first; a < first + kLocalRows; ++a) {
    double weight = 1.0;
    for (size_t b = first; b < first + kLocalRows; ++b)
      if (b != a) weight *= (at - x[b]) / (x[a] - x[b]);
    value += weight * y[a];
  }
  return value;
}

// Scaramuzza's ray angle of the pixel at radius ρ: the angle between +z and (ρ, 0, −P(ρ)).
double ScaramuzzaAngle(double rho, const std::vector<double>& coefficients) {
  return std::atan2(rho, -EvaluatePolynomial(rho, coefficients));
}

}  // namespace

ProjectionParametersSpherical::ProjectionParametersSpherical() : Radius(0.0), MaxCamAngle(0.0) {}

ProjectionParametersSpherical::ProjectionParametersSpherical(
    const ProjectionParametersSpherical& other)
    : ProjectionParametersBase(other),
      Radius(other.Radius),
      MaxCamAngle(other.MaxCamAngle),
      AngleCalibPoly(other.AngleCalibPoly),
      AngRayToDeformed(other.AngRayToDeformed),
      AngDeformedToRay(other.AngDeformedToRay),
      RadiusTable_(other.RadiusTable_),
      RadiusTableStart_(other.RadiusTableStart_),
      RadiusTableStep_(other.RadiusTableStep_) {}

ProjectionParametersSpherical::~ProjectionParametersSpherical() = default;

ProjectionParametersBase* ProjectionParametersSpherical::Clone() const {
  return new ProjectionParametersSpherical(*this);
}

// ---- angle table --------------------------------------------------------------------------

// Repeated or falling angles give no spline in either direction: refused once here, instead of
// a failing solve for every sample of the look-up tables.
std::string ProjectionParametersSpherical::AngleTableProblem(
    const std::vector<double>& AngRay, const std::vector<double>& AngDeformed) {
  if (AngRay.size() < 2 || AngRay.size() != AngDeformed.size()) {
    return "sizes of angle correction vectors are: " + std::to_string(AngRay.size()) + "," +
           std::to_string(AngDeformed.size());
  }
  if (!AllFinite(AngRay) || !AllFinite(AngDeformed)) {
    return "angle correction vectors hold a value that is no number";
  }
  if (!StrictlyIncreasing(AngRay) || !StrictlyIncreasing(AngDeformed)) {
    return "angle correction vectors do not increase strictly";
  }
  return std::string();
}

int ProjectionParametersSpherical::SetUndistortion(const std::vector<double>& AngRay,
                                                   const std::vector<double>& AngDeformed,
                                                   double radius) {
  Radius = radius;
  const std::string problem = AngleTableProblem(AngRay, AngDeformed);
  if (!problem.empty()) {
    KOV_ERR("Initialization failed, " << problem);
    return -1;
  }

  Interpolator rayToDeformed, deformedToRay;
  rayToDeformed.SetKnotPoints(AngRay);
  rayToDeformed.ControlPoints = AngDeformed;
  rayToDeformed.InvalidateSpline();
  deformedToRay.SetKnotPoints(AngDeformed);
  deformedToRay.ControlPoints = AngRay;
  deformedToRay.InvalidateSpline();
  // Evaluating once prepares the coefficients, so that every later evaluation only reads them.
  double prepared = 0.0;
  if (rayToDeformed.Spline(prepared, AngRay.front(), 4) != 0 ||
      deformedToRay.Spline(prepared, AngDeformed.front(), 4) != 0) {
    KOV_ERR("Initialization failed, the angle table gives no spline");
    return -1;
  }

  const int samples = LookupSampleCount(Radius);
  AngRayToDeformed = std::move(rayToDeformed);
  MaxCamAngle = AngRay.back();
  AngRayToDeformed.InitSplineLookupTable(AngRay.front(), MaxCamAngle, samples, 4);
  AngDeformedToRay = std::move(deformedToRay);
  AngDeformedToRay.InitSplineLookupTable(AngDeformed.front(), AngDeformed.back(), samples, 4);

  // r(θ) / Radius on the same grid, interpolated linearly by both mappings.
  RadiusTable_.clear();
  RadiusTableStart_ = AngRay.front();
  RadiusTableStep_ = samples >= 2 ? (MaxCamAngle - RadiusTableStart_) / (samples - 1) : 0.0;
  double atMax = 0.0;
  AngRayToDeformed.Spline(atMax, MaxCamAngle, 4);
  if (samples >= 2 && atMax > 0.0 && std::isfinite(atMax)) {
    RadiusTable_.resize(samples);
    // Both mappings need a radius that grows with the angle: where the local polynomials of a
    // table would not give one, the spline's look-up table, which holds it on this very grid,
    // serves instead.
    bool increasing = AngRay.size() >= kLocalRows;
    for (int k = 0; increasing && k < samples; ++k) {
      RadiusTable_[k] =
          LocalPolynomial(AngRay, AngDeformed, RadiusTableStart_ + k * RadiusTableStep_) /
          AngDeformed.back();
      increasing =
          std::isfinite(RadiusTable_[k]) && (k == 0 || RadiusTable_[k] > RadiusTable_[k - 1]);
    }
    if (!increasing) {
      for (int k = 0; k < samples; ++k) {
        double value = 0.0;
        AngRayToDeformed.SplineLookup(value, RadiusTableStart_ + k * RadiusTableStep_);
        RadiusTable_[k] = value / atMax;
      }
    }
    RadiusTable_.back() = 1.0;
  }
  return 0;
}

int ProjectionParametersSpherical::SampleAngleCalibPoly(const std::vector<double>& coefficients,
                                                        double maxCamAngle, bool scaramuzza,
                                                        double lastSample,
                                                        std::vector<double>& AngRay,
                                                        std::vector<double>& AngDeformed,
                                                        double& maxRadius, std::string& failure) {
  // One sample per pixel of radius, i = 0 ... N; the table rows advance by maxCamAngle / 14.
  if (!(maxCamAngle > 0.0 && std::isfinite(maxCamAngle)) ||
      !(lastSample >= 1.0 && lastSample <= kMaxPolynomialSamples)) {
    std::ostringstream text;
    text << "Cannot sample the angle calibration polynomial: maximal angle " << maxCamAngle
         << ", image radius " << lastSample << " pixels";
    failure = text.str();
    return -1;
  }
  int N = static_cast<int>(lastSample);
  std::vector<double> angles(N + 1), radii(N + 1);
  double best = 0.0;
  for (int i = 0; i <= N; ++i) {
    // Scaramuzza's radii are sampled on until the field of view is covered, so that the rows
    // up to maxCamAngle are interpolated, not extrapolated from the last pixel (as long as the
    // angle grows: beyond its largest angle the lens sees nothing new).
    if (scaramuzza && i == N && N < kMaxPolynomialSamples && angles[i - 1] < maxCamAngle &&
        (i < 2 || angles[i - 1] > angles[i - 2])) {
      ++N;
      angles.resize(N + 1);
      radii.resize(N + 1);
    }
    if (scaramuzza) {
      // The pixel at radius i sees the ray (i cos φ, i sin φ, −P(i)).
      angles[i] = std::atan2(static_cast<double>(i), -EvaluatePolynomial(i, coefficients));
      radii[i] = i;
      if (i > best && angles[i] < maxCamAngle) best = i;
    } else {
      angles[i] = i * maxCamAngle / N;
      radii[i] = EvaluatePolynomial(angles[i], coefficients);
      if (radii[i] > best) best = radii[i];
    }
    // A polynomial that overflows, or that flattens the angle into a repeated knot, gives no
    // spline: its coefficients are no numbers, or its system is singular.
    if (!std::isfinite(angles[i]) || !std::isfinite(radii[i]) ||
        (i > 0 && angles[i] == angles[i - 1])) {
      std::ostringstream text;
      text << "Cannot sample the angle calibration polynomial: sample " << i << " has the angle "
           << angles[i] << " and the image radius " << radii[i];
      failure = text.str();
      return -1;
    }
  }
  maxRadius = best;

  // The deformed angle is the image radius scaled by the first angular step; only its ratios
  // enter the mapping.
  const double step = angles[1] - angles[0];
  Interpolator radiusOfAngle;
  radiusOfAngle.SetKnotPoints(angles);
  radiusOfAngle.ControlPoints = radii;
  radiusOfAngle.InvalidateSpline();

  AngRay.clear();
  AngDeformed.clear();
  const double increment = maxCamAngle / 14.0;
  double a = 0.0;
  for (int row = 0; row < 15 && a <= maxCamAngle + 1e-10; ++row, a += increment) {
    double radius = 0.0;
    radiusOfAngle.Spline(radius, a, 3);
    AngRay.push_back(a);
    AngDeformed.push_back(radius * step);
  }
  return 0;
}

int ProjectionParametersSpherical::SetAngleCalibPoly(double& maxCamAngle,
                                                     const std::vector<double>& coefficients,
                                                     bool scaramuzza) {
  const double lastSample =
      Radius != 0.0 ? std::floor(Radius + 0.5) : std::floor(width_ * 0.5 + 0.5);
  std::vector<double> AngRay, AngDeformed;
  double radius = 0.0;
  std::string failure;
  if (SampleAngleCalibPoly(coefficients, maxCamAngle, scaramuzza, lastSample, AngRay, AngDeformed,
                           radius, failure) != 0) {
    KOV_ERR(failure);
    return -1;
  }
  MaxCamAngle = maxCamAngle;
  AngleCalibPoly = coefficients;
  Radius = radius;
  const int result = SetUndistortion(AngRay, AngDeformed, Radius);
  // The 15 rows are what files hold; the camera itself follows its polynomial.
  if (result == 0 && radius >= 1.0) SetRadiusTableFromPolynomial_(scaramuzza);
  return result;
}

void ProjectionParametersSpherical::SetRadiusTableFromPolynomial_(bool scaramuzza) {
  const std::vector<double>& P = AngleCalibPoly;
  // Scaramuzza's θ(ρ) is inverted by walking ρ in steps of a hundredth of a pixel, the
  // resolution of the table, and interpolating linearly between the steps.
  constexpr double kRadiusStep = 1.0 / kLookupSamplesPerPixel;
  double rhoAtMax = 0.0;
  if (scaramuzza) {
    if (!(ScaramuzzaAngle(0.0, P) == 0.0)) return;  // the axis must land on the centre
    double previous = 0.0;
    int j = 1;
    for (; j <= kMaxLookupSamples; ++j) {
      const double angle = ScaramuzzaAngle(j * kRadiusStep, P);
      if (!(angle > previous)) return;  // the angle must grow with the radius
      if (angle >= MaxCamAngle) break;
      previous = angle;
    }
    if (j > kMaxLookupSamples) return;
    const double below = ScaramuzzaAngle((j - 1) * kRadiusStep, P);
    const double above = ScaramuzzaAngle(j * kRadiusStep, P);
    rhoAtMax = (j - 1 + (MaxCamAngle - below) / (above - below)) * kRadiusStep;
  } else {
    rhoAtMax = EvaluatePolynomial(MaxCamAngle, P);
  }
  const int samples = LookupSampleCount(rhoAtMax);
  if (!(rhoAtMax >= 1.0) || samples < 2) return;

  const double step = MaxCamAngle / (samples - 1);
  std::vector<double> table(samples);
  if (scaramuzza) {
    int j = 0;
    double below = 0.0, above = ScaramuzzaAngle(kRadiusStep, P);
    for (int k = 0; k < samples; ++k) {
      const double theta = k * step;
      while (above < theta && j < kMaxLookupSamples) {
        ++j;
        below = above;
        above = ScaramuzzaAngle((j + 1) * kRadiusStep, P);
      }
      table[k] = (j + (theta - below) / (above - below)) * kRadiusStep / rhoAtMax;
    }
  } else {
    double previous = -1.0;
    for (int k = 0; k < samples; ++k) {
      const double rho = EvaluatePolynomial(k * step, P);
      if (!std::isfinite(rho) || !(rho > previous)) return;
      previous = rho;
      table[k] = rho / rhoAtMax;
    }
  }
  table.back() = 1.0;
  Radius = rhoAtMax;
  RadiusTable_ = std::move(table);
  RadiusTableStart_ = 0.0;
  RadiusTableStep_ = step;
}

void ProjectionParametersSpherical::GetAngleCalibPoly(std::vector<double>& coefficients) const {
  coefficients.clear();
  coefficients.insert(coefficients.end(), AngleCalibPoly.begin(), AngleCalibPoly.end());
}

void ProjectionParametersSpherical::GetAngleTable(std::vector<double>& AngRay,
                                                  std::vector<double>& AngDeformed) const {
  // The inverse spline holds the ray angles as its values.
  AngRay = AngDeformedToRay.ControlPoints;
  AngDeformed = AngRayToDeformed.ControlPoints;
}

// ---- mappings -----------------------------------------------------------------------------

int ProjectionParametersSpherical::NormalizeAngles_(double& theta, double& phi) const {
  if (!std::isfinite(theta) || !std::isfinite(phi)) return -1;
  // Angles from the projection lie within a period; reduce others at once instead of looping.
  if (std::fabs(theta) > 4.0 * kTwoPi) theta = std::fmod(theta, kTwoPi);
  if (std::fabs(phi) > 4.0 * kTwoPi) phi = std::fmod(phi, kTwoPi);
  while (theta >= kTwoPi) theta -= kTwoPi;
  while (theta < 0.0) theta += kTwoPi;
  while (phi >= kPi) phi -= kTwoPi;
  while (phi < -kPi) phi += kTwoPi;
  return theta > MaxCamAngle ? -1 : 0;
}

int ProjectionParametersSpherical::ImageRadius_(double theta, bool linear, double& r) const {
  if (linear) {
    if (!(MaxCamAngle > 0.0)) return -1;
    r = Radius * theta / MaxCamAngle;
    return 0;
  }
  const size_t n = RadiusTable_.size();
  if (n < 2) return -1;  // no table (or one too small to be sampled)
  if (theta < RadiusTableStart_) {
    r = 0.0;  // before the table's first ray angle
    return 0;
  }
  // Linear between the samples, so that r(θ) has a derivative wherever it is differentiated.
  const double s =
      std::min((theta - RadiusTableStart_) / RadiusTableStep_, static_cast<double>(n - 1));
  const size_t i = std::min(static_cast<size_t>(s), n - 2);
  const double t = s - static_cast<double>(i);
  r = Radius * (RadiusTable_[i] + t * (RadiusTable_[i + 1] - RadiusTable_[i]));
  return 0;
}

int ProjectionParametersSpherical::AnglesToImage_(double theta, double phi, HomgPoint2D& p) const {
  double r = 0.0;
  if (NormalizeAngles_(theta, phi) != 0 || ImageRadius_(theta, false, r) != 0) return -1;
  p = HomgPoint2D(principalX_ + r * std::cos(phi), principalY_ + r * std::sin(phi), 1.0);
  return 0;
}

int ProjectionParametersSpherical::AnglesToImageLinear_(double theta, double phi,
                                                        HomgPoint2D& p) const {
  double r = 0.0;
  if (NormalizeAngles_(theta, phi) != 0 || ImageRadius_(theta, true, r) != 0) return -1;
  p = HomgPoint2D(principalX_ + r * std::cos(phi), principalY_ + r * std::sin(phi), 1.0);
  return 0;
}

void ProjectionParametersSpherical::PixelToPolar_(const HomgPoint2D& p, double& distance,
                                                  double& phi) const {
  double x = p[0], y = p[1];
  const double w = p[2];
  if (!(w > -1e-12 && w < 1e-12)) {
    x /= w;
    y /= w;
  }
  const double dx = x - principalX_, dy = y - principalY_;
  distance = std::sqrt(dx * dx + dy * dy);
  phi = std::atan2(dy, dx);
}

size_t ProjectionParametersSpherical::FirstSampleAbove_(double u) const {
  const std::vector<double>& T = RadiusTable_;
  const size_t n = T.size();
  const double scaled = u * static_cast<double>(n - 1);
  const size_t guess = scaled > 0.0 ? std::min(static_cast<size_t>(scaled), n - 1) : 0;
  // The first sample above u lies in [lo, hi]; the steps double away from the guess.
  size_t lo = 0, hi = n;
  if (T[guess] <= u) {
    lo = guess + 1;
    for (size_t step = 1; guess + step < n; step *= 2) {
      if (T[guess + step] > u) {
        hi = guess + step;
        break;
      }
      lo = guess + step + 1;
    }
  } else {
    hi = guess;
    for (size_t step = 1; step <= guess; step *= 2) {
      if (T[guess - step] <= u) {
        lo = guess - step + 1;
        break;
      }
      hi = guess - step;
    }
  }
  lo = std::min(lo, hi);
  return static_cast<size_t>(std::upper_bound(T.begin() + lo, T.begin() + hi, u) - T.begin());
}

int ProjectionParametersSpherical::ImageToAngles_(const HomgPoint2D& p, double& theta,
                                                  double& phi) const {
  // Without a table there is nothing to invert.
  if (RadiusTable_.size() < 2 || !(Radius > 0.0)) return -1;
  double distance = 0.0, direction = 0.0;
  PixelToPolar_(p, distance, direction);
  if (!(distance <= Radius)) return -1;
  // The exact inverse of the projection's r(θ). Its table increases wherever the angle table
  // is usable, nearly in proportion to θ: the sample interval is searched from the proportional
  // guess outward, then by bisection.
  const double u = distance / Radius;
  const size_t n = RadiusTable_.size();
  const size_t above = FirstSampleAbove_(u);
  if (above == 0) {
    theta = RadiusTableStart_;
  } else if (above == n) {
    theta = MaxCamAngle;
  } else {
    const size_t i = above - 1;
    const double width = RadiusTable_[i + 1] - RadiusTable_[i];
    const double t = width > 0.0 ? (u - RadiusTable_[i]) / width : 0.0;
    theta = RadiusTableStart_ + (static_cast<double>(i) + t) * RadiusTableStep_;
  }
  phi = direction;
  return 0;
}

int ProjectionParametersSpherical::ImageToAnglesLinear_(const HomgPoint2D& p, double& theta,
                                                        double& phi) const {
  if (!(Radius > 0.0)) return -1;
  double distance = 0.0;
  PixelToPolar_(p, distance, phi);
  theta = distance / Radius * MaxCamAngle;
  return 0;
}

HomgPoint2D ProjectionParametersSpherical::ProjectLocal(const Vector3& X,
                                                        bool IgnoreDistortion) const {
  HomgPoint2D p(0.0, 0.0, 0.0);
  ProjectLocal(X, p, IgnoreDistortion);
  return p;
}

int ProjectionParametersSpherical::ProjectLocal(const Vector3& X, HomgPoint2D& p,
                                                bool IgnoreDistortion) const {
  p = HomgPoint2D(0.0, 0.0, 0.0);
  const double x = X[0], y = X[1], z = X[2];
  const double rho2 = x * x + y * y;
  if (Equal(std::sqrt(rho2 + z * z), 0.0, DBL_EPSILON)) return 0;  // the camera centre
  if (!std::isfinite(rho2 + z * z)) return 1;
  // This runs per pixel: the azimuth enters only through cos φ = x / ρ and sin φ = y / ρ, so
  // it is not computed as an angle (on the axis φ = π/2, as the spherical coordinates give).
  const double rho = std::sqrt(rho2);
  const double theta = std::atan2(rho, z);  // in [0, π]
  double r = 0.0;
  if (!(theta <= MaxCamAngle) || ImageRadius_(theta, IgnoreDistortion, r) != 0) return 1;
  const double cosPhi = rho > 0.0 ? x / rho : 0.0, sinPhi = rho > 0.0 ? y / rho : 1.0;
  p = HomgPoint2D(principalX_ + r * cosPhi, principalY_ + r * sinPhi, 1.0);
  return 1;
}

bool ProjectionParametersSpherical::DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                                                   bool IgnoreDistortion) const {
  ProjectLocal(X, p, IgnoreDistortion);
  // A point that is not seen comes back as (0, 0, 0), which may well lie inside the circle.
  if (p[2] == 0.0) return false;
  const double x = p[0], y = p[1];
  const double dx = x - principalX_, dy = y - principalY_;
  return x >= 0.0 && y >= 0.0 && x <= static_cast<double>(width_) - 1.0 &&
         y <= static_cast<double>(height_) - 1.0 && std::sqrt(dx * dx + dy * dy) <= Radius;
}

Vector3 ProjectionParametersSpherical::UnProjectLocal(const HomgPoint2D& p,
                                                      bool IgnoreDistortion) const {
  double theta = 0.0, phi = 0.0;
  const int result =
      IgnoreDistortion ? ImageToAnglesLinear_(p, theta, phi) : ImageToAngles_(p, theta, phi);
  if (result != 0) return Vector3(0.0, 0.0, 0.0);
  return Vector3(1.0, phi, theta).SphericalToCartesian();
}

HomgPoint3D ProjectionParametersSpherical::UnProjectToPoint(const HomgPoint2D& p, double distance,
                                                            bool IgnoreDistortion) const {
  Vector3 ray = UnProjectLocal(p, IgnoreDistortion);
  const double length = ray.NormL2();
  if (Equal(length, 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  ray = ray * (distance / length);
  if (Equal(ray.NormL2(), 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  return pose_.LocalToGlobal(HomgPoint3D(ray[0], ray[1], ray[2], 1.0));
}

void ProjectionParametersSpherical::Distort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
}

void ProjectionParametersSpherical::Undistort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
}

void ProjectionParametersSpherical::GetFirstBorderPixel(double& x, double& y) const {
  x = 0.0;
  y = 0.0;
  KOV_ERR("Please implment me for running on the outer field of view circle");
}

bool ProjectionParametersSpherical::GetNextBorderPixel(double& x, double& y) const {
  KOV_ERR("Please implment me for running on the outer field of view circle");
  return ProjectionParametersBase::GetNextBorderPixel(x, y);
}

// ---- comparison, rescaling ----------------------------------------------------------------

bool ProjectionParametersSpherical::DoIntrinsicsDiffer(
    const ProjectionParametersBase* other) const {
  if (ProjectionParametersBase::DoIntrinsicsDiffer(other)) return true;
  const auto* o = dynamic_cast<const ProjectionParametersSpherical*>(other);
  if (o == nullptr) return true;
  // Written as negated equality, so that NaN counts as a difference.
  return !(Radius == o->Radius) || AngRayToDeformed != o->AngRayToDeformed ||
         !(MaxCamAngle == o->MaxCamAngle);
}

double ProjectionParametersSpherical::ViewDifference(const ProjectionParametersBase* other) const {
  const auto* o = dynamic_cast<const ProjectionParametersSpherical*>(other);
  if (o == nullptr) {
    KOV_ERR("View difference for different projection models requested !");
    return DBL_MAX;
  }
  const RMatrix R1 = GetR(), R2 = o->GetR();
  Vector3 a1(R1[0][2], R1[1][2], R1[2][2]), a2(R2[0][2], R2[1][2], R2[2][2]);
  a1.Normalize();
  a2.Normalize();
  return (1.0 - std::fabs(a1.ScalarProduct(a2))) / (1.0 - std::cos(MaxCamAngle)) +
         (GetC() - o->GetC()).NormL2();
}

void ProjectionParametersSpherical::Rescale(unsigned int width, unsigned int height) {
  const double ratio = static_cast<double>(width_) / width;
  ProjectionParametersBase::Rescale(width, height);
  Radius /= ratio;
}

void ProjectionParametersSpherical::Rescale(double ratio, double offset) {
  ProjectionParametersBase::Rescale(ratio, offset);
  Radius /= ratio;
}

KMatrix ProjectionParametersSpherical::GetIdealK(int mode, double& halfAngle) {
  return ProjectionParametersBase::GetIdealK(mode, halfAngle);
}

KMatrix ProjectionParametersSpherical::GetIdealK(double& size, int mode, double& halfAngle) {
  if (halfAngle > MaxCamAngle) halfAngle = MaxCamAngle - 0.01;
  return ProjectionParametersBase::GetIdealK(size, mode, halfAngle);
}

// ---- XML ----------------------------------------------------------------------------------

int ProjectionParametersSpherical::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersSpherical";
  version = 0.1;
  return 0;
}

int ProjectionParametersSpherical::XMLOut(xmlNodePtr node, XMLIO& io) {
  XMLOutBaseElement_(node, io);

  io.addAttribute(node, "Radius", Radius);

  // MaxCamAngle is not stored: it is the last ray angle of the table.
  xmlNodePtr distortion = io.addChildNode(node, "Distortion");
  const std::vector<double>& angRay = AngDeformedToRay.ControlPoints;
  const std::vector<double>& angDeformed = AngRayToDeformed.ControlPoints;
  for (size_t i = 0; i < angDeformed.size() && i < angRay.size(); ++i) {
    xmlNodePtr point = io.addChildNode(distortion, "MeasPoint");
    io.addAttribute(point, "AngRay", angRay[i]);
    io.addAttribute(point, "AngDeformed", angDeformed[i]);
  }
  return 0;
}

int ProjectionParametersSpherical::XMLIn(xmlNodePtr node, XMLIO& io) {
  const int baseResult = XMLInBaseElement_(node, io);
  if (baseResult == -2) {
    KOV_ERR("Error in xml, no tag"
            << "ProjectionParametersBase");
  }
  if (baseResult != 0) return -1;

  Radius = io.getAttributeValueDouble(node, "Radius");

  xmlNodePtr distortion = io.getChild(node, "Distortion");
  if (distortion == nullptr) return 0;

  xmlNodePtr child = io.getFirstChild(distortion);
  if (io.getNodeName(child) == "MeasPoint") {
    std::vector<double> AngRay, AngDeformed;
    for (; child != nullptr; child = io.getNextChild(child)) {
      if (io.getNodeName(child) != "MeasPoint") continue;
      AngRay.push_back(io.getAttributeValueDouble(child, "AngRay"));
      AngDeformed.push_back(io.getAttributeValueDouble(child, "AngDeformed"));
    }
    // A camera without a usable table would be approximated and estimated as if it had one.
    if (SetUndistortion(AngRay, AngDeformed, Radius) != 0) {
      readProblem_ = "its angle table cannot be used: " + AngleTableProblem(AngRay, AngDeformed);
      return -1;
    }
    return 0;
  }

  xmlNodePtr polynomial = io.getChild(distortion, "AngleCalibPoly");
  if (polynomial == nullptr) {
    KOV_ERR("No child AngleCalibPoly given!");
    return 0;
  }
  double maxCamAngle = io.getAttributeValueDouble(polynomial, "MaxCamAngle");
  std::vector<double> coefficients;
  for (const char* name : {"C0", "C1", "C2", "C3", "C4"})
    coefficients.push_back(io.getAttributeValueDouble(polynomial, name));
  if (SetAngleCalibPoly(maxCamAngle, coefficients, true) != 0) {
    readProblem_ = "its angle polynomial gives no angle table";
    return -1;
  }
  return 0;
}

}  // namespace TARV
