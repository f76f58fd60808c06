/*
 * Checks the perspective camera model against values worked out by hand. It covers the calibration
 * matrix and its inverse, three distortion models and their iterative inverse, and projection and
 * unprojection in the camera and world frames. It also covers visibility limits, ray covariance,
 * rescaling, the projection matrix, comparison of intrinsics and views, the angular sampling step,
 * the undistorted image matrix, copying and XML reading and writing. Most tests start from
 * MakeCamera, a fixed camera with a pose, so world-frame results involve both rotation and centre.
 * The XML tests write their files into a temporary directory owned by the fixture.
 */
#include "Geometry/ProjectionParametersPerspective.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Geometry/CameraTestStub.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;

// 640 x 480, f = 500, aspect 1.1, skew 0.5, principal point (320, 240), placed in the world.
ProjectionParametersPerspective MakeCamera() {
  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(500);
  // The aspect ratio scales the focal length of the second row, so K[1][1] becomes 500 * 1.1 =
  // 550, the value KFollowsTheParameters expects.
  cam.SetAspectRatio(1.1);
  // Skew lands in K[0][1] unscaled, giving the 0.5 checked there.
  cam.SetSkew(0.5);
  cam.SetPrincipalPoint(320, 240);
  RMatrix R;
  // A rotation about all three axes together with a centre off the origin makes world-to-local
  // mistakes visible in the world-frame tests.
  R.SetFromEulerAnglesXYZ(0.2, -0.1, 0.3);
  cam.SetR(R);
  cam.SetC(Vector3(1, 2, 3));
  return cam;
}

// Compares each element on its own, so a failure names the coordinate that broke.
void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

TEST(PerspectiveTest, KFollowsTheParameters) {
  ProjectionParametersPerspective cam;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(cam.GetK()[i][j], i == j ? 1.0 : 0.0);
  cam = MakeCamera();
  const double expected[3][3] = {{500, 0.5, 320}, {0, 550, 240}, {0, 0, 1}};
  const KMatrix K = cam.GetK(), Kinv = cam.GetKinv();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(K[i][j], expected[i][j]);
      double identity = 0.0;
      // Entry (i, j) of K times Kinv; it must be within 1e-12 of the identity.
      for (int k = 0; k < 3; ++k) identity += K[i][k] * Kinv[k][j];
      EXPECT_NEAR(identity, i == j ? 1.0 : 0.0, 1e-12);
    }
}

// SetK keeps even a below-diagonal entry that a calibration matrix never has, and the getters read
// their values from its entries: here the aspect ratio comes out as 880 / 800 = 1.1.
TEST(PerspectiveTest, SetKStoresTheMatrixAsGiven) {
  ProjectionParametersPerspective cam;
  KMatrix K;
  K[0][0] = 800;
  K[0][1] = 2;
  K[0][2] = 300;
  K[1][0] = 0.25;  // not a calibration matrix shape
  K[1][1] = 880;
  K[1][2] = 200;
  cam.SetK(K);
  EXPECT_DOUBLE_EQ(cam.GetK()[1][0], 0.25);
  EXPECT_DOUBLE_EQ(cam.GetFocalLength(), 800);
  EXPECT_DOUBLE_EQ(cam.GetSkew(), 2);
  EXPECT_DOUBLE_EQ(cam.GetAspectRatio(), 1.1);
  EXPECT_DOUBLE_EQ(cam.GetPrincipalX(), 300);
  EXPECT_DOUBLE_EQ(cam.GetPrincipalY(), 200);
  // Setting any parameter rebuilds K from the parameters, which drops the stray 0.25 while K[1][1]
  // stays 800 * 1.1 = 880.
  cam.SetAspectRatio(1.1);
  EXPECT_DOUBLE_EQ(cam.GetK()[1][0], 0.0);
  EXPECT_DOUBLE_EQ(cam.GetK()[1][1], 880);
}

TEST(PerspectiveTest, WithoutDistortionProjectionAndUnprojectionAreInverse) {
  ProjectionParametersPerspective cam = MakeCamera();
  HomgPoint2D p(123.25, 456.5, 1.0);
  // With no distortion set, Distort and Undistort leave the point unchanged.
  cam.Distort(p);
  EXPECT_DOUBLE_EQ(p[0], 123.25);
  cam.Undistort(p);
  EXPECT_DOUBLE_EQ(p[1], 456.5);

  // The points span a depth just above 0.1 up to 1e4, so scaling through K and back is exercised
  // at both ends.
  const Vector3 points[] = {{0.3, -0.2, 2.0}, {-5, 4, 11}, {0, 0, 0.11}, {1e3, 2e3, 1e4}};
  for (const Vector3& X : points) {
    const HomgPoint2D q = cam.ProjectLocal(X, false);
    // The point form returns a point with w = 1, and unprojection returns the unit-length ray
    // towards X.
    EXPECT_DOUBLE_EQ(q[2], 1.0);
    ExpectNear(cam.UnProjectLocal(q, false), X * (1.0 / X.NormL2()), 1e-12);
  }
}

