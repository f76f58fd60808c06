/*
 * Tests the spherical (fisheye) camera model, which maps a ray's angle from the optical axis to a
 * pixel radius around the principal point and back. The mapping goes either through a sampled
 * angle table or linearly. Two fixture builders make an equidistant camera and an equisolid-angle
 * camera with a 15-row table, setting image size and principal point before the table. Other tests
 * feed polynomials through SetAngleCalibPoly, checked against a bisection inverse defined here,
 * and XML text through XMLRead. They check that unusable input is refused with a report while the
 * earlier table stays. ReportOf collects the library's error reports, so a test can require them
 * or require none.
 */
#include "Geometry/ProjectionParametersSpherical.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersPerspective.h"

namespace TARV {
namespace {

using testing::HasSubstr;

// π/2, the largest angle off the axis for the equidistant fixture and for several polynomial
// cameras below.
constexpr double kHalfPi = 1.5707963267948966;

// The rig's default fisheye: 640 x 480, principal point (320, 240), image circle of 300 pixels
// for 90° off the axis, equidistant.
ProjectionParametersSpherical MakeEquidistant(double radius = 300) {
  ProjectionParametersSpherical cam;
  cam.SetImageSize(640, 480);
  cam.SetPrincipalPoint(320, 240);
  cam.ValidatePose();
  // The two-row table maps each angle to itself, so the radius grows linearly with the angle: θ =
  // π/4 gives 300 · (π/4) / (π/2) = 150 pixels. An EXPECT_EQ inside this helper still fails the
  // calling test if the table is refused.
  EXPECT_EQ(cam.SetUndistortion({0.0, kHalfPi}, {0.0, kHalfPi}, radius), 0);
  return cam;
}

// An equisolid-angle lens, D(θ) = 2 sin(θ / 2), seeing 100° off the axis on a circle of 400
// pixels: clearly not equidistant, so the table and its splines matter.
constexpr double kFisheyeMax = 1.75;
// D(θ) of the equisolid lens, before scaling: D(kFisheyeMax) = 2 sin 0.875 ≈ 1.5351 becomes the
// 400 pixel radius.
double Equisolid(double theta) {
  return 2.0 * std::sin(theta / 2.0);
}

ProjectionParametersSpherical MakeFisheye() {
  ProjectionParametersSpherical cam;
  cam.SetImageSize(1000, 1000);
  cam.SetPrincipalPoint(500, 480);
  cam.ValidatePose();
  std::vector<double> ray, deformed;
  // Fifteen rows, k = 0..14, at θ_k = 0.125 k, so row 14 is exactly kFisheyeMax; tests that expect
  // 15 rows afterwards recognise this fixture's table by that count.
  for (int k = 0; k <= 14; ++k) {
    ray.push_back(k * kFisheyeMax / 14);
    deformed.push_back(Equisolid(ray.back()));
  }
  // The radius at θ is then 400 · D(θ) / D(1.75), reached at the last row.
  EXPECT_EQ(cam.SetUndistortion(ray, deformed, 400), 0);
  return cam;
}

// The ray at angle θ from the axis and azimuth φ (from x toward y).
Vector3 Ray(double theta, double phi) {
  // Unit length for any θ and φ, so a test can scale it to put the point at a chosen distance
  // along the same ray.
  return Vector3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
  // Compares the three elements as they are, so homogeneous points must share their scale: (1000,
  // 960, 2) would not match (500, 480, 1) here.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

using testsupport::ReportOf;

// Each case is checked through the point-returning call, the overload that fills a point and
// returns an int, and the linear mode; the all-zero point marks a point that does not project.
TEST(SphericalTest, ProjectionAtTheEdgesOfTheField) {
  const ProjectionParametersSpherical cam = MakeEquidistant();
  // intResult is what the filling overload returns: 0 only for the camera centre, while points
  // beyond the field still return 1 together with the zero point.
  struct Case {
    const char* what;
    Vector3 X;
    HomgPoint2D expected;
    int intResult;
  } cases[] = {
      {"camera centre", Vector3(0, 0, 0), HomgPoint2D(0, 0, 0), 0},
      {"on the axis", Vector3(0, 0, 5), HomgPoint2D(320, 240, 1), 1},
      {"at MaxCamAngle along x", Vector3(2, 0, 0), HomgPoint2D(620, 240, 1), 1},
      {"at MaxCamAngle along y", Vector3(0, 3, 0), HomgPoint2D(320, 540, 1), 1},
      {"half way, azimuth 180°", Ray(kHalfPi / 2, M_PI), HomgPoint2D(170, 240, 1), 1},
      {"just beyond MaxCamAngle", Vector3(1, 0, -1e-6), HomgPoint2D(0, 0, 0), 1},
      {"straight behind", Vector3(0, 0, -1), HomgPoint2D(0, 0, 0), 1},
  };
  // Worked cases: (2, 0, 0) lies at θ = π/2 and lands 300 pixels right of (320, 240), at 620; (0,
  // 3, 0) lands 300 pixels below, at 540; θ = π/4 at azimuth 180° lands 150 pixels left, at 170.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string report = ReportOf([&] {
      // The table is read at its nearest sample, 100 per pixel of radius.
      ExpectNear(cam.ProjectLocal(c.X, false), c.expected, 0.01);
      // Filled with sevens, so a zero result shows the call overwrote the point rather than
      // leaving it alone.
      HomgPoint2D p(7, 7, 7);
      EXPECT_EQ(cam.ProjectLocal(c.X, p, false), c.intResult);
      ExpectNear(p, c.expected, 0.01);
      // The linear mode computes the radius from the angle without the table, so it meets the
      // expected pixel within 1e-9 where the table read needs 0.01.
      ExpectNear(cam.ProjectLocal(c.X, true), c.expected, 1e-9);
    });
    EXPECT_EQ(report, "");  // failures give zero points, never a report
  }
  // The rim of the field lands exactly on the image circle.
  EXPECT_EQ(cam.ProjectLocal(Vector3(2, 0, 0), false)[0], 620.0);
}

