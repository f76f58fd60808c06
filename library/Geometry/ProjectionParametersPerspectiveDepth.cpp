/*
 * Provides a perspective camera that corrects a systematic depth error and an intensity-dependent
 * depth error. The depth parameters depth_ (and knots_ for the spline model) are laid out by
 * SetDepthCalibrationModel or SetDepthCalibrationParameters, copied by Copy_, and read or written
 * by XMLIn and XMLOut. DistortDepth maps true depth to measured depth, while UndistortDepth and
 * UndistortDepthImage map it back. The spline model keeps two interpolators, forward (knots →
 * values) and inverse (values → knots), which are rebuilt lazily: setters clear splinesPrepared_,
 * and SplinesUsable_ calls PrepareSplines_ on the next evaluation. The intensity correction does
 * not depend on the depth model; it uses the fitted cubics cmin, cmax and crad together with
 * intensity_.
 */
#include "Geometry/ProjectionParametersPerspectiveDepth.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <string>
#include <utility>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/XMLIO.h"
#include "MathAlgo/PolynomialSolve.h"

namespace TARV {

namespace {

// The spline layouts divide the depth range by n − 3; a file may not ask for more points than
// a depth-error model can sensibly hold.
constexpr int kMinSplineParameters = 4;
// XMLIn checks the NrSplineParameters attribute against these bounds, and a count outside 4 … 4096
// makes the read fail with −1.
constexpr int kMaxSplineParameters = 4096;

// Order of the depth splines (Akima).
constexpr int kSplineOrder = 4;

// Gives the name written as the XML Model attribute. Any value outside the three models gives
// nullptr, which XMLOut uses to omit the attribute and the int constructor uses to clear the
// parameters.
const char* ModelName(int model) {
  switch (model) {
    case DEPTH_MODEL_POLYNOM:
      return "DEPTH_MODEL_POLYNOM";
    case DEPTH_MODEL_LINEAR:
      return "DEPTH_MODEL_LINEAR";
    case DEPTH_MODEL_SPLINE:
      return "DEPTH_MODEL_SPLINE";
  }
  return nullptr;
}

// A depth limit usable as a float.
bool IsDepthLimit(double v) {
  // The FLT_MAX bound keeps the later cast to float finite; for example, 1e39 is a finite double
  // but is rejected here.
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

// p(t) and p'(t) of a polynomial, lowest power first.
void EvaluateWithDerivative(const std::vector<double>& c, double t, double& p, double& dp) {
  p = 0.0;
  dp = 0.0;
  // Horner's scheme from the highest power, with dp built from the previous p. For c = {1, 2, 3}
  // at t = 2, (p, dp) goes (3, 0) → (8, 3) → (17, 14), matching 1 + 2·2 + 3·4 = 17 and 2 + 6·2 =
  // 14. An empty c yields (0, 0).
  for (size_t k = c.size(); k-- > 0;) {
    dp = dp * t + p;
    p = p * t + c[k];
  }
}

}  // namespace

// SetDepthCalibrationModel(DEPTH_MODEL_SPLINE) reads the depth range and spline count set here.
// cmin, cmax and crad start empty, so HasIntensityDistortion stays false until they are fitted or
// read.
ProjectionParametersPerspectiveDepth::ProjectionParametersPerspectiveDepth()
    : NrSplineParameters(12),
      nrIntensityParameters_(3),
      MinDepth(0.0f),
      MaxDepth(7500.0f),
      splinesPrepared_(false),
      depth_(6, 0.0),
      intensity_(3, 0.0),
      model_(DEPTH_MODEL_POLYNOM) {}

ProjectionParametersPerspectiveDepth::ProjectionParametersPerspectiveDepth(int model)
    : ProjectionParametersPerspectiveDepth() {
  SetDepthCalibrationModel(model);
  // A model without a name loses the six default polynomial zeros, so such a camera has no depth
  // parameters and HasDepthDistortion returns false.
  if (ModelName(model) == nullptr) depth_.clear();
}

ProjectionParametersPerspectiveDepth::ProjectionParametersPerspectiveDepth(
    const ProjectionParametersPerspective& other)
    : ProjectionParametersPerspectiveDepth() {
  // The delegated constructor first gives the depth part its defaults; only the perspective base
  // is then assigned from other.
  ProjectionParametersPerspective::operator=(other);
}

ProjectionParametersPerspectiveDepth::ProjectionParametersPerspectiveDepth(
    const ProjectionParametersPerspectiveDepth& other)
    : ProjectionParametersPerspective(other) {
  // Copy_ rebuilds the interpolators from the copied knots and values instead of copying
  // interpolator state.
  Copy_(other);
}

ProjectionParametersPerspectiveDepth& ProjectionParametersPerspectiveDepth::operator=(
    const ProjectionParametersPerspectiveDepth& other) {
  if (this != &other) {
    ProjectionParametersPerspective::operator=(other);
    Copy_(other);
  }
  return *this;
}

ProjectionParametersPerspectiveDepth::~ProjectionParametersPerspectiveDepth() = default;

void ProjectionParametersPerspectiveDepth::Copy_(
    const ProjectionParametersPerspectiveDepth& other) {
  NrSplineParameters = other.NrSplineParameters;
  nrIntensityParameters_ = other.nrIntensityParameters_;
  MinDepth = other.MinDepth;
  MaxDepth = other.MaxDepth;
  cmin = other.cmin;
  cmax = other.cmax;
  crad = other.crad;
  knots_ = other.knots_;
  depth_ = other.depth_;
  intensity_ = other.intensity_;
  model_ = other.model_;
  // The splines are cleared and, for a spline camera, rebuilt at once from the copied data; for
  // other models they stay empty until a later setter or evaluation prepares them.
  splinesPrepared_ = false;
  forwardSpline_.Clear();
  inverseSpline_.Clear();
  if (model_ == DEPTH_MODEL_SPLINE) PrepareSplines_();
}

ProjectionParametersBase* ProjectionParametersPerspectiveDepth::Clone() const {
  return new ProjectionParametersPerspectiveDepth(*this);
}

// model_ is stored before the switch; for a value outside the three models depth_ keeps its size
// and contents.
void ProjectionParametersPerspectiveDepth::SetDepthCalibrationModel(int model) {
  model_ = static_cast<DepthCalibrationModel>(model);
  switch (model) {
    case DEPTH_MODEL_POLYNOM:
      // resize keeps the leading values, so switching from spline to polynomial keeps the first
      // six spline values.
      depth_.resize(6, 0.0);
      break;
    case DEPTH_MODEL_LINEAR:
      depth_.resize(2, 0.0);
      break;
    case DEPTH_MODEL_SPLINE: {
      // The identity: knots and values equal, evenly spaced from MinDepth (n >= 4 always).
      const size_t n = NrSplineParameters;
      const double minDepth = MinDepth, maxDepth = MaxDepth;
      depth_.resize(n);
      knots_.resize(n);
      // Worked for n = 12 over 0 … 7500: j runs 0 … 10 in steps of 7500/9, so entries 0 … 9 reach
      // 7500 and entry 10 is 8333.33. The line after the loop then sets the last entry back to
      // 7500.
      for (size_t j = 0; j + 1 < n; ++j)
        depth_[j] = knots_[j] = minDepth + (maxDepth - minDepth) * j / (n - 3.0);
      depth_[n - 1] = knots_[n - 1] = maxDepth;
      break;
    }
    default:
      break;
  }
  splinesPrepared_ = false;
}

void ProjectionParametersPerspectiveDepth::SetDepthCalibrationParameters(
    const std::vector<double>& parameters, float minDepth, float maxDepth) {
  // When this check fails only the old range is kept; the parameters below are still taken.
  if (minDepth == maxDepth || !std::isfinite(minDepth) || !std::isfinite(maxDepth)) {
    // The inner knots would all coincide: keep the range the spline was laid out for.
    KOV_ERR("invalid depth range " << minDepth << " ... " << maxDepth << ", keeping " << MinDepth
                                   << " ... " << MaxDepth);
  } else {
    MinDepth = minDepth;
    MaxDepth = maxDepth;
  }
  // The count only triggers a warning. depth_ takes whatever was given, and the knot layout below
  // uses its actual size m.
  if (model_ == DEPTH_MODEL_SPLINE && parameters.size() != NrSplineParameters)
    KOV_WARN("Check your parameters!");
  depth_ = parameters;
  splinesPrepared_ = false;
  if (model_ != DEPTH_MODEL_SPLINE) return;

  // Anchors d0 and d(m−1) are knot and value at once; the inner values sit at knots spread
  // evenly over the depth range. Laid out over the values actually given.
  const size_t m = depth_.size();
  const double lo = MinDepth, hi = MaxDepth;
  knots_.resize(m);
  // Example with m = 12 over 500 … 7500: knots 1 … 10 are 500 + 7000·(j − 1)/9, so knot 2 is
  // 1277.78 and knot 10 is 7500, while knots 0 and 11 copy d0 and d11. For m ≤ 3 every inner knot
  // is lo, and for m = 1 the single entry serves as both anchors.
  for (size_t j = 1; j + 1 < m; ++j)
    knots_[j] = m > 3 ? lo + (hi - lo) * (j - 1.0) / (m - 3.0) : lo;
  if (m > 0) {
    knots_[0] = depth_[0];
    knots_[m - 1] = depth_[m - 1];
  }
  // Prepared here so that the first evaluation after this call does not have to rebuild.
  PrepareSplines_();
}

void ProjectionParametersPerspectiveDepth::GetDepthCalibrationParameters(
    std::vector<double>& parameters) const {
  parameters.clear();
  // Replaces the caller's contents with the entries of depth_.
  parameters.insert(parameters.end(), depth_.begin(), depth_.end());
}

void ProjectionParametersPerspectiveDepth::SetIntensityCalibrationParameters(
    const std::vector<double>& parameters) {
  intensity_ = parameters;
}

void ProjectionParametersPerspectiveDepth::SetIntensityNormalizationParameters(
    const std::vector<double>& depths, const std::vector<double>& minIntensities,
    const std::vector<double>& maxIntensities, const std::vector<double>& radii,
    const std::vector<double>& radialFactors) {
  std::vector<double> z, lo, hi;
  // Only the first count entries are used when the three arrays differ in length. Samples whose
  // range is empty or inverted (max ≤ min) are dropped, so B − A is positive at every sample kept.
  const size_t count =
      std::min(depths.size(), std::min(minIntensities.size(), maxIntensities.size()));
  for (size_t k = 0; k < count; ++k) {
    if (maxIntensities[k] > minIntensities[k]) {
      z.push_back(depths[k]);
      lo.push_back(minIntensities[k]);
      hi.push_back(maxIntensities[k]);
    }
  }
  // With no sample left, cmin and cmax are not touched, and earlier fits or empty vectors stay in
  // place.
  if (z.empty()) {
    KOV_ERR("SetIntensityNormalizationParameters failed, no values");
  } else {
    PolynomialSolve::FitPolynomial(3, z, lo, cmin);
    PolynomialSolve::FitPolynomial(3, z, hi, cmax);
  }

  std::vector<double> r, f;
  // Radial samples are paired separately from the depth samples, and a zero factor marks a sample
  // to skip.
  const size_t radial = std::min(radii.size(), radialFactors.size());
  for (size_t k = 0; k < radial; ++k) {
    if (radialFactors[k] != 0.0) {
      r.push_back(radii[k]);
      f.push_back(radialFactors[k]);
    }
  }
  if (!r.empty()) PolynomialSolve::FitPolynomial(3, r, f, crad);
}

bool ProjectionParametersPerspectiveDepth::HasIntensityDistortion() const {
  // Both normalisation cubics must hold exactly four coefficients, so a camera without fitted or
  // read cubics reports no intensity distortion even when some i is non-zero.
  if (cmin.size() != 4 || cmax.size() != 4) return false;
  for (size_t j = 0; j < nrIntensityParameters_; ++j)
    if (Intensity_(j) != 0.0) return true;
  return false;
}

bool ProjectionParametersPerspectiveDepth::HasDepthDistortion() const {
  // Any non-zero entry counts, whatever the model; the spline identity layout has non-zero values
  // and therefore reports a distortion.
  for (double d : depth_)
    if (d != 0.0) return true;
  return false;
}

void ProjectionParametersPerspectiveDepth::PrepareSplines_() {
  // The inverse interpolator swaps the roles: its knots are the measured values and its control
  // points the true depths, so evaluating it at a measured depth gives the true depth.
  forwardSpline_.Clear();
  forwardSpline_.SetKnotPoints(knots_);
  forwardSpline_.ControlPoints = depth_;
  forwardSpline_.InvalidateSpline();
  inverseSpline_.Clear();
  inverseSpline_.SetKnotPoints(depth_);
  inverseSpline_.ControlPoints = knots_;
  inverseSpline_.InvalidateSpline();
  splinesPrepared_ = true;
}

bool ProjectionParametersPerspectiveDepth::SplinesUsable_() {
  // Rebuilds lazily after any setter. With fewer than two points, or knot and value counts that
  // differ, the spline branches leave depths unchanged.
  if (!splinesPrepared_) PrepareSplines_();
  return depth_.size() >= 2 && knots_.size() == depth_.size();
}

void ProjectionParametersPerspectiveDepth::DistortDepth(const HomgPoint2D& pixel, float& depth) {
  switch (model_) {
    case DEPTH_MODEL_POLYNOM: {
      // Coefficients are rounded to float before use and the pixel is dehomogenised by pixel[2].
      // Example with d = (12, −0.02, 0.05, −0.03, 0, 0), pixel (40, 7) and z = 1000: 0.98·1000 +
      // 12 + 2 − 0.21 = 993.79.
      const float d0 = static_cast<float>(Depth_(0)), d1 = static_cast<float>(Depth_(1));
      const float d4 = static_cast<float>(Depth_(4)), d5 = static_cast<float>(Depth_(5));
      const float xTerm = static_cast<float>(static_cast<float>(Depth_(2)) * (pixel[0] / pixel[2]));
      const float yTerm = static_cast<float>(static_cast<float>(Depth_(3)) * (pixel[1] / pixel[2]));
      const double z = depth;
      depth = static_cast<float>((1.0 + d1) * z + d0 + xTerm + yTerm + d4 * z * z + d5 * z * z * z);
      break;
    }
    case DEPTH_MODEL_LINEAR: {
      const float d0 = static_cast<float>(Depth_(0)), d1 = static_cast<float>(Depth_(1));
      depth = (1.0f + d1) * depth + d0;
      break;
    }
    case DEPTH_MODEL_SPLINE: {
      // Only this branch reports a non-finite input on stdout; the depth is left as it was.
      if (!std::isfinite(depth)) {
        std::cout << "Error:isnan or isinf failed for " << depth << "\n";
        return;
      }
      if (!SplinesUsable_()) return;
      double measured = 0.0;
      // Evaluates the forward Akima spline at the true depth to get the measured depth.
      forwardSpline_.Spline(measured, depth, kSplineOrder);
      depth = static_cast<float>(measured);
      break;
    }
    default:
      break;
  }
}

float ProjectionParametersPerspectiveDepth::UndistortPolynomial_(double x, double y, float depth,
                                                                 std::vector<double>& c,
                                                                 std::vector<double>& roots) const {
  // Rewrites the polynomial model as p(t) = (d0 + d2·x + d3·y − z') + (1 + d1)·t + d4·t² + d5·t³,
  // lowest power first. Its real roots are the true depths that map to the measured depth z'.
  c.assign(
      {Depth_(2) * x + Depth_(0) + Depth_(3) * y - depth, Depth_(1) + 1.0, Depth_(4), Depth_(5)});
  // The closed forms of the solver on reused work space; it scales the cubic and drops
  // negligible leading terms first, which changes no root.
  PolynomialSolve::CheckCoefficients(c, DBL_EPSILON);
  roots.clear();
  // After CheckCoefficients the size is the degree plus one; a size of 1 is a non-zero constant
  // and falls to the default branch.
  switch (c.size()) {
    case 0:  // the zero polynomial: every t solves it
      roots.push_back(0.0);
      break;
    case 2:
      PolynomialSolve::Linear(c, roots);
      break;
    case 3:
      PolynomialSolve::Quadratic(c, roots);
      break;
    case 4:
      PolynomialSolve::Cubic(c, roots);
      break;
    default:  // a non-zero constant: no root
      break;
  }
  // Without a real root the measured depth is returned unchanged.
  if (roots.empty()) return depth;

  // The first root is always taken because of the k == 0 test, so these starting values never
  // decide the result.
  double best = 0.0, bestDistance = 0.0;
  for (size_t k = 0; k < roots.size(); ++k) {
    // The closed forms lose digits to cancellation: two Newton steps where they help.
    double t = roots[k], p = 0.0, dp = 0.0;
    EvaluateWithDerivative(c, t, p, dp);
    for (int step = 0; step < 2 && dp != 0.0; ++step) {
      const double next = t - p / dp;
      double pn = 0.0, dpn = 0.0;
      EvaluateWithDerivative(c, next, pn, dpn);
      // A Newton step is kept only if it lowers |p|; the negated comparison also stops on NaN.
      if (!(std::fabs(pn) < std::fabs(p))) break;
      t = next;
      p = pn;
      dp = dpn;
    }
    const double distance = std::fabs(t - depth);
    // Strict < keeps the earlier root on a tie. Example: −1e-6·t³ + t − 100 has roots near 101.03,
    // 945 and −1046, and for z' = 100 the first is closest, so it is returned.
    if (k == 0 || distance < bestDistance) {
      best = t;
      bestDistance = distance;
    }
  }
  // For the zero polynomial the only candidate is 0, so the result is 0.
  return static_cast<float>(best);
}

void ProjectionParametersPerspectiveDepth::UndistortDepth(const HomgPoint2D& pixel, float& depth) {
  if (model_ == DEPTH_MODEL_POLYNOM) {
    // A non-finite depth returns before any work vectors are allocated.
    if (!std::isfinite(depth)) return;
    std::vector<double> c, roots;
    // The pixel is dehomogenised only for the polynomial model; the linear and spline inverses
    // ignore it.
    depth = UndistortPolynomial_(pixel[0] / pixel[2], pixel[1] / pixel[2], depth, c, roots);
    return;
  }
  Undistort_(depth);
}

void ProjectionParametersPerspectiveDepth::Undistort_(float& depth) {
  if (!std::isfinite(depth)) return;
  switch (model_) {
    case DEPTH_MODEL_LINEAR: {
      const float d0 = static_cast<float>(Depth_(0)), d1 = static_cast<float>(Depth_(1));
      // Inverse of z' = (1 + d1)·z + d0. With d0 = 10 and d1 = 0.01, 1020 becomes 1010/1.01 =
      // 1000.
      depth = (depth - d0) / (d1 + 1.0f);
      break;
    }
    case DEPTH_MODEL_SPLINE: {
      if (!SplinesUsable_()) return;
      double corrected = 0.0;
      // Evaluates the inverse spline at the measured depth. Non-finite inputs already returned
      // above, without the report DistortDepth prints.
      inverseSpline_.Spline(corrected, depth, kSplineOrder);
      depth = static_cast<float>(corrected);
      break;
    }
    default:
      break;
  }
}

int ProjectionParametersPerspectiveDepth::UndistortDepthImage(Image<float>& depthImage) {
  // This check comes before the shape check, so a camera without depth parameters returns 0 for an
  // image of any size.
  if (!HasDepthDistortion()) return 0;
  if (depthImage.GetWidth() != width_ || depthImage.GetHeight() != height_ ||
      depthImage.GetChannelCount() != 1)
    return -1;
  float* const* rows = depthImage.GetImageDataArray();
  // An image without row data is left alone and reported as success.
  if (rows == nullptr) return 0;
  if (model_ == DEPTH_MODEL_POLYNOM) {
    // The work vectors are created once and reused for every pixel. Pixel (x, y) is treated as (x,
    // y, 1), which gives the same result as UndistortDepth at that pixel.
    std::vector<double> c, roots;
    c.reserve(4);
    roots.reserve(3);
    for (unsigned int y = 0; y < height_; ++y)
      for (unsigned int x = 0; x < width_; ++x) {
        float& depth = rows[y][x];
        if (std::isfinite(depth)) depth = UndistortPolynomial_(x, y, depth, c, roots);
      }
    return 0;
  }
  // Undistort_ skips non-finite pixels itself and prepares the splines at most once.
  for (unsigned int y = 0; y < height_; ++y)
    for (unsigned int x = 0; x < width_; ++x) Undistort_(rows[y][x]);
  return 0;
}

bool ProjectionParametersPerspectiveDepth::IntensityCorrection_(float depth, float intensity,
                                                                float radius,
                                                                float& correction) const {
  // A and B are the expected minimal and maximal intensities at this depth, scaled by the radial
  // factor. Example with cmin = 100 + z/8, cmax = 1000 − z/8, crad = 1 and z = 1800: A = 325 and B
  // = 775.
  const double radial = EvaluatePolynomial(radius, crad);
  const double A = radial * EvaluatePolynomial(depth, cmin);
  const double B = radial * EvaluatePolynomial(depth, cmax);
  // In that example both values are 550 at z = 3600, so no correction is produced and the callers
  // leave the depth unchanged.
  if (B == A) return false;
  // With I = 0.5 and the numbers above, t = 0.5 − 325/450 ≈ −0.222, and the bracket with i = (1,
  // 1, 1) is 2 + t + t² ≈ 1.827.
  const double t = intensity - A / (B - A);
  const double bracket = (1.0 + Intensity_(0)) + Intensity_(1) * t + Intensity_(2) * t * t;
  // Rejects values the float cast could not hold; a NaN fails the ≤ test and is rejected too.
  if (!(std::fabs(bracket) <= FLT_MAX)) return false;
  correction = static_cast<float>(bracket);
  return true;
}

void ProjectionParametersPerspectiveDepth::DistortIntensity(float& depth, float intensity,
                                                            float radius) const {
  float correction = 0.0f;
  // DistortIntensity subtracts and UnDistortIntensity adds the same correction, so for equal
  // intensity and radius the two calls undo each other up to float rounding.
  if (IntensityCorrection_(depth, intensity, radius, correction)) depth -= correction;
}

void ProjectionParametersPerspectiveDepth::UnDistortIntensity(float& depth, float intensity,
                                                              float radius) const {
  float correction = 0.0f;
  if (IntensityCorrection_(depth, intensity, radius, correction)) depth += correction;
}

int ProjectionParametersPerspectiveDepth::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersPerspectiveDepth";
  version = 0.1;
  return 0;
}

int ProjectionParametersPerspectiveDepth::XMLOut(xmlNodePtr node, XMLIO& io) {
  // The perspective part is written first; two child elements then carry the depth and the
  // intensity data.
  ProjectionParametersPerspective::XMLOut(node, io);

  xmlNodePtr depth = io.addChildNode(node, "DepthCalibration");
  // The Model attribute is omitted for a model without a name; XMLIn then reads six d values
  // without changing the model.
  if (const char* name = ModelName(model_)) io.addAttribute(depth, "Model", std::string(name));
  const bool spline = model_ == DEPTH_MODEL_SPLINE;
  // Attributes are written in the order Model, NrSplineParameters, d0 …, k0 …, MinDepth, MaxDepth,
  // and the knots only for the spline model.
  if (spline) io.addAttribute(depth, "NrSplineParameters", static_cast<int>(NrSplineParameters));
  for (size_t j = 0; j < depth_.size(); ++j)
    io.addAttribute(depth, "d" + std::to_string(j), depth_[j]);
  if (spline)
    for (size_t j = 0; j < knots_.size(); ++j)
      io.addAttribute(depth, "k" + std::to_string(j), knots_[j]);
  io.addAttribute(depth, "MinDepth", static_cast<double>(MinDepth));
  io.addAttribute(depth, "MaxDepth", static_cast<double>(MaxDepth));

  xmlNodePtr intensity = io.addChildNode(node, "IntensityCalibration");
  // Only the first nrIntensityParameters_ entries are written; entries beyond the stored vector
  // are written as 0 via Intensity_.
  for (size_t j = 0; j < nrIntensityParameters_; ++j)
    io.addAttribute(intensity, "i" + std::to_string(j), Intensity_(j));
  const std::pair<const char*, const std::vector<double>*> polynomials[] = {
      {"cmin", &cmin}, {"cmax", &cmax}, {"crad", &crad}};
  // Each cubic writes one attribute per stored coefficient, such as cmin0 … cmin3; an empty cubic
  // writes none.
  for (const auto& [prefix, coefficients] : polynomials)
    for (size_t j = 0; j < coefficients->size(); ++j)
      io.addAttribute(intensity, prefix + std::to_string(j), (*coefficients)[j]);
  return 0;
}

int ProjectionParametersPerspectiveDepth::XMLIn(xmlNodePtr node, XMLIO& io) {
  // A failure in the perspective part aborts before any depth or intensity value changes.
  if (ProjectionParametersPerspective::XMLIn(node, io) != 0) return -1;

  if (xmlNodePtr depth = io.getChild(node, "DepthCalibration")) {
    if (io.getAttributeByName(depth, "Model") != nullptr) {
      const std::string model = io.getAttributeValueString(depth, "Model");
      // An unrecognised Model string leaves model_ and the size of depth_ as they were, and the d
      // attributes below are then read into that size.
      if (model == "DEPTH_MODEL_POLYNOM") {
        depth_.resize(6, 0.0);
        model_ = DEPTH_MODEL_POLYNOM;
      } else if (model == "DEPTH_MODEL_LINEAR") {
        depth_.resize(2, 0.0);
        model_ = DEPTH_MODEL_LINEAR;
      } else if (model == "DEPTH_MODEL_SPLINE") {
        // Without this attribute the camera's current NrSplineParameters is kept.
        if (io.getAttributeByName(depth, "NrSplineParameters") != nullptr) {
          const int n = io.getAttributeValueInt(depth, "NrSplineParameters");
          if (n < kMinSplineParameters || n > kMaxSplineParameters) {
            KOV_ERR("invalid NrSplineParameters " << n);
            return -1;
          }
          NrSplineParameters = static_cast<unsigned int>(n);
        }
        // The sizes are fixed here; every value is then overwritten from d0 … and k0 ….
        depth_.resize(NrSplineParameters, 0.0);
        knots_.resize(NrSplineParameters, 0.0);
        model_ = DEPTH_MODEL_SPLINE;
      }
    } else {
      // With no Model attribute six values are read, but model_ is not changed.
      depth_.resize(6, 0.0);
    }
    for (size_t j = 0; j < depth_.size(); ++j)
      depth_[j] = io.getAttributeValueDouble(depth, "d" + std::to_string(j));
    if (model_ == DEPTH_MODEL_SPLINE)
      for (size_t j = 0; j < knots_.size(); ++j)
        knots_[j] = io.getAttributeValueDouble(depth, "k" + std::to_string(j));
    const double minDepth = io.getAttributeValueDouble(depth, "MinDepth");
    const double maxDepth = io.getAttributeValueDouble(depth, "MaxDepth");
    // Both limits are taken together or not at all: equal limits, a negative MinDepth, or a
    // non-positive MaxDepth leave the previous range.
    if (minDepth != maxDepth && minDepth >= 0.0 && maxDepth > 0.0 && IsDepthLimit(minDepth) &&
        IsDepthLimit(maxDepth)) {
      MinDepth = static_cast<float>(minDepth);
      MaxDepth = static_cast<float>(maxDepth);
    }
  }

  if (xmlNodePtr intensity = io.getChild(node, "IntensityCalibration")) {
    // Sized to nrIntensityParameters_, so extra i attributes in the file are ignored.
    intensity_.resize(nrIntensityParameters_);
    for (size_t j = 0; j < intensity_.size(); ++j)
      intensity_[j] = io.getAttributeValueDouble(intensity, "i" + std::to_string(j));
    const std::pair<const char*, std::vector<double>*> polynomials[] = {
        {"cmin", &cmin}, {"cmax", &cmax}, {"crad", &crad}};
    for (const auto& [prefix, coefficients] : polynomials) {
      // Each cubic is resized to four coefficients, so after this element is read
      // HasIntensityDistortion depends only on the i values.
      coefficients->resize(4);
      for (size_t j = 0; j < 4; ++j)
        (*coefficients)[j] = io.getAttributeValueDouble(intensity, prefix + std::to_string(j));
    }
  }
  // Prepared again from the data read on the first evaluation.
  splinesPrepared_ = false;
  return 0;
}

}  // namespace TARV