// Distortion of normalised coordinates: the identity K makes pixels normalised coordinates.
TEST(PerspectiveTest, DistortionFormulaAndItsIterativeInverse) {
  // Each case names the distortion type, its coefficients, the reference radius r0 used only by
  // Brown, and a point in normalised coordinates.
  struct Case {
    const char* name;
    DistortionType type;
    double k1, k2, p1, p2, r0;
    double x, y;
  };
  // The "default" case with zero tangential terms must behave like the radial one, while "brown"
  // adds a nonzero r0.
  const Case cases[] = {
      {"radial", DISTYPE_RADIAL, -0.2, 0.05, 0, 0, 0, 0.3, 0.2},
      {"default", DISTYPE_DEF, -0.2, 0.05, 0, 0, 0, 0.3, 0.2},
      {"tangential", DISTYPE_DEF, -0.2, 0.05, 0.001, -0.002, 0, 0.3, 0.2},
      {"brown", DISTYPE_BROWN, 0.1, -0.02, 0.001, 0.0005, 0.4, -0.25, 0.35},
  };
  for (const Case& c : cases) {
    ProjectionParametersPerspective cam;
    if (c.type == DISTYPE_RADIAL)
      cam.SetDistortionRadial(c.k1, c.k2);
    else if (c.type == DISTYPE_DEF)
      cam.SetDistortionDefault(c.k1, c.k2, c.p1, c.p2);
    else
      cam.SetDistortionBrown(c.k1, c.k2, c.p1, c.p2, c.r0);
    EXPECT_EQ(cam.GetDistortionType(), c.type);

    // Reference formula: for the radial case r2 = 0.09 + 0.04 = 0.13 and g = 1 - 0.026 + 0.000845
    // = 0.974845, so xd = 0.2924535 and yd = 0.194969.
    const double r2 = c.x * c.x + c.y * c.y, r02 = c.r0 * c.r0;
    double g = 1 + c.k1 * r2 + c.k2 * r2 * r2;
    // Brown subtracts the radial factor at r0, so that points at distance r0 keep their place.
    if (c.type == DISTYPE_BROWN) g -= c.k1 * r02 + c.k2 * r02 * r02;
    // Tangential terms: p1 adds 2 p1 x y to x and p1 (r2 + 2 y²) to y, and p2 does the same with x
    // and y swapped.
    const double xd = g * c.x + 2 * c.p1 * c.x * c.y + c.p2 * (r2 + 2 * c.x * c.x);
    const double yd = g * c.y + 2 * c.p2 * c.x * c.y + c.p1 * (r2 + 2 * c.y * c.y);

    HomgPoint2D p(c.x, c.y, 1.0);
    cam.Distort(p);
    EXPECT_NEAR(p[0], xd, 1e-15) << c.name;
    EXPECT_NEAR(p[1], yd, 1e-15) << c.name;
    // Undistort inverts by iteration, so only 1e-10 is required here, not the 1e-15 of the closed
    // formula.
    cam.Undistort(p);
    EXPECT_NEAR(p[0], c.x, 1e-10) << c.name;
    EXPECT_NEAR(p[1], c.y, 1e-10) << c.name;

    // Projection applies the same distortion.
    const HomgPoint2D q = cam.ProjectLocal(Vector3(2 * c.x, 2 * c.y, 2), false);
    EXPECT_NEAR(q[0], xd, 1e-15) << c.name;
    // Passing true gives the ideal projection without distortion.
    const HomgPoint2D ideal = cam.ProjectLocal(Vector3(2 * c.x, 2 * c.y, 2), true);
    EXPECT_NEAR(ideal[0], c.x, 1e-15) << c.name;
  }
}

TEST(PerspectiveTest, BrownModelDoesNotShiftPointsAtTheReferenceRadius) {
  ProjectionParametersPerspective cam;
  cam.SetDistortionBrown(-0.3, 0.1, 0, 0, 0.5);
  // Here r² = 0.09 + 0.16 = 0.25 = r0², so the Brown factor is exactly 1.
  HomgPoint2D p(0.3, 0.4, 1.0);
  cam.Distort(p);
  EXPECT_NEAR(p[0], 0.3, 1e-16);
  EXPECT_NEAR(p[1], 0.4, 1e-16);
  // At r² = 0.01 the factor is 1 - 0.003 + 0.00001 + 0.075 - 0.00625 = 1.06576, above 1.
  HomgPoint2D inner(0.1, 0.0, 1.0);
  cam.Distort(inner);
  EXPECT_GT(inner[0], 0.1);  // barrel distortion pushes points inside r0 outwards
}