TEST(SphericalTest, TableMappingFollowsTheAngleTable) {
  const ProjectionParametersSpherical cam = MakeFisheye();
  EXPECT_DOUBLE_EQ(cam.GetMaxCamAngle(), kFisheyeMax);
  // Rows of the table and angles between them, the last interval too, where a spline's end
  // rule used to bend the mapping away from the lens (by 0.2 pixels here).
  for (double theta : {0.0, 0.125, 0.5, 0.9, 1.3, 1.625, kFisheyeMax - 0.05, kFisheyeMax - 1e-9}) {
    // Three azimuths, one negative, check that the radius is laid out along cos φ and sin φ with
    // the right signs.
    for (double phi : {0.0, 1.0, -2.5}) {
      SCOPED_TRACE(testing::Message() << "theta " << theta << " phi " << phi);
      // Worked value at θ = 0.5: D(0.5) = 2 sin 0.25 ≈ 0.4948, so r ≈ 400 · 0.4948 / 1.5351 ≈
      // 128.9 pixels.
      const double r = 400 * Equisolid(theta) / Equisolid(kFisheyeMax);
      // The ray is scaled by 3 so that only its direction can matter to the projected pixel.
      const HomgPoint2D p = cam.ProjectLocal(Ray(theta, phi) * 3.0, false);
      // Through the table, read from the look-up table at 100 samples per pixel.
      EXPECT_NEAR(p[0], 500 + r * std::cos(phi), 0.005);
      EXPECT_NEAR(p[1], 480 + r * std::sin(phi), 0.005);
      EXPECT_EQ(p[2], 1.0);
      const HomgPoint2D q = cam.ProjectLocal(Ray(theta, phi), true);
      // The linear mode ignores the lens shape: θ = 0.5 gives 400 · 0.5 / 1.75 ≈ 114.3 pixels
      // instead of 128.9.
      const double linear = 400 * theta / kFisheyeMax;
      EXPECT_NEAR(q[0], 500 + linear * std::cos(phi), 1e-9);
      EXPECT_NEAR(q[1], 480 + linear * std::sin(phi), 1e-9);
    }
  }
}

TEST(SphericalTest, UnprojectionInvertsProjectionInsideTheField) {
  const ProjectionParametersSpherical cam = MakeFisheye();
  for (bool linear : {false, true}) {
    // (500, 480) is the principal point; (1000, 960, 2) is the same pixel in homogeneous form and
    // checks the division by w; (899.5, 480) is 399.5 pixels out, just inside the 400 pixel
    // circle.
    for (const HomgPoint2D& p :
         {HomgPoint2D(500, 480), HomgPoint2D(510.5, 470.25), HomgPoint2D(780, 300),
          HomgPoint2D(200, 700), HomgPoint2D(899.5, 480), HomgPoint2D(1000, 960, 2)}) {
      SCOPED_TRACE(testing::Message() << "pixel " << p[0] << "," << p[1] << " linear " << linear);
      const Vector3 ray = cam.UnProjectLocal(p, linear);
      // Rays come back with unit length, which the scaling by a distance below relies on.
      EXPECT_NEAR(ray.NormL2(), 1.0, 1e-12);
      const HomgPoint2D back = cam.ProjectLocal(ray * 2.5, linear);
      // Projection returns w = 1, so the round trip is compared with the input divided by its w.
      EXPECT_NEAR(back[0], p[0] / p[2], 0.01);
      EXPECT_NEAR(back[1], p[1] / p[2], 0.01);
    }
  }
}

TEST(SphericalTest, UnprojectionOutsideTheCircleAndAtInfinity) {
  const ProjectionParametersSpherical cam = MakeEquidistant();
  // 301 pixels from the principal point, one beyond the image circle.
  const HomgPoint2D outside(621, 240);
  // In table mode a pixel beyond the circle unprojects to the zero vector, with no tolerance.
  ExpectNear(cam.UnProjectLocal(outside, false), Vector3(0, 0, 0), 0);
  const Vector3 beyond = cam.UnProjectLocal(outside, true);
  // The linear mode extrapolates instead: 301/300 · π/2 ≈ 1.5760 rad, past π/2, so the ray points
  // behind the image plane.
  ExpectNear(beyond, Ray(301.0 / 300.0 * kHalfPi, 0), 1e-12);
  EXPECT_LT(beyond[2], 0.0);
  // A pixel with w = 0 is taken as it stands.
  ExpectNear(cam.UnProjectLocal(HomgPoint2D(470, 240, 0), false), Ray(kHalfPi / 2, 0), 1e-9);
}

TEST(SphericalTest, UnProjectToPointIsAtTheDistanceFromTheCentre) {
  ProjectionParametersSpherical cam = MakeFisheye();
  RMatrix R;
  R.SetFromEulerAnglesXYZ(0.3, -0.2, 1.1);
  cam.SetR(R);
  cam.SetC(Vector3(1, 2, 3));
  const HomgPoint2D p(700, 400);
  // The local ray rotated by R is the world direction the test expects the point to lie along.
  const Vector3 ray = R * cam.UnProjectLocal(p, false);
  // UnProjectToPoint is expected to give C + R · ray · distance with w = 1.
  const HomgPoint3D X = cam.UnProjectToPoint(p, 5.0, false);
  EXPECT_EQ(X[3], 1.0);
  ExpectNear(X.GetEuclidean(), Vector3(1, 2, 3) + ray * 5.0, 1e-12);
  // The base's world projection brings it back to the pixel.
  const HomgPoint2D back = cam.Project(X, false);
  EXPECT_NEAR(back[0], 700, 0.01);
  EXPECT_NEAR(back[1], 400, 0.01);

  // Distance 0, and pixel (5, 5), which is about 686 pixels from (500, 480) and so outside the 400
  // pixel circle, both give the all-zero point, w included.
  for (const HomgPoint3D& zero :
       {cam.UnProjectToPoint(p, 0.0, false), cam.UnProjectToPoint(HomgPoint2D(5, 5), 5.0, false)})
    for (int i = 0; i < 4; ++i) EXPECT_EQ(zero[i], 0.0);
}