// Each setter keeps the other values: r0 survives radial and default settings.
TEST(PerspectiveTest, DistortionSettersAndBrownWarning) {
  ProjectionParametersPerspective cam;
  cam.SetDistortionBrown(1, 2, 3, 4, 5);
  // The radial setter sets the tangential terms to zero and changes the type, but keeps r0 = 5
  // from before.
  cam.SetDistortionRadial(0.1, 0.2);
  double k1, k2, p1, p2, r0;
  testing::internal::CaptureStdout();
  // When the type is not Brown, the Brown getter prints a warning and still returns the stored
  // values.
  cam.GetDistortionBrown(k1, k2, p1, p2, r0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("\t  Distortion type is not DISTTYPE_BROWN. the parameters might not be  "
                        "valid.\n"));
  EXPECT_EQ(k1, 0.1);
  EXPECT_EQ(k2, 0.2);
  EXPECT_EQ(p1, 0.0);
  EXPECT_EQ(p2, 0.0);
  EXPECT_EQ(r0, 5.0);
  // Once the type is Brown again, the same getter prints nothing.
  cam.SetDistortionBrown(1, 2, 3, 4, 5);
  testing::internal::CaptureStdout();
  cam.GetDistortionBrown(k1, k2, p1, p2, r0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Unprojecting every pixel and projecting it again returns it, to the edges of strong lenses
// where the inverse has to go far from the distorted point.
TEST(PerspectiveTest, UndistortionReturnsEveryPixelOfStrongLenses) {
  // Four strong lenses are tried; the Brown case has a reference radius of half the normalised
  // range.
  struct Case {
    const char* name;
    DistortionType type;
    double k1, k2, p1, p2, r0;
  };
  const Case cases[] = {
      {"barrel", DISTYPE_RADIAL, -0.25, 0.08, 0, 0, 0},
      {"pincushion", DISTYPE_RADIAL, 0.3, 0.1, 0, 0, 0},
      {"tangential", DISTYPE_DEF, -0.2, 0.05, 0.01, -0.008, 0},
      {"brown", DISTYPE_BROWN, -0.3, 0.1, 0.002, 0.001, 0.5},
  };
  for (const Case& c : cases) {
    ProjectionParametersPerspective cam = MakeCamera();
    if (c.type == DISTYPE_BROWN)
      cam.SetDistortionBrown(c.k1, c.k2, c.p1, c.p2, c.r0);
    else
      cam.SetDistortionDefault(c.k1, c.k2, c.p1, c.p2);
    double worst = 0.0;
    // A 16-pixel grid that includes the last row and column, 480 and 640, just past the pixel
    // centres.
    for (double y = 0; y <= 480; y += 16)
      for (double x = 0; x <= 640; x += 16) {
        const HomgPoint2D back =
            cam.ProjectLocal(cam.UnProjectLocal(HomgPoint2D(x, y, 1.0), false), false);
        // The projected point is divided by w before its distance to the start pixel is measured.
        worst = std::max(worst, std::hypot(back[0] / back[2] - x, back[1] / back[2] - y));
      }
    // The test requires the worst round trip over the grid to stay under 1e-9 pixels.
    EXPECT_LT(worst, 1e-9) << c.name;
  }
}

// Undistortion that runs away yields the image point (0, 0, 0) and a zero ray.
TEST(PerspectiveTest, DivergingUndistortionGivesZeroPoint) {
  ProjectionParametersPerspective cam = MakeCamera();
  // Coefficients of 50 make the distortion so strong that inverting it at the far corner cannot
  // converge.
  cam.SetDistortionRadial(50.0, 50.0);
  HomgPoint2D p(639, 479, 1);
  cam.Undistort(p);
  EXPECT_EQ(p[0], 0.0);
  EXPECT_EQ(p[1], 0.0);
  EXPECT_EQ(p[2], 0.0);
  // The failed inversion shows up as a zero-length ray, not as a wrong direction.
  const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(639, 479, 1), false);
  EXPECT_EQ(ray.NormL2(), 0.0);
  double step = 0;
  // The sampling step reports -1 when a pixel cannot be unprojected, and step stays 0.
  EXPECT_EQ(cam.GetMinimalAngularSamplingStep(step), -1);
  EXPECT_EQ(step, 0.0);
}

TEST(PerspectiveTest, ProjectLocalFailures) {
  ProjectionParametersPerspective cam = MakeCamera();
  cam.SetDistortionRadial(0.1, 0.0);
  HomgPoint2D p(9, 9, 9);
  // With distortion, a depth of 1e-7 gives -1 and zeroes the output.
  EXPECT_EQ(cam.ProjectLocal(Vector3(0, 0, 1e-7), p, false), -1);
  EXPECT_EQ(p[0], 0.0);
  p = HomgPoint2D(9, 9, 9);
  // A depth of exactly 0 gives -2 and leaves the output untouched, as the 9.0 shows.
  EXPECT_EQ(cam.ProjectLocal(Vector3(1, 0, 0), p, false), -2);
  EXPECT_EQ(p[0], 9.0);  // not written
  // Without distortion the int form does not divide: w is z.
  EXPECT_EQ(cam.ProjectLocal(Vector3(1, 0, 0), p, true), 0);
  // K * (1, 0, 0) = (500, 0, 0): the ideal int form returns the homogeneous point unchanged, with
  // w = 0.
  EXPECT_DOUBLE_EQ(p[0], 500.0);
  EXPECT_EQ(p[2], 0.0);
  EXPECT_EQ(cam.ProjectLocal(Vector3(0.5, 0.5, 2), p, true), 0);
  // For (0.5, 0.5, 2), w is the depth 2, not 1.
  EXPECT_DOUBLE_EQ(p[2], 2.0);
  // The point form refuses points not in front of the camera.
  const HomgPoint2D q = cam.ProjectLocal(Vector3(0, 0, 0.1), false);
  EXPECT_EQ(q[0], 0.0);
  EXPECT_EQ(q[2], 0.0);
}

TEST(PerspectiveTest, VisibilityLimitsAtThePixelBorder) {
  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(100);
  cam.SetPrincipalPoint(320, 240);
  // Builds the local ray at depth 1 that the camera below (f = 100, principal point (320, 240))
  // maps onto pixel (u, v).
  const auto Local = [](double u, double v) {
    return Vector3((u - 320) / 100, (v - 240) / 100, 1.0);
  };
  struct Case {
    double u, v;
    bool inside;
  };
  // Pixel centres are integers, so the image spans from -0.5 to width - 0.5 and from -0.5 to
  // height - 0.5; 0.01 beyond either edge is outside.
  const Case cases[] = {{-0.5, 10, true},    {-0.51, 10, false}, {639.5, 10, true},
                        {639.51, 10, false}, {10, -0.5, true},   {10, 479.5, true},
                        {10, 479.51, false}, {320, 240, true}};
  for (const Case& c : cases) {
    HomgPoint2D p;
    EXPECT_EQ(cam.DoesPointProjectIntoImageLocal(Local(c.u, c.v), p, false), c.inside)
        << c.u << ", " << c.v;
    // The projected pixel is written even when the point falls outside the image.
    EXPECT_NEAR(p[0], c.u, 1e-9);
  }
  // 85 degrees off the axis: refused before projection even for a huge image.
  cam.SetImageSize(100000, 100000);
  cam.SetPrincipalPoint(50000, 50000);
  const double a = 85.0 * M_PI / 180.0;
  HomgPoint2D p(7, 7, 7);
  EXPECT_FALSE(cam.DoesPointProjectIntoImageLocal(Vector3(std::sin(a), 0, std::cos(a)), p, false));
  // The rejected ray leaves the output untouched, so the limit is checked before projecting.
  EXPECT_EQ(p[0], 7.0);
  const double b = 80.0 * M_PI / 180.0;
  // 80 degrees passes, so the limit lies between 80 and 85 degrees.
  EXPECT_TRUE(cam.DoesPointProjectIntoImageLocal(Vector3(std::sin(b), 0, std::cos(b)), p, false));
}

TEST(PerspectiveTest, WorldProjectionAndDepthUnprojection) {
  ProjectionParametersPerspective cam = MakeCamera();
  cam.SetDistortionDefault(-0.1, 0.01, 0.001, 0.002);
  const HomgPoint2D pixel(100.5, 300.25, 1.0);
  // UnProjectToPoint puts the world point at the given depth along the optical axis, not at that
  // distance along the ray.
  const HomgPoint3D X = cam.UnProjectToPoint(pixel, 7.5, false);
  // The depth is measured along the optical axis.
  const Vector3 local = cam.GetPose().GlobalToLocal(X).GetEuclidean();
  EXPECT_NEAR(local[2], 7.5, 1e-12);
  const HomgPoint2D back = cam.Project(X, false);
  // The tolerance of 1e-4 allows for undistortion being inverted by iteration before the point is
  // projected again.
  EXPECT_NEAR(back[0], pixel[0], 1e-4);
  EXPECT_NEAR(back[1], pixel[1], 1e-4);
  HomgPoint2D seen;
  EXPECT_TRUE(cam.DoesPointProjectIntoImage(X, seen, false));
  EXPECT_NEAR(seen[0], pixel[0], 1e-4);
  // A ray parallel to the image plane has no point at a depth.
  const HomgPoint3D none = cam.UnProjectToPoint(HomgPoint2D(1, 0, 0), 5, true);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(none[i], 0.0);
}

TEST(PerspectiveTest, RayCovariance) {
  ProjectionParametersPerspective cam = MakeCamera();
  // A pixel covariance of 4 in x, 1 in y and 0.5 between them, with zero variance in the
  // homogeneous coordinate.
  Matrix3x3<double> cov(MatrixZero);
  cov[0][0] = 4;
  cov[1][1] = 1;
  cov[0][1] = cov[1][0] = 0.5;
  const HomgPoint2D p(400, 100, 1);
  // Linear: K⁻¹ Σ K⁻ᵀ.
  const KMatrix Ki = cam.GetKinv();
  const Matrix3x3<double> linear = cam.UnProjectCovLocal(p, cov, true, false);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double e = 0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) e += Ki[i][k] * cov[k][l] * Ki[j][l];
      EXPECT_NEAR(linear[i][j], e, 1e-20);
    }
  // Without distortion the unscented path maps onto the plane z = 1 linearly too.
  const Matrix3x3<double> unscented = cam.UnProjectCovLocal(p, cov, false, false);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(unscented[i][j], linear[i][j], 1e-15);
}

TEST(PerspectiveTest, RescaleScalesFocalLengthAndSkew) {
  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(800);
  cam.SetSkew(1);
  cam.SetPrincipalPoint(320, 240);
  ProjectionParametersPerspective half(cam);
  // Rescaling 640 x 480 to 320 x 240 halves focal length, skew and principal point: 800 becomes
  // 400, 1 becomes 0.5 and 320 becomes 160.
  half.Rescale(320u, 240u);
  EXPECT_DOUBLE_EQ(half.GetFocalLength(), 400);
  EXPECT_DOUBLE_EQ(half.GetSkew(), 0.5);
  EXPECT_DOUBLE_EQ(half.GetK()[1][1], 400);
  EXPECT_DOUBLE_EQ(half.GetK()[0][2], 160);
  EXPECT_EQ(half.GetImageWidth(), 320u);

  ProjectionParametersPerspective ratio(cam);
  // The double form with 2.0 divides by two as well: f becomes 400, skew 0.5, and the principal y
  // 240 becomes 120.
  ratio.Rescale(2.0, 0.0);
  EXPECT_DOUBLE_EQ(ratio.GetFocalLength(), 400);
  EXPECT_DOUBLE_EQ(ratio.GetK()[0][1], 0.5);
  EXPECT_DOUBLE_EQ(ratio.GetK()[1][2], 120);
}