TEST(SphericalTest, VisibilityNeedsTheImageTheCircleAndTheFieldOfView) {
  // An image circle of 500 pixels covers all of the 640 x 480 image.
  const ProjectionParametersSpherical wide = MakeEquidistant(500);
  const ProjectionParametersSpherical narrow = MakeEquidistant(100);
  // Worked cases for the 500 pixel circle: Ray(1.2, 0) has r ≈ 382, so x ≈ 702 is beyond the width
  // of 640; Ray(1.0, −π/2) has r ≈ 318, so y ≈ −78; Ray(1.0, 0.5) lands near (599, 393), inside.
  struct Case {
    const char* what;
    // A reference: wide and narrow outlive the cases array that refers to them.
    const ProjectionParametersSpherical& cam;
    Vector3 X;
    bool seen;
  } cases[] = {
      {"on the axis", narrow, Vector3(0, 0, 1), true},
      {"near the rim of a small circle", narrow, Ray(kHalfPi - 0.01, 0.3), true},
      {"inside the circle, right of the image", wide, Ray(1.2, 0), false},
      {"inside the circle, above the image", wide, Ray(1.0, -kHalfPi), false},
      {"inside image and circle", wide, Ray(1.0, 0.5), true},
      // Not seen at all: the zero point it projects to lies inside this circle.
      {"behind the camera", wide, Vector3(0.1, 0.1, -1), false},
  };
  // The point behind the camera projects to (0, 0), a corner of the image only 400 pixels from the
  // principal point, so the answer cannot come from that pixel alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HomgPoint2D p;
    // p only receives the projection; just the returned bool is checked.
    EXPECT_EQ(c.cam.DoesPointProjectIntoImageLocal(c.X, p, false), c.seen);
  }
}

TEST(SphericalTest, CameraWithoutUsableTableProjectsNothing) {
  // No table is ever set on this camera, and ValidatePose is not called for it.
  ProjectionParametersSpherical empty;
  empty.SetImageSize(640, 480);
  empty.SetPrincipalPoint(320, 240);
  // A radius below 0.01 pixels leaves the look-up table without samples.
  ProjectionParametersSpherical tiny = MakeEquidistant(0.005);
  // With 100 samples per pixel of radius, 0.005 pixels gives half a sample, so both cameras have
  // empty look-up tables.
  for (const ProjectionParametersSpherical* cam : {&empty, &tiny}) {
    // Standard output is captured around the projections and must stay empty: these cameras return
    // the zero point without printing.
    testing::internal::CaptureStdout();
    const HomgPoint2D onAxis = cam->ProjectLocal(Vector3(0, 0, 1), false);
    const HomgPoint2D offAxis = cam->ProjectLocal(Vector3(0.1, 0, 1), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ExpectNear(onAxis, Vector3(0, 0, 0), 0);
    ExpectNear(offAxis, Vector3(0, 0, 0), 0);
  }
  // Unprojection inverts the projection's table, so neither camera unprojects either.
  testing::internal::CaptureStdout();
  // Both modes of the empty camera are tried; the linear one also returns the zero vector.
  const Vector3 none = empty.UnProjectLocal(HomgPoint2D(320, 240), false);
  const Vector3 noneLinear = empty.UnProjectLocal(HomgPoint2D(320, 240), true);
  const Vector3 noneTiny = tiny.UnProjectLocal(HomgPoint2D(320, 240), false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ExpectNear(none, Vector3(0, 0, 0), 0);
  ExpectNear(noneLinear, Vector3(0, 0, 0), 0);
  ExpectNear(noneTiny, Vector3(0, 0, 0), 0);
}

TEST(SphericalTest, SetUndistortionRefusesUnusableTables) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> ray, deformed;
    const char* message;
  } cases[] = {
      {{0.5}, {0.5}, "sizes of angle correction vectors are: 1,1"},
      {{0, 1, 2}, {0, 1, 2, 3}, "sizes of angle correction vectors are: 3,4"},
      {{}, {}, "sizes of angle correction vectors are: 0,0"},
      {{0, nan, 2}, {0, 1, 2}, "no number"},
      {{0, 1, 2}, {0, 1, INFINITY}, "no number"},
      // Repeated or falling angles give no spline.
      {{0, 1, 1, 1, 1}, {0, 1, 2, 3, 4}, "do not increase strictly"},
      {{0, 1, 2}, {0, 2, 1}, "do not increase strictly"},
  };
  // Each case starts from a fresh equisolid camera, so there is a 15-row table to keep after the
  // refusal.
  for (const Case& c : cases) {
    ProjectionParametersSpherical cam = MakeFisheye();
    const std::string report =
        ReportOf([&] { EXPECT_EQ(cam.SetUndistortion(c.ray, c.deformed, 123), -1); });
    EXPECT_THAT(report, HasSubstr("Initialization failed"));
    EXPECT_THAT(report, HasSubstr(c.message));
    EXPECT_THAT(report, HasSubstr("TARV::ProjectionParametersSpherical::SetUndistortion"));
    // The radius is taken first; the table stays.
    EXPECT_EQ(cam.GetRadius(), 123);
    EXPECT_DOUBLE_EQ(cam.GetMaxCamAngle(), kFisheyeMax);
    std::vector<double> ray, deformed;
    cam.GetAngleTable(ray, deformed);
    EXPECT_EQ(ray.size(), 15u);
  }
}

// θ(ρ) = atan2(ρ, −P(ρ)) of Scaramuzza's model, and its inverse by bisection.
double ScaramuzzaAngle(double rho, const std::vector<double>& P) {
  double value = 0.0;
  // Horner's scheme from the highest coefficient: for {−250, 0, 0.001} the value is 0.001 ρ² −
  // 250, which is 0 at ρ = 500, where the angle is atan2(500, 0) = π/2.
  for (size_t k = P.size(); k-- > 0;) value = value * rho + P[k];
  // For ρ ≥ 0, atan2 keeps the angle in [0, π]; it passes π/2 where −P turns negative.
  return std::atan2(rho, -value);
}

double ScaramuzzaRadius(double theta, const std::vector<double>& P, double largest = 500.0) {
  // Bisection assumes the angle rises with ρ over [0, largest]; if theta is never reached, lo
  // climbs to largest, and if it is reached at once, lo stays at 0.
  double lo = 0.0, hi = largest;
  // One hundred halvings of 500 pixels narrow the interval far below double resolution.
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ScaramuzzaAngle(mid, P) < theta ? lo : hi) = mid;
  }
  return lo;
}