TEST(PerspectiveTest, ProjectionMatrixRoundTrip) {
  ProjectionParametersPerspective cam = MakeCamera();
  const PMatrix P = cam.GetP();
  ProjectionParametersPerspective other;
  // SetP splits P back into K, rotation and centre, so the recovered camera projects X to the same
  // pixel within 1e-9.
  other.SetP(P);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(other.GetK()[i][j], cam.GetK()[i][j], 1e-9);
  ExpectNear(other.GetC(), Vector3(1, 2, 3), 1e-12);
  const HomgPoint3D X(0.5, -1, 9, 1);
  const HomgPoint2D a = cam.Project(X, true), b = other.Project(X, true);
  EXPECT_NEAR(a[0], b[0], 1e-9);
  EXPECT_NEAR(a[1], b[1], 1e-9);
}

TEST(PerspectiveTest, IntrinsicsDifferOnlyInTheComparedValues) {
  const ProjectionParametersPerspective base = MakeCamera();
  struct Case {
    const char* name;
    void (*change)(ProjectionParametersPerspective&);
    bool differs;
  };
  // The cases show that DoIntrinsicsDiffer compares focal length, k1, p2, aspect ratio, image size
  // and principal point, but not the distortion type, r0 or skew.
  const Case cases[] = {
      {"nothing", [](ProjectionParametersPerspective&) {}, false},
      {"focal length", [](ProjectionParametersPerspective& c) { c.SetFocalLength(501); }, true},
      {"k1", [](ProjectionParametersPerspective& c) { c.SetDistortionDefault(0.1, 0, 0, 0); },
       true},
      {"p2", [](ProjectionParametersPerspective& c) { c.SetDistortionDefault(0, 0, 0, 1e-9); },
       true},
      {"type", [](ProjectionParametersPerspective& c) { c.SetDistortionRadial(0, 0); }, false},
      {"r0", [](ProjectionParametersPerspective& c) { c.SetDistortionBrown(0, 0, 0, 0, 1); },
       false},
      {"skew", [](ProjectionParametersPerspective& c) { c.SetSkew(3); }, false},
      {"aspect", [](ProjectionParametersPerspective& c) { c.SetAspectRatio(1.2); }, true},
      {"size", [](ProjectionParametersPerspective& c) { c.SetImageSize(640, 481); }, true},
      {"principal point",
       [](ProjectionParametersPerspective& c) { c.SetPrincipalPoint(320, 240.5); }, true},
      {"NaN principal point",
       [](ProjectionParametersPerspective& c) { c.SetPrincipalPoint(NAN, 240); }, true},
  };
  for (const Case& c : cases) {
    ProjectionParametersPerspective changed(base);
    c.change(changed);
    EXPECT_EQ(changed.DoIntrinsicsDiffer(&base), c.differs) << c.name;
  }
  testsupport::PinholeStub other;
  // Copying only the base part into another projection model still leaves the two cameras
  // differing.
  other.ProjectionParametersBase::operator=(base);
  EXPECT_TRUE(base.DoIntrinsicsDiffer(&other));
}

TEST(PerspectiveTest, ViewDifference) {
  const ProjectionParametersPerspective cam = MakeCamera();
  EXPECT_NEAR(cam.ViewDifference(&cam), 0.0, 1e-12);
  ProjectionParametersPerspective moved(cam);
  moved.SetC(Vector3(1, 2, 5));
  // Moving the centre from z = 3 to z = 5 gives a view difference equal to the distance, 2.
  EXPECT_NEAR(cam.ViewDifference(&moved), 2.0, 1e-12);
  // Turning by 90 degrees about the viewing direction keeps it; turning away does not.
  ProjectionParametersPerspective turned(cam);
  RMatrix R;
  R.SetFromEulerAnglesXYZ(0, M_PI / 2, 0);
  turned.SetR(R);
  // gamma = atan(((640 + 480) / 4) / ((500 + 550) / 2)) = atan(280 / 525), an angle from the mean
  // half image size and mean focal length.
  const double gamma = std::atan((640 + 480) * 0.25 / ((500 + 550) * 0.5));
  const RMatrix R0 = cam.GetR();
  // The absolute cosine between the third columns of the two rotations, which the formula treats
  // as the viewing directions.
  const double cosine = std::fabs(R0[0][2] * R[0][2] + R0[1][2] * R[1][2] + R0[2][2] * R[2][2]);
  EXPECT_NEAR(cam.ViewDifference(&turned), (1 - cosine) / (1 - std::cos(gamma)), 1e-12);

  testsupport::PinholeStub other;
  testing::internal::CaptureStdout();
  // A different projection model yields the largest double and prints a message, not a comparable
  // value.
  EXPECT_EQ(cam.ViewDifference(&other), 1.7976931348623157e308);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("TARV::ProjectionParametersPerspective::ViewDifference\n  View difference "
                        "for different projection models requested !\n"));
}

TEST(PerspectiveTest, AngularSamplingStepIsTheSmallestAtTheCorners) {
  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(500);
  // With the principal point near one corner, the opposite corner is the pixel farthest from the
  // axis.
  cam.SetPrincipalPoint(100, 100);  // corner (639, 479) lies farthest from the axis
  double step = 0;
  ASSERT_EQ(cam.GetMinimalAngularSamplingStep(step), 0);
  const Vector3 r = cam.UnProjectLocal(HomgPoint2D(639, 479, 1), true);
  const Vector3 rx = cam.UnProjectLocal(HomgPoint2D(638, 479, 1), true);
  const Vector3 ry = cam.UnProjectLocal(HomgPoint2D(639, 478, 1), true);
  // The step must equal the smaller of the angles from the corner ray to its left and upper
  // neighbours.
  EXPECT_NEAR(step, std::min(std::acos(r.ScalarProduct(rx)), std::acos(r.ScalarProduct(ry))), 1e-9);
  // Far from the axis a pixel spans less angle than the roughly 1/f radians it spans at the
  // centre.
  EXPECT_LT(step, 1.0 / 500);
}