// Each polynomial reaches π/2 where −P is 0: 250 = 0.001 ρ² gives ρ = 500, and 2000 = 0.000125 ρ²
// gives ρ = 4000, half the image side in both cases.
TEST(SphericalTest, ScaramuzzaPolynomialGivesItsAnglesAndTheRadius) {
  struct Case {
    const char* what;
    unsigned size;  // square image
    std::vector<double> P;
  } cases[] = {
      {"image circle of 500 pixels", 1000, {-250, 0, 0.001, 0, 0}},
      // One sample per pixel of a full-frame fisheye image, beyond what a dense solve allowed.
      {"image circle of 4000 pixels", 8000, {-2000, 0, 0.000125, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double centre = 0.5 * c.size;
    ProjectionParametersSpherical cam;
    cam.SetImageSize(c.size, c.size);
    cam.SetPrincipalPoint(centre, centre);
    cam.ValidatePose();
    cam.SetRadius(centre);  // samples every pixel of radius up to the image border
    const std::vector<double>& P = c.P;
    double maxAngle = 1.5;
    // With the last argument true, the coefficients are the polynomial in the pixel radius; the
    // tests below expect the radius to become the polynomial's radius at maxAngle.
    ASSERT_EQ(cam.SetAngleCalibPoly(maxAngle, P, true), 0);

    // The radius is the polynomial's own radius of the largest angle.
    const double rhoMax = ScaramuzzaRadius(1.5, P, centre);
    EXPECT_NEAR(cam.GetRadius(), rhoMax, 1e-6);
    EXPECT_DOUBLE_EQ(cam.GetMaxCamAngle(), 1.5);
    // Prefilled with {9, 9}, so the getter must replace the contents rather than append to them.
    std::vector<double> coefficients = {9, 9};
    cam.GetAngleCalibPoly(coefficients);
    EXPECT_EQ(coefficients, P);

    std::vector<double> ray, deformed;
    cam.GetAngleTable(ray, deformed);
    ASSERT_EQ(ray.size(), 15u);
    // The polynomial is resampled into 15 evenly spaced ray angles k · 1.5 / 14.
    for (int k = 0; k < 15; ++k) EXPECT_NEAR(ray[k], k * 1.5 / 14, 1e-12);

    // r(θ) = ρ(θ), the polynomial's radius, anywhere in the field of view, and the
    // unprojection gives the angle back.
    for (int k = 0; k <= 40; ++k) {
      // Forty-one angles at steps of 1.5/40, most of them between table rows.
      const double theta = k * 1.5 / 40;
      SCOPED_TRACE(theta);
      const HomgPoint2D p = cam.ProjectLocal(Ray(theta, 0), false);
      EXPECT_NEAR(p[0] - centre, ScaramuzzaRadius(theta, P, centre), 0.001);
      // The unprojected ray has unit length, so acos of its z gives the angle off the axis.
      EXPECT_NEAR(std::acos(cam.UnProjectLocal(p, false)[2]), theta, 1e-7);
    }
  }
}

// The estimator's fisheye (190°, image circle near 291 pixels) as its estimator builds it:
// the table mapping must meet the polynomial and its own inverse within a few thousandths of
// a pixel, and have a derivative for the small steps the estimator differentiates with.
TEST(SphericalTest, EstimatorFisheyeFollowsItsPolynomialSmoothly) {
  // At ρ = 291, P ≈ −230 + 254.0 − 24.6 = −0.6, so −P is just positive and the angle just under
  // π/2, which puts the π/2 radius just above 291.
  const std::vector<double> P = {-230, 0, 3e-3, -1e-6};
  ProjectionParametersSpherical cam;
  cam.SetImageSize(640, 480);
  cam.SetPrincipalPoint(320, 240);
  cam.ValidatePose();
  cam.SetRadius(291);
  double maxAngle = kHalfPi;
  ASSERT_EQ(cam.SetAngleCalibPoly(maxAngle, P, true), 0);
  EXPECT_NEAR(cam.GetRadius(), ScaramuzzaRadius(kHalfPi, P), 1e-6);

  double worstPolynomial = 0, worstRoundTrip = 0;
  int flat = 0;
  // About 6.3e-6 rad. Near the axis the radius grows about 230 pixels per radian, so one step
  // moves the pixel about 0.0014 pixels; the slope matches only if the mapping is smooth at that
  // scale.
  const double rotationStep = 2 * M_PI * 1e-6;
  for (int k = 0; k < 400; ++k) {
    // Midpoints of 400 intervals stop 1e-3 short of π/2, so θ ± rotationStep stays inside the
    // field; φ = 0.37 k spreads the samples over azimuths.
    const double theta = (k + 0.5) * (kHalfPi - 1e-3) / 400;
    const double phi = 0.37 * k;
    const HomgPoint2D p = cam.ProjectLocal(Ray(theta, phi), false);
    const double r = std::hypot(p[0] - 320, p[1] - 240);
    worstPolynomial = std::max(worstPolynomial, std::fabs(r - ScaramuzzaRadius(theta, P)));
    // Pixel, ray and pixel again: the table mapping and its inverse must agree within 0.005
    // pixels.
    const HomgPoint2D back = cam.ProjectLocal(cam.UnProjectLocal(p, false), false);
    worstRoundTrip = std::max(worstRoundTrip, std::hypot(back[0] - p[0], back[1] - p[1]));
    // Central difference of r over the estimator's rotation step against the polynomial's.
    const HomgPoint2D a = cam.ProjectLocal(Ray(theta + rotationStep, phi), false);
    const HomgPoint2D b = cam.ProjectLocal(Ray(theta - rotationStep, phi), false);
    const double slope = (std::hypot(a[0] - 320, a[1] - 240) - std::hypot(b[0] - 320, b[1] - 240)) /
                         (2 * rotationStep);
    // The reference slope uses a wider step of 1e-4 rad, since the bisection radius is exact to
    // far below a pixel.
    const double expected =
        (ScaramuzzaRadius(theta + 1e-4, P) - ScaramuzzaRadius(theta - 1e-4, P)) / 2e-4;
    // Written as a negated comparison, so a NaN slope also counts as flat.
    if (!(std::fabs(slope - expected) < 0.01 * expected)) ++flat;
  }
  EXPECT_LT(worstPolynomial, 0.005);
  EXPECT_LT(worstRoundTrip, 0.005);
  EXPECT_EQ(flat, 0);

  // The 15 rows a file holds give back the same camera.
  testsupport::TempDir dir;
  const std::string file = dir.file("fisheye.xml");
  // The file holds the 15 sampled rows; the loaded camera has to rebuild the mapping from them
  // alone.
  ASSERT_EQ(cam.XMLWrite(file), 0);
  ProjectionParametersSpherical loaded;
  ASSERT_EQ(loaded.XMLRead(file), 0);
  double worstLoaded = 0, worstLoadedRoundTrip = 0;
  for (int k = 0; k < 200; ++k) {
    const double theta = (k + 0.5) * (kHalfPi - 1e-3) / 200;
    // Two hundred angles at azimuth 0.5, with the same 0.005 pixel limits as the original camera.
    const HomgPoint2D p = loaded.ProjectLocal(Ray(theta, 0.5), false);
    worstLoaded = std::max(
        worstLoaded, std::fabs(std::hypot(p[0] - 320, p[1] - 240) - ScaramuzzaRadius(theta, P)));
    const HomgPoint2D back = loaded.ProjectLocal(loaded.UnProjectLocal(p, false), false);
    worstLoadedRoundTrip =
        std::max(worstLoadedRoundTrip, std::hypot(back[0] - p[0], back[1] - p[1]));
  }
  EXPECT_LT(worstLoadedRoundTrip, 0.005);
  EXPECT_LT(worstLoaded, 0.005);
}

TEST(SphericalTest, PolynomialOfTheRayAngleGivesItsRadii) {
  ProjectionParametersSpherical cam;
  cam.SetImageSize(640, 480);
  cam.SetPrincipalPoint(320, 240);
  // Without a radius the samples run over half the image width.
  const std::vector<double> P = {0, 200, 10};
  // With the last argument false, the coefficients give the radius as a polynomial in θ: r = 200 θ
  // + 10 θ², so 1.2 rad gives 240 + 14.4 = 254.4 pixels, the expected radius.
  double maxAngle = 1.2;
  ASSERT_EQ(cam.SetAngleCalibPoly(maxAngle, P, false), 0);
  EXPECT_NEAR(cam.GetRadius(), 200 * 1.2 + 10 * 1.44, 1e-9);
  for (double theta : {0.1, 0.5, 1.1}) {
    // Azimuth π/2 keeps x at 320; θ = 0.5, for example, gives 100 + 2.5 = 102.5 pixels below the
    // principal point.
    const HomgPoint2D p = cam.ProjectLocal(Ray(theta, kHalfPi), false);
    EXPECT_NEAR(p[0], 320, 1e-9);
    EXPECT_NEAR(p[1] - 240, 200 * theta + 10 * theta * theta, 0.02) << theta;
  }
}

TEST(SphericalTest, ScaramuzzaPolynomialWithoutAnyRadiusInsideTheField) {
  ProjectionParametersSpherical cam = MakeEquidistant();
  // Already the pixel at radius 1 sees 45° off the axis.
  double maxAngle = 0.1;
  // With P = {−1} the angle is atan ρ, so 0.1 rad needs ρ = tan 0.1 ≈ 0.1 pixel. The call still
  // returns 0, yet the radius is 0 and even the on-axis point projects to the zero point.
  EXPECT_EQ(cam.SetAngleCalibPoly(maxAngle, {-1}, true), 0);
  EXPECT_EQ(cam.GetRadius(), 0.0);
  ExpectNear(cam.ProjectLocal(Vector3(0, 0, 1), false), Vector3(0, 0, 0), 0);
}

TEST(SphericalTest, SetAngleCalibPolyRefusesSamplingsThatCannotWork) {
  struct Case {
    const char* what;
    double radius;
    unsigned width;
    double maxAngle;
  } cases[] = {
      {"no radius, no width", 0, 0, 1.5},
      {"radius below half a pixel", 0.4, 640, 1.5},
      {"negative radius", -300, 640, 1.5},
      {"radius beyond the sampling limit", 16385, 640, 1.5},
      {"radius from a broken file", 1e12, 640, 1.5},
      {"image width from a broken file", 0, 2000000000u, 1.5},
      {"not a radius", NAN, 640, 1.5},
      {"zero field of view", 300, 640, 0},
      {"negative field of view", 300, 640, -1},
      {"no field of view", 300, 640, NAN},
  };
  // Every case must return -1 with the method name in the report, keep the 1.75 rad field of view
  // and record no polynomial.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture has a table but no polynomial, so an empty coefficient list shows the refusal
    // stored nothing; width and radius are then replaced by the case's values.
    ProjectionParametersSpherical cam = MakeFisheye();
    cam.SetImageSize(c.width, 480);
    cam.SetRadius(c.radius);
    double maxAngle = c.maxAngle;
    const std::string report = ReportOf([&] {
      EXPECT_EQ(cam.SetAngleCalibPoly(maxAngle, {-200, 0, 0.001}, true), -1);
    });
    EXPECT_THAT(report, HasSubstr("TARV::ProjectionParametersSpherical::SetAngleCalibPoly"));
    EXPECT_DOUBLE_EQ(cam.GetMaxCamAngle(), kFisheyeMax);
    std::vector<double> coefficients;
    cam.GetAngleCalibPoly(coefficients);
    EXPECT_TRUE(coefficients.empty());
  }
}

// Polynomials whose samples give no spline: refused before anything changes.
TEST(SphericalTest, SetAngleCalibPolyRefusesPolynomialsWithoutASpline) {
  // {1e300} makes atan2(ρ, −1e300) equal π for every radius. In the quartic case 1e300 ρ⁴
  // overflows to infinity from about 116 pixels on, giving π again. In the last case 1e308 (θ +
  // θ²) overflows as θ grows.
  struct Case {
    const char* what;
    std::vector<double> P;
    bool scaramuzza;
  } cases[] = {
      {"no number", {-200, NAN, 0.001}, true},
      {"every ray angle rounds to pi", {1e300}, true},
      {"ray angles overflow into repeats", {-200, 0, 0, 0, 1e300}, true},
      {"radii overflow", {0, 1e308, 1e308}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectionParametersSpherical cam = MakeFisheye();
    // The radius is set before the call, and the checks below expect it still at 300 after the
    // refusal, unlike SetUndistortion, which takes its radius first.
    cam.SetRadius(300);
    double maxAngle = 1.5;
    const std::string report =
        ReportOf([&] { EXPECT_EQ(cam.SetAngleCalibPoly(maxAngle, c.P, c.scaramuzza), -1); });
    EXPECT_THAT(report, HasSubstr("TARV::ProjectionParametersSpherical::SetAngleCalibPoly"));
    EXPECT_THAT(report, HasSubstr("Cannot sample the angle calibration polynomial"));
    EXPECT_EQ(cam.GetRadius(), 300);
    EXPECT_DOUBLE_EQ(cam.GetMaxCamAngle(), kFisheyeMax);
    std::vector<double> coefficients;
    cam.GetAngleCalibPoly(coefficients);
    EXPECT_TRUE(coefficients.empty());
    std::vector<double> ray, deformed;
    cam.GetAngleTable(ray, deformed);
    EXPECT_EQ(ray.size(), 15u);
  }
}

// An element with the Scaramuzza polynomial instead of measured points, as calibration tools
// write it.
const char kPolynomialCamera[] = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<ProjectionParametersSpherical Version="0.1" Radius="500">
  <ProjectionParametersBase Version="0.2">
    <ImageSize width="1000" height="1000"/>
    <PrincipalPoint x="500" y="500"/>
  </ProjectionParametersBase>
  <Distortion>
    <AngleCalibPoly MaxCamAngle="1.5" C0="-250" C1="0" C2="0.001" C3="0" C4="0"/>
  </Distortion>
</ProjectionParametersSpherical>
)";

int ReadFromText(ProjectionParametersSpherical& cam, const std::string& text,
                 const testsupport::TempDir& dir) {
  // Every call writes the same file in dir, replacing its earlier contents. The stream is a
  // temporary, so it is closed at the end of the statement, before XMLRead opens the file.
  const std::string file = dir.file("camera.xml");
  std::ofstream(file) << text;
  return cam.XMLRead(file);
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  // The search restarts one character after each hit, so overlapping matches count too; the result
  // is 0 when the text is absent.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SphericalXMLTest, PolynomialIsReadAndWrittenBackAsMeasuredPoints) {
  testsupport::TempDir dir;
  ProjectionParametersSpherical cam;
  ASSERT_EQ(ReadFromText(cam, kPolynomialCamera, dir), 0);
  std::vector<double> coefficients;
  cam.GetAngleCalibPoly(coefficients);
  EXPECT_EQ(coefficients, (std::vector<double>{-250, 0, 0.001, 0, 0}));
  EXPECT_DOUBLE_EQ(cam.GetMaxCamAngle(), 1.5);

  std::string text;
  // The polynomial is not written back; the camera is saved as its sampled rows.
  ASSERT_EQ(cam.XMLWriteToString(text), 0);
  EXPECT_EQ(CountOf(text, "<MeasPoint "), 15);
  EXPECT_EQ(CountOf(text, "AngleCalibPoly"), 0);
  EXPECT_THAT(text, HasSubstr("<ProjectionParametersBase Version=\"0.2\""));

  ProjectionParametersSpherical back;
  ASSERT_EQ(ReadFromText(back, text, dir), 0);
  // The reloaded radius is compared with a relative tolerance of 1e-6.
  EXPECT_NEAR(back.GetRadius(), cam.GetRadius(), 1e-6 * cam.GetRadius());
  EXPECT_NEAR(back.GetMaxCamAngle(), 1.5, 1e-9);
  std::vector<double> ray1, deformed1, ray2, deformed2;
  cam.GetAngleTable(ray1, deformed1);
  back.GetAngleTable(ray2, deformed2);
  ASSERT_EQ(ray2.size(), 15u);
  for (int k = 0; k < 15; ++k) {
    EXPECT_NEAR(ray2[k], ray1[k], 1e-9);
    // The absolute 1e-12 term covers row 0, where the deformed angle is 0 and a relative tolerance
    // alone would demand exact equality.
    EXPECT_NEAR(deformed2[k], deformed1[k], 1e-9 * std::fabs(deformed1[k]) + 1e-12);
  }
  back.GetAngleCalibPoly(coefficients);
  // A camera read from rows alone records no polynomial.
  EXPECT_TRUE(coefficients.empty());
  EXPECT_EQ(back.GetImageWidth(), 1000u);
  EXPECT_EQ(back.GetPrincipalY(), 500);
}

// A camera is refused without its base element or with a table that gives no spline (it would
// be approximated and estimated as if it had one), with the reason; the table stays.
TEST(SphericalXMLTest, ReadingFailsWithoutTheBaseElementOrAUsableTable) {
  const std::string head = R"(<ProjectionParametersSpherical Version="0.1" Radius="250">)";
  const std::string base =
      R"(<ProjectionParametersBase Version="0.2"><ImageSize width="640" height="480"/>)"
      R"(</ProjectionParametersBase>)";
  const std::string tail = "</ProjectionParametersSpherical>";
  struct Case {
    const char* what;
    std::string body;
    int result;
    const char* message;  // "" for none
    // 3 rows appear only when the three points are accepted and the other elements among them are
    // skipped.
    size_t rows;          // of the table afterwards: 15 is the fixture's unchanged table
  } cases[] = {
      {"no base element", "<Distortion/>", -1, "Error in xml, no tagProjectionParametersBase", 15},
      {"incomplete rotation",
       R"(<ProjectionParametersBase><Rotation>0 0 0</Rotation>)"
       R"(</ProjectionParametersBase>)",
       -1, "rotation matrix incomplete", 15},
      {"no distortion", base, 0, "", 15},
      {"neither points nor polynomial", base + "<Distortion><Other/></Distortion>", 0,
       "No child AngleCalibPoly given!", 15},
      {"empty distortion", base + "<Distortion/>", 0, "No child AngleCalibPoly given!", 15},
      {"one point", base + R"(<Distortion><MeasPoint AngRay="0" AngDeformed="0"/></Distortion>)",
       -1, "sizes of angle correction vectors are: 1,1", 15},
      {"points among other elements",
       base + R"(<Distortion><MeasPoint AngRay="0" AngDeformed="0"/><Note/>)"
              R"(<MeasPoint AngRay="0.5" AngDeformed="0.4"/>)"
              R"(<MeasPoint AngRay="1" AngDeformed="0.9"/></Distortion>)",
       0, "", 3},
      {"a number that is none",
       base + R"(<Distortion><MeasPoint AngRay="0" AngDeformed="0"/>)"
              R"(<MeasPoint AngRay="nan" AngDeformed="1"/></Distortion>)",
       -1, "no number", 15},
      {"falling angles",
       base + R"(<Distortion><MeasPoint AngRay="0" AngDeformed="0"/>)"
              R"(<MeasPoint AngRay="1" AngDeformed="0.9"/>)"
              R"(<MeasPoint AngRay="0.5" AngDeformed="1"/></Distortion>)",
       -1, "do not increase strictly", 15},
      {"a polynomial without a table",
       base + R"(<Distortion><AngleCalibPoly MaxCamAngle="3" C0="nan"/></Distortion>)", -1, "", 15},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectionParametersSpherical cam = MakeFisheye();
    const std::string report =
        ReportOf([&] { EXPECT_EQ(ReadFromText(cam, head + c.body + tail, dir), c.result); });
    // An empty message with success requires an empty report; with failure, HasSubstr of ""
    // matches any report.
    if (*c.message == 0 && c.result == 0)
      EXPECT_EQ(report, "");
    else
      EXPECT_THAT(report, HasSubstr(c.message));
    // Every refusal of the model's own says why; the base's are reported above.
    if (c.result != 0 && c.rows == 15 && std::string(c.what).find("base") == std::string::npos &&
        std::string(c.what) != "incomplete rotation") {
      EXPECT_THAT(cam.GetReadProblem(), HasSubstr("its angle"));
    }
    std::vector<double> ray, deformed;
    cam.GetAngleTable(ray, deformed);
    EXPECT_EQ(ray.size(), c.rows);
  }
}

// Repeated ray angles give no spline: the table is refused once, not at every sample of the
// look-up tables of a huge radius.
TEST(SphericalXMLTest, RepeatedAnglesAreRefusedWithOneReport) {
  // Radius 1e9 would need huge look-up tables, so one report per sample would show as many "Error
  // in" lines.
  const std::string text =
      R"(<ProjectionParametersSpherical Version="0.1" Radius="1e9">)"
      R"(<ProjectionParametersBase Version="0.2"><ImageSize width="640" height="480"/>)"
      R"(</ProjectionParametersBase><Distortion>)"
      R"(<MeasPoint AngRay="0" AngDeformed="0"/><MeasPoint AngRay="1" AngDeformed="1"/>)"
      R"(<MeasPoint AngRay="1" AngDeformed="2"/><MeasPoint AngRay="1" AngDeformed="3"/>)"
      R"(<MeasPoint AngRay="1" AngDeformed="4"/></Distortion></ProjectionParametersSpherical>)";
  testsupport::TempDir dir;
  ProjectionParametersSpherical cam = MakeFisheye();
  const std::string report = ReportOf([&] { ReadFromText(cam, text, dir); });
  EXPECT_EQ(CountOf(report, "Error in"), 1) << report;
  EXPECT_THAT(report, HasSubstr("do not increase strictly"));
  std::vector<double> ray, deformed;
  cam.GetAngleTable(ray, deformed);
  EXPECT_EQ(ray.size(), 15u);
}

TEST(SphericalXMLTest, HostileNumbersNeitherCrashNorHang) {
  // Seven radii times five bodies give 35 reads, plus one more below; the image size and principal
  // point are hostile in every one.
  const char* radii[] = {"-1e300", "nan", "inf", "0", "1e-300", "abc", "300"};
  const char* bodies[] = {
      R"(<Distortion><MeasPoint AngRay="0" AngDeformed="0"/>)"
      R"(<MeasPoint AngRay="1.5" AngDeformed="1.5"/></Distortion>)",
      R"(<Distortion><MeasPoint AngRay="1" AngDeformed="1"/>)"
      R"(<MeasPoint AngRay="1" AngDeformed="-1e308"/><MeasPoint AngRay="0" AngDeformed="x"/>)"
      R"(</Distortion>)",
      R"(<Distortion><AngleCalibPoly MaxCamAngle="1e-300" C0="-1"/></Distortion>)",
      R"(<Distortion><AngleCalibPoly MaxCamAngle="1e300" C0="-1" C2="1e308"/></Distortion>)",
      R"(<Distortion><AngleCalibPoly MaxCamAngle="3" C0="nan"/></Distortion>)",
  };
  std::vector<std::pair<const char*, const char*>> cases;
  for (const char* radius : radii)
    for (const char* body : bodies) cases.emplace_back(radius, body);
  // A radius far beyond any sensor: its look-up tables are capped, not allocated in full.
  cases.emplace_back("1e300", bodies[0]);
  testsupport::TempDir dir;
  for (const auto& [radius, body] : cases) {
    SCOPED_TRACE(testing::Message() << radius << " " << body);
    const std::string text =
        std::string(R"(<ProjectionParametersSpherical Version="0.1" Radius=")") + radius +
        R"("><ProjectionParametersBase Version="0.2"><ImageSize width="-5" height="99999999"/>)"
        R"(<PrincipalPoint x="320" y="1e308"/></ProjectionParametersBase>)" +
        body + "</ProjectionParametersSpherical>";
    ProjectionParametersSpherical cam;
    ReportOf([&] {
      // Refused only with its reason; a camera left half read still projects without harm.
      const int result = ReadFromText(cam, text, dir);
      // The result must be -1 exactly when a read problem is recorded, and 0 when none is.
      EXPECT_EQ(result, cam.GetReadProblem().empty() ? 0 : -1);
      // The results of these calls are not checked; they must simply return, in both modes.
      for (bool linear : {false, true}) {
        HomgPoint2D p;
        cam.ProjectLocal(Vector3(0.3, 0.2, 1), p, linear);
        cam.DoesPointProjectIntoImageLocal(Vector3(-0.3, 0.2, 1), p, linear);
        cam.UnProjectLocal(HomgPoint2D(321, 0), linear);
      }
    });
  }
}