TEST(PerspectiveTest, UndistortedImageKHoldsTheWholeView) {
  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(500);
  cam.SetPrincipalPoint(320, 240);
  cam.SetDistortionRadial(-0.3, 0.05);
  // The undistorted image size is kept separately from the 640 x 480 size of the distorted image.
  cam.SetUndistortedImageSize(800, 600);
  unsigned int w = 0, h = 0;
  cam.GetUndistortedImageSize(w, h);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);
  const KMatrix Ku = cam.GetUndistortedImageK();
  // Every border pixel of the distorted image lands inside [0, 800] x [0, 600], and the extreme
  // ones on that frame.
  double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
  // Only the top and bottom rows are walked, because their extremes set both the x range and the y
  // range.
  for (unsigned int i = 0; i < 640; ++i)
    for (double y : {0.0, 479.0}) {
      const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(i, y, 1), false);
      // The ray is brought to depth 1 and mapped by the undistorted K into its pixel frame.
      const Vector3 u = Ku * Vector3(ray[0] / ray[2], ray[1] / ray[2], 1);
      xmin = std::min(xmin, u[0]);
      xmax = std::max(xmax, u[0]);
      ymin = std::min(ymin, u[1]);
      ymax = std::max(ymax, u[1]);
    }
  EXPECT_NEAR(xmin, 0, 1e-6);
  EXPECT_NEAR(xmax, 800, 1e-6);
  EXPECT_NEAR(ymin, 0, 1e-6);
  EXPECT_NEAR(ymax, 600, 1e-6);
}

TEST(PerspectiveTest, CopiesAndClones) {
  ProjectionParametersPerspective cam = MakeCamera();
  cam.SetDistortionBrown(0.1, 0.2, 0.3, 0.4, 0.5);
  cam.SetUndistortedImageSize(100, 200);
  cam.SetIdentifier("left");
  // Clone returns an owned copy through the base type; it must be the perspective type and carry
  // every value.
  std::unique_ptr<ProjectionParametersBase> clone(cam.Clone());
  auto* copy = dynamic_cast<ProjectionParametersPerspective*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->DoIntrinsicsDiffer(&cam));
  EXPECT_FALSE(copy->DoExtrinsicsDiffer(&cam));
  EXPECT_EQ(copy->GetIdentifier(), "left");
  double k1, k2, p1, p2, r0;
  copy->GetDistortion(k1, k2, p1, p2, r0);
  EXPECT_EQ(r0, 0.5);
  unsigned int w, h;
  copy->GetUndistortedImageSize(w, h);
  EXPECT_EQ(h, 200u);

  // Assignment through the base copies only the base part.
  ProjectionParametersPerspective plain;
  ProjectionParametersBase& asBase = plain;
  // Assigning through a base reference takes the identifier but leaves focal length 1 and the
  // default distortion type.
  asBase = static_cast<const ProjectionParametersBase&>(cam);
  EXPECT_EQ(plain.GetIdentifier(), "left");
  EXPECT_EQ(plain.GetFocalLength(), 1.0);
  EXPECT_EQ(plain.GetDistortionType(), DISTYPE_DEF);
}

class PerspectiveXMLTest : public testing::Test {
 protected:
  // Writes the element behind an XML header into cam.xml and returns the read status of XMLRead.
  int Read(const std::string& element, ProjectionParametersPerspective& cam) {
    const std::string file = dir_.file("cam.xml");
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n" << element << "\n";
    return cam.XMLRead(file);
  }
  // Builds a camera element with the given attributes and an empty base element, followed by the
  // children.
  static std::string Element(const std::string& attributes, const std::string& children) {
    return "<ProjectionParametersPerspective Version=\"0.1\" " + attributes +
           "><ProjectionParametersBase Version=\"0.2\"/>" + children +
           "</ProjectionParametersPerspective>";
  }
  // Temporary directory that holds the files written by the tests.
  testsupport::TempDir dir_;
};

TEST_F(PerspectiveXMLTest, WritesTheElementsAndReadsThemBack) {
  ProjectionParametersPerspective cam = MakeCamera();
  cam.SetDistortionBrown(-0.25, 0.125, 0.001, -0.002, 0.375);
  cam.SetIdentifier("cam 0");
  std::string xml;
  cam.XMLWriteToString(xml);
  // Focal length and skew are written as attributes; the other values are child elements of the
  // base element.
  EXPECT_THAT(xml, HasSubstr("<ProjectionParametersPerspective Version=\"0.1\" "
                             "Focallength=\"500\" Skew=\"0.5\">"));
  EXPECT_THAT(xml, HasSubstr("<ProjectionParametersBase Version=\"0.2\">"));
  EXPECT_THAT(xml, HasSubstr("<Identifier val=\"cam 0\"/>"));
  EXPECT_THAT(xml, HasSubstr("<ImageSize width=\"640\" height=\"480\"/>"));
  EXPECT_THAT(xml, HasSubstr("<PrincipalPoint x=\"320\" y=\"240\"/>"));
  EXPECT_THAT(xml, HasSubstr("<AspectRatio val=\"1.1\"/>"));
  EXPECT_THAT(xml, HasSubstr("<Center x=\"1\" y=\"2\" z=\"3\"/>"));
  // The distortion element carries all four coefficients, the type name and r0.
  EXPECT_THAT(xml, HasSubstr("<Distortion k1=\"-0.25\" k2=\"0.125\" p1=\"0.001\" p2=\"-0.002\" "
                             "Type=\"DISTYPE_BROWN\" r0=\"0.375\"/>"));

  const std::string file = dir_.file("written.xml");
  ASSERT_EQ(cam.XMLWrite(file), 0);
  ProjectionParametersPerspective back;
  ASSERT_EQ(back.XMLRead(file), 0);
  EXPECT_FALSE(back.DoIntrinsicsDiffer(&cam));
  EXPECT_EQ(back.GetDistortionType(), DISTYPE_BROWN);
  EXPECT_EQ(back.GetIdentifier(), "cam 0");
  EXPECT_DOUBLE_EQ(back.GetK()[0][1], 0.5);
  EXPECT_DOUBLE_EQ(back.GetK()[1][1], 550);
  // A tolerance of 0 shows that the centre is written and read without rounding.
  ExpectNear(back.GetC(), Vector3(1, 2, 3), 0.0);
  const HomgPoint3D X(0.5, -1, 9, 1);
  const HomgPoint2D a = cam.Project(X), b = back.Project(X);
  EXPECT_NEAR(a[0], b[0], 1e-8);
  EXPECT_NEAR(a[1], b[1], 1e-8);
}

TEST_F(PerspectiveXMLTest, DistortionTypeAndDefaultsWhenReading) {
  struct Case {
    const char* name;
    std::string element;
    DistortionType type;
    double r0, f, skew, k1;
  };
  // Each read starts from a Brown camera with r0 = 0.5, f = 700, skew = 3.
  const Case cases[] = {
      {"no type", Element("Focallength=\"600\"", "<Distortion k1=\"0.1\"/>"), DISTYPE_DEF, 0.5, 600,
       3, 0.1},
      {"unknown type", Element("Focallength=\"600\"", "<Distortion Type=\"FISHEYE\" r0=\"9\"/>"),
       DISTYPE_BROWN, 0.5, 600, 3, 0},
      {"radial", Element("Skew=\"1\"", "<Distortion Type=\"DISTYPE_RADIAL\" r0=\"9\"/>"),
       DISTYPE_RADIAL, 0.5, 0, 1, 0},
      {"brown", Element("", "<Distortion Type=\"DISTYPE_BROWN\" r0=\"0.25\"/>"), DISTYPE_BROWN,
       0.25, 0, 3, 0},
      {"no distortion", Element("Focallength=\"600\"", ""), DISTYPE_BROWN, 0.5, 600, 3, -0.1},
  };
  for (const Case& c : cases) {
    ProjectionParametersPerspective cam;
    cam.SetFocalLength(700);
    cam.SetSkew(3);
    // Starting values that the read must either replace or keep, so each case can tell which it
    // did.
    cam.SetDistortionBrown(-0.1, 0, 0, 0, 0.5);
    ASSERT_EQ(Read(c.element, cam), 0) << c.name;
    double k1, k2, p1, p2, r0;
    cam.GetDistortion(k1, k2, p1, p2, r0);
    EXPECT_EQ(cam.GetDistortionType(), c.type) << c.name;
    EXPECT_EQ(r0, c.r0) << c.name;
    EXPECT_EQ(k1, c.k1) << c.name;
    EXPECT_EQ(cam.GetFocalLength(), c.f) << c.name;
    EXPECT_EQ(cam.GetSkew(), c.skew) << c.name;
    // The first entry of K must match the focal length read, so K is rebuilt after reading.
    EXPECT_EQ(cam.GetK()[0][0], c.f) << c.name;  // K rebuilt
  }
}

TEST_F(PerspectiveXMLTest, MissingBaseElementFails) {
  ProjectionParametersPerspective cam;
  testing::internal::CaptureStdout();
  // A camera element with no base element fails with -1 and prints which tag is missing.
  EXPECT_EQ(Read("<ProjectionParametersPerspective Version=\"0.1\" Focallength=\"5\"/>", cam), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("TARV::ProjectionParametersPerspective::XMLIn\n  Error in xml, no "
                        "tagProjectionParametersBase\n"));
  // A failing base element fails the camera.
  testing::internal::CaptureStdout();
  // The base element is present but holds a rotation of only three values, so its own read fails
  // and the camera returns -1.
  EXPECT_EQ(Read("<ProjectionParametersPerspective Version=\"0.1\"><ProjectionParametersBase>"
                 "<Rotation>0 0 0</Rotation></ProjectionParametersBase>"
                 "</ProjectionParametersPerspective>",
                 cam),
            -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("rotation matrix incomplete."));
}

}  // namespace
}  // namespace TARV