TEST(SphericalTest, CopiesKeepTheTableAndThePolynomial) {
  ProjectionParametersSpherical cam = MakeEquidistant();
  double maxAngle = 1.4;
  // The polynomial replaces the equidistant table, and both copies below must carry its
  // coefficients along.
  ASSERT_EQ(cam.SetAngleCalibPoly(maxAngle, {-300, 0, 0.0005}, true), 0);
  // Clone returns a base pointer, owned here by the unique_ptr; the dynamic_cast confirms the
  // spherical type.
  const std::unique_ptr<ProjectionParametersBase> clone(cam.Clone());
  auto* copy = dynamic_cast<ProjectionParametersSpherical*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // Prefilled with {1}, so the getter must overwrite it.
  std::vector<double> coefficients = {1};
  copy->GetAngleCalibPoly(coefficients);
  EXPECT_EQ(coefficients, (std::vector<double>{-300, 0, 0.0005}));
  const ProjectionParametersSpherical copied(cam);
  copied.GetAngleCalibPoly(coefficients);
  EXPECT_EQ(coefficients, (std::vector<double>{-300, 0, 0.0005}));
  // Differing only in the polynomial record: the same intrinsics.
  EXPECT_FALSE(cam.DoIntrinsicsDiffer(copy));
  const Vector3 X(0.4, -0.7, 1);
  // The copy projects exactly like the original, with no tolerance.
  ExpectNear(copy->ProjectLocal(X, false), cam.ProjectLocal(X, false), 0);
}

TEST(SphericalTest, IntrinsicsDifferences) {
  const ProjectionParametersSpherical reference = MakeFisheye();
  ProjectionParametersSpherical radius = reference, table = reference, angle = reference;
  radius.SetRadius(401);
  std::vector<double> ray, deformed;
  reference.GetAngleTable(ray, deformed);
  std::vector<double> otherDeformed = deformed, otherRay = ray;
  // Row 7 (θ = 0.875) is stretched by 1 %. These tables are valid, so the results of
  // SetUndistortion are not checked.
  otherDeformed[7] *= 1.01;
  table.SetUndistortion(ray, otherDeformed, 400);
  // The last row moves from 1.75 to 1.8 rad, widening the field of view while the deformed angles
  // stay.
  otherRay.back() = 1.8;
  angle.SetUndistortion(otherRay, deformed, 400);
  ProjectionParametersPerspective perspective;
  perspective.SetImageSize(1000, 1000);
  perspective.SetPrincipalPoint(500, 480);

  struct Case {
    const char* what;
    const ProjectionParametersBase* other;
    bool differ;
  } cases[] = {
      {"itself", &reference, false},   {"radius", &radius, true},           {"table", &table, true},
      {"field of view", &angle, true}, {"perspective", &perspective, true},
  };
  // A perspective camera is a different model and must always count as differing.
  for (const Case& c : cases) EXPECT_EQ(reference.DoIntrinsicsDiffer(c.other), c.differ) << c.what;
}

TEST(SphericalTest, RescaleScalesTheCircleOnly) {
  ProjectionParametersSpherical byRatio = MakeFisheye();
  // Ratio 2 halves the image: width 1000 → 500, radius 400 → 200 and principal x 500 → 250, while
  // the angle table and field of view stay.
  byRatio.Rescale(2.0, 0.0);
  EXPECT_DOUBLE_EQ(byRatio.GetRadius(), 200);
  EXPECT_DOUBLE_EQ(byRatio.GetMaxCamAngle(), kFisheyeMax);
  EXPECT_EQ(byRatio.GetImageWidth(), 500u);
  std::vector<double> ray, deformed, ray0, deformed0;
  byRatio.GetAngleTable(ray, deformed);
  MakeFisheye().GetAngleTable(ray0, deformed0);
  EXPECT_EQ(ray, ray0);
  EXPECT_EQ(deformed, deformed0);
  // The image point of a ray moves with the image.
  const HomgPoint2D p = byRatio.ProjectLocal(Ray(1.0, 0.3), false);
  const HomgPoint2D p0 = MakeFisheye().ProjectLocal(Ray(1.0, 0.3), false);
  // The pixel's offset from the principal point halves with the image.
  EXPECT_NEAR(p[0] - 250, (p0[0] - 500) / 2, 0.01);

  ProjectionParametersSpherical bySize = MakeEquidistant();
  // 640 → 320 is the same factor 2: radius 300 → 150, principal x 320 → 160.
  bySize.Rescale(320u, 240u);
  EXPECT_DOUBLE_EQ(bySize.GetRadius(), 150);
  EXPECT_DOUBLE_EQ(bySize.GetPrincipalX(), 160);
}

TEST(SphericalTest, ViewDifference) {
  ProjectionParametersSpherical cam = MakeFisheye();
  RMatrix R;
  R.SetFromEulerAnglesXYZ(0.1, 0.2, 0.3);
  cam.SetR(R);
  cam.SetC(Vector3(1, 2, 3));
  EXPECT_NEAR(cam.ViewDifference(&cam), 0.0, 1e-15);
  ProjectionParametersSpherical moved = cam;
  moved.SetC(Vector3(1, 2, 5));
  // Moving C from (1, 2, 3) to (1, 2, 5) gives a difference of 2, the distance between the
  // centres.
  EXPECT_NEAR(cam.ViewDifference(&moved), 2.0, 1e-15);

  ProjectionParametersPerspective perspective;
  double difference = 0;
  const std::string report = ReportOf([&] { difference = cam.ViewDifference(&perspective); });
  // A different model gives DBL_MAX together with a report naming the method.
  EXPECT_EQ(difference, DBL_MAX);
  EXPECT_THAT(report, HasSubstr("View difference for different projection models requested !"));
  EXPECT_THAT(report, HasSubstr("TARV::ProjectionParametersSpherical::ViewDifference"));
}

TEST(SphericalTest, IdealKStaysInsideTheFieldOfView) {
  ProjectionParametersSpherical cam = MakeEquidistant();
  double size = 0, halfAngle = 2.0;
  // A half-angle of 2.0 lies beyond the field, so the call lowers it to π/2 − 0.01 and writes it
  // back through the reference.
  const KMatrix K = cam.GetIdealK(size, 0, halfAngle);
  EXPECT_DOUBLE_EQ(halfAngle, kHalfPi - 0.01);
  // Mode 0: the same radius in pixels at the half-angle.
  const double h = 300 * halfAngle / kHalfPi;
  EXPECT_NEAR(size, 2 * h, 0.01);
  EXPECT_NEAR(K[0][0], h / std::tan(halfAngle), 0.01);
  // The short form asks for 1.4 rad, inside this camera's field.
  double unused = 0;
  // 300 · 1.4 / (π/2) ≈ 267.4 pixels is expected as the principal x of K.
  EXPECT_NEAR(cam.GetIdealK(0, unused)[0][2], 300 * 1.4 / kHalfPi, 0.01);
}

TEST(SphericalTest, OperationsTheModelDoesNotHave) {
  const ProjectionParametersSpherical cam = MakeEquidistant();
  HomgPoint2D p(10, 20, 1);
  std::string report = ReportOf([&] {
    // Each of the two calls reports once and leaves p as it was.
    cam.Distort(p);
    cam.Undistort(p);
  });
  EXPECT_EQ(CountOf(report, "unfinished"), 2);
  EXPECT_THAT(report, HasSubstr("TARV::ProjectionParametersSpherical::Distort"));
  EXPECT_THAT(report, HasSubstr("TARV::ProjectionParametersSpherical::Undistort"));
  ExpectNear(p, HomgPoint2D(10, 20, 1), 0);

  double x = 5, y = 5;
  bool more = false;
  report = ReportOf([&] {
    // Each of the two border calls reports once; afterwards x and y are (1, 0) and more is true.
    cam.GetFirstBorderPixel(x, y);
    more = cam.GetNextBorderPixel(x, y);
  });
  EXPECT_EQ(CountOf(report, "Please implment me for running on the outer field of view circle"), 2);
  EXPECT_TRUE(more);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
}

}  // namespace
}  // namespace TARV
