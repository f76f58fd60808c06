/*
 * Tests the shared behaviour of the camera base class through two cameras: a perspective camera
 * built by MakeCamera and a PinholeStub. The tests cover the pose accessors and their warnings,
 * pose setters and covariance, the comparison of extrinsics, the border walk, rescaling, the
 * default error reports, projection through the pose, unprojection and its Jacobian and
 * covariance, the spherical viewing range and the XML element. Warnings are checked by capturing
 * stdout and matching or counting the exact message text, so any change to that text must be
 * mirrored here.
 */
#include "Geometry/ProjectionParametersBase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/CameraTestStub.h"
#include "Geometry/ProjectionParametersPerspective.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;
using testsupport::PinholeStub;

// Both strings include the leading colon, newline and indent, so Count finds each printed warning
// exactly once and the two messages are never mistaken for each other.
const char kNotValid[] = ":\n\t  Projection is not valid\n";
const char kInvalid[] = ":\n\t  Projection is invalid!\n";

// 640 x 480, f = 500, aspect 1.1, principal point at the image centre, rotated and moved.
ProjectionParametersPerspective MakeCamera() {
  ProjectionParametersPerspective cam;
  // SetR and SetC mark both parts of the pose valid, so the accessors called on this camera in
  // later tests print no warnings.
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(500);
  cam.SetAspectRatio(1.1);
  cam.SetPrincipalPoint(320, 240);
  RMatrix R;
  R.SetFromEulerAnglesXYZ(0.4, 0.3, -0.2);
  cam.SetR(R);
  cam.SetC(Vector3(-1, 2, 0.5));
  return cam;
}

// Counts occurrences of part by restarting the search one character after each hit; the tests use
// it to check that a warning was printed exactly once.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A fresh stub warns on GetC and returns a zero centre. After SetC alone, GetQ still warns because
// the rotation stays invalid. After ValidatePose, none of the seven accessors prints anything.
TEST(CameraBaseTest, PoseAccessorsWarnUntilThePoseIsValid) {
  PinholeStub cam;
  testing::internal::CaptureStdout();
  const Vector3 c = cam.GetC();
  EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), kNotValid), 1);
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[2], 0.0);

  cam.SetC(Vector3(1, 2, 3));
  testing::internal::CaptureStdout();
  cam.GetQ();
  EXPECT_EQ(Count(testing::internal::GetCapturedStdout(), kNotValid), 1);

  cam.ValidatePose();
  testing::internal::CaptureStdout();
  cam.GetC();
  cam.GetQ();
  cam.GetCQ();
  cam.GetR();
  cam.GetPose();
  cam.GetGlobalToLocalMatrix();
  cam.GetPoseParametrization();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// With no pose at all, GetR returns the identity and prints both messages, kInvalid first.
TEST(CameraBaseTest, RotationAccessorWarnsTwiceWithoutAnyPose) {
  PinholeStub cam;
  testing::internal::CaptureStdout();
  const RMatrix R = cam.GetR();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(out.find(kInvalid), std::string::npos);
  ASSERT_NE(out.find(kNotValid), std::string::npos);
  EXPECT_LT(out.find(kInvalid), out.find(kNotValid));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(R[i][j], i == j ? 1.0 : 0.0);

  // A valid rotation with an invalid centre still warns from the quaternion.
  cam.SetR(R);
  // After SetR the rotation is valid, so kInvalid disappears, but the centre is still invalid and
  // one kNotValid remains.
  testing::internal::CaptureStdout();
  cam.GetR();
  const std::string second = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(second, kInvalid), 0);
  EXPECT_EQ(Count(second, kNotValid), 1);
}

TEST(CameraBaseTest, PoseSettersAndCovariance) {
  PinholeStub cam;
  Quaternion q;
  q.SetFromAxisAngle(0, 1, 0, 0.5);
  cam.SetQC(q, Vector3(4, 5, 6));
  // The layout is the centre first, then the quaternion components in index order: seven values.
  const Vector<double> cq = cam.GetCQ();
  ASSERT_EQ(cq.size(), 7);
  const double expected[7] = {4, 5, 6, q[0], q[1], q[2], q[3]};
  for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(cq[i], expected[i]);

  Matrix<double> cov(7, 7, MatrixIdentity);
  EXPECT_EQ(cam.SetCov(cov), 0);
  EXPECT_EQ(cam.GetCov()[6][6], 1.0);
  EXPECT_EQ(cam.GetPoseParametrization().GetCovariance()[3][3], 1.0);
  testing::internal::CaptureStdout();
  // Only a 7x7 covariance is accepted; a 6x6 one returns −1 and prints the reason.
  EXPECT_EQ(cam.SetCov(Matrix<double>(6, 6, MatrixIdentity)), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Pose Covariance has to be 7x7"));

  // Setting a pose validates both parts.
  PinholeStub other;
  Pose pose;
  pose.SetQC(q, Vector3(1, 1, 1));
  // Unlike SetC or SetR alone, SetPose sets both validity flags at once.
  other.SetPose(pose);
  EXPECT_TRUE(other.IsRotationValid());
  EXPECT_TRUE(other.IsCenterValid());
}

// Each case copies cam, applies its change and compares the copy with the original. A centre shift
// of 1e-12 and a rotation change of 1e-9 rad both count as differences, and a changed focal length
// does not, because it is intrinsic.
TEST(CameraBaseTest, ExtrinsicsDiffer) {
  const ProjectionParametersPerspective cam = MakeCamera();
  struct Case {
    const char* name;
    void (*change)(ProjectionParametersPerspective&);
    bool differs;
  };
  const Case cases[] = {
      {"same", [](ProjectionParametersPerspective&) {}, false},
      {"centre", [](ProjectionParametersPerspective& c) { c.SetC(Vector3(-1, 2, 0.5 + 1e-12)); },
       true},
      {"rotation",
       [](ProjectionParametersPerspective& c) {
         RMatrix R;
         R.SetFromEulerAnglesXYZ(0.4, 0.3, -0.2 + 1e-9);
         c.SetR(R);
       },
       true},
      {"intrinsics only", [](ProjectionParametersPerspective& c) { c.SetFocalLength(9); }, false},
  };
  for (const Case& c : cases) {
    ProjectionParametersPerspective changed(cam);
    c.change(changed);
    EXPECT_EQ(changed.DoExtrinsicsDiffer(&cam), c.differs) << c.name;
  }
  // Validity flags that differ.
  PinholeStub a, b;
  // a has neither part valid and b has only a valid centre, so the two differ by their flags
  // alone, even though both centres are zero.
  b.SetC(Vector3(0, 0, 0));
  EXPECT_TRUE(a.DoExtrinsicsDiffer(&b));
  EXPECT_FALSE(a.DoExtrinsicsDiffer(&a));
}

// Each case lists every border pixel in walk order, ending just before the walk would return to
// (0, 0). For 4 x 3 that gives 2·(4 + 3) − 4 = 10 pixels.
TEST(CameraBaseTest, BorderWalkVisitsEveryBorderPixelClockwise) {
  struct Case {
    unsigned int width, height;
    std::vector<std::pair<double, double>> visits;
  };
  const Case cases[] = {
      {3, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
      {2, 2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {4, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
      // Too small for a border walk: only the first pixel.
      {5, 1, {{0, 0}}},
      {1, 5, {{0, 0}}},
      {0, 0, {{0, 0}}},
  };
  for (const Case& c : cases) {
    PinholeStub cam;
    cam.SetImageSize(c.width, c.height);
    std::vector<std::pair<double, double>> visits;
    // Starting at (−1, −1) shows that GetFirstBorderPixel really writes both coordinates.
    double x = -1, y = -1;
    cam.GetFirstBorderPixel(x, y);
    do {
      visits.emplace_back(x, y);
    } while (cam.GetNextBorderPixel(x, y) && visits.size() < 100);
    EXPECT_EQ(visits, c.visits) << c.width << " x " << c.height;
  }
}

// Rescale(2.0, 0.5) maps the principal point to (p − 0.5) / 2, for example (320.5 − 0.5) / 2 =
// 160. Width 641 becomes 321, so an odd width rounds up.
TEST(CameraBaseTest, Rescale) {
  struct Case {
    unsigned int width;
    double px;
    unsigned int expectedWidth;
    double expectedPx;
  };
  const Case cases[] = {{640, 320.5, 320, 160}, {641, 320.5, 321, 160}};
  for (const Case& c : cases) {
    PinholeStub cam;
    cam.SetImageSize(c.width, 480);
    cam.SetPrincipalPoint(c.px, 240.5);
    cam.Rescale(2.0, 0.5);
    EXPECT_EQ(cam.GetImageWidth(), c.expectedWidth);
    EXPECT_EQ(cam.GetImageHeight(), 240u);
    EXPECT_DOUBLE_EQ(cam.GetPrincipalX(), c.expectedPx);
    EXPECT_DOUBLE_EQ(cam.GetPrincipalY(), 120);
  }
  PinholeStub cam;
  cam.SetImageSize(640, 480);
  cam.SetPrincipalPoint(320, 240);
  // Rescaling to a size scales the principal point by the same factors: 320 · 320/640 = 160 and
  // 240 · 120/480 = 60.
  cam.Rescale(320u, 120u);
  EXPECT_EQ(cam.GetImageWidth(), 320u);
  EXPECT_EQ(cam.GetImageHeight(), 120u);
  EXPECT_DOUBLE_EQ(cam.GetPrincipalX(), 160);
  EXPECT_DOUBLE_EQ(cam.GetPrincipalY(), 60);
}

// The base versions only print their message. The sampling step returns −1 and leaves step at 5.
// The two messages are matched exactly, including their different capitalisation of "to be".
TEST(CameraBaseTest, OperationsLeftToTheModelsReportAnError) {
  PinholeStub cam;
  HomgPoint2D p;
  double step = 5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(cam.GetMinimalAngularSamplingStep(step), -1);
  EXPECT_FALSE(cam.DoesPointProjectIntoImageLocal(Vector3(0, 0, 1), p, false));
  cam.ViewDifference(&cam);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("TARV::ProjectionParametersBase::GetMinimalAngularSamplingStep\n"
                             "  To be implemented in specialized child class!\n"));
  EXPECT_THAT(out, HasSubstr("TARV::ProjectionParametersBase::DoesPointProjectIntoImageLocal\n"
                             "  to be implemented in specialized child class!\n"));
  EXPECT_THAT(out, HasSubstr("TARV::ProjectionParametersBase::ViewDifference\n"
                             "  ViewDifference not implemented in derived class\n"));
  EXPECT_EQ(step, 5.0);
}

// Project must equal ProjectLocal of Rᵀ·(X − C) with distortion on. Unprojecting at the local
// distance then recovers the point, because the perspective ray is a unit ray.
TEST(CameraBaseTest, ProjectionThroughThePose) {
  ProjectionParametersPerspective cam = MakeCamera();
  cam.SetDistortionDefault(-0.2, 0.03, 0.001, -0.001);
  const HomgPoint3D X(2, -1, 9, 1);
  const RMatrix R = cam.GetR();
  const Vector3 d = Vector3(2, -1, 9) - cam.GetC();
  const Vector3 local = R.Transpose() * d;
  const HomgPoint2D expected = cam.ProjectLocal(local, false);
  const HomgPoint2D p = cam.Project(X);
  EXPECT_NEAR(p[0], expected[0], 1e-9);
  EXPECT_NEAR(p[1], expected[1], 1e-9);
  // The unprojected point at the local depth lies on the same ray.
  const Vector3 back = cam.UnProjectToPointLocal(p, local.NormL2(), false);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], local[i], 1e-4);
}

// The point at a depth is the model's own ray scaled by the depth (a distance along the unit ray
// of a perspective camera), with the distortion flag passed on to the model.
TEST(CameraBaseTest, UnProjectToPointLocalScalesTheModelsRay) {
  ProjectionParametersPerspective cam = MakeCamera();
  cam.SetDistortionDefault(-0.25, 0.04, 0.002, -0.001);
  const HomgPoint2D p(40.0, 415.0, 1.0);
  struct Case {
    double depth;
    bool ignoreDistortion;
  };
  // The cases include negative and zero depths and both settings of the distortion flag; each
  // point must be exactly depth times the model's ray.
  const Case cases[] = {{1.0, false}, {2.5, false}, {-3.0, false}, {0.0, false},
                        {1.0, true},  {2.5, true},  {-3.0, true}};
  for (const Case& c : cases) {
    const Vector3 ray = cam.UnProjectLocal(p, c.ignoreDistortion);
    const Vector3 X = cam.UnProjectToPointLocal(p, c.depth, c.ignoreDistortion);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(X[i], c.depth * ray[i]) << c.depth;
    // The norm equals |depth| only because UnProjectLocal of the perspective model returns a unit
    // ray.
    EXPECT_NEAR(X.NormL2(), std::fabs(c.depth), 1e-12);
  }
  // Near the corner the distortion moves the ray noticeably: the flag must reach the model.
  const Vector3 distorted = cam.UnProjectToPointLocal(p, 1.0, false);
  const Vector3 ideal = cam.UnProjectToPointLocal(p, 1.0, true);
  EXPECT_GT((distorted - ideal).NormL2(), 1e-3);
}

// With f = 400 / tan 0.5 ≈ 732.1, the rim of the 0.5 rad cone lies 400 pixels from the principal
// point. Mode 0 therefore gives an 800-pixel image with the same focal length and its principal
// point at the image centre, (400, 400).
TEST(CameraBaseTest, IdealK) {
  const double alpha = 0.5;
  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(400 / std::tan(alpha));  // the rim of the cone lies 400 pixels out
  cam.SetPrincipalPoint(320, 240);
  double size = 0, halfAngle = alpha;
  KMatrix K = cam.GetIdealK(size, 0, halfAngle);
  EXPECT_NEAR(size, 800, 1e-9);
  EXPECT_NEAR(K[0][0], 400 / std::tan(alpha), 1e-9);
  EXPECT_NEAR(K[1][1], 400 / std::tan(alpha), 1e-9);
  EXPECT_NEAR(K[0][2], 400, 1e-9);
  EXPECT_NEAR(K[1][2], 400, 1e-9);
  EXPECT_EQ(K[0][1], 0.0);
  EXPECT_EQ(K[2][2], 1.0);
  // A pinhole has the same resolution over the last degree as an ideal camera of that size.
  double size2 = 0;
  cam.GetIdealK(size2, 2, halfAngle);
  EXPECT_NEAR(size2, size, 1e-6);
  double size1 = 0;
  // For mode 1 the expected size uses δ = 1° = π/180, the last degree before the rim.
  cam.GetIdealK(size1, 1, halfAngle);
  const double f = cam.GetFocalLength(), delta = M_PI / 180;
  EXPECT_NEAR(
      size1,
      2 * std::tan(alpha) * f * (std::tan(alpha) - std::tan(alpha - delta)) / std::tan(delta),
      1e-6);
  // The short form always takes the cone of 1.4 rad.
  double ignored = 0.1, fixed = 1.4, sizeFixed = 0;
  // The short form ignores its halfAngle argument (it stays 0.1) and yields the same K as the long
  // form at 1.4 rad.
  const KMatrix shortK = cam.GetIdealK(0, ignored);
  const KMatrix longK = cam.GetIdealK(sizeFixed, 0, fixed);
  EXPECT_DOUBLE_EQ(shortK[0][0], longK[0][0]);
  EXPECT_DOUBLE_EQ(ignored, 0.1);
}

// With aspect 1.1 the vertical focal length is 500 · 1.1 = 550, so on the plane z = 1 the Jacobian
// is diag(1/500, 1/550) at any pixel.
TEST(CameraBaseTest, UnProjectionJacobian) {
  ProjectionParametersPerspective cam = MakeCamera();
  Matrix2x2<double> J;
  // On the plane z = 1 the Jacobian of a pinhole is K⁻¹'s upper block everywhere.
  for (const HomgPoint2D& p : {HomgPoint2D(320, 240, 1), HomgPoint2D(10, 400, 1)}) {
    ASSERT_EQ(cam.GetUnProjectionJacobian(p, J, true), 0);
    EXPECT_NEAR(J[0][0], 1.0 / 500, 1e-12);
    EXPECT_NEAR(J[1][1], 1.0 / 550, 1e-12);
    EXPECT_NEAR(J[0][1], 0.0, 1e-12);
    EXPECT_NEAR(J[1][0], 0.0, 1e-12);
  }
  // On the tangent plane of the ray: the same at the principal point, foreshortened away from
  // it (a pixel spans a smaller angle at the image border).
  ASSERT_EQ(cam.GetUnProjectionJacobian(HomgPoint2D(320, 240, 1), J, false), 0);
  EXPECT_NEAR(J[0][0], 1.0 / 500, 1e-8);
  // Pixel 620 lies 300 pixels right of the principal point, so the ray is θ = atan(0.6) off axis.
  // Across the ray a pixel is shortened by cos²θ horizontally and cosθ vertically. Absolute values
  // are compared because the sign depends on the tangent basis.
  ASSERT_EQ(cam.GetUnProjectionJacobian(HomgPoint2D(620, 240, 1), J, false), 0);
  const double theta = std::atan(300.0 / 500);
  EXPECT_NEAR(std::fabs(J[0][0]), std::cos(theta) * std::cos(theta) / 500, 1e-8);
  EXPECT_NEAR(std::fabs(J[1][1]), std::cos(theta) / 550, 1e-8);

  // A neighbour that cannot be unprojected.
  cam.SetDistortionRadial(50, 50);
  J[0][0] = 7;
  EXPECT_EQ(cam.GetUnProjectionJacobian(HomgPoint2D(639, 479, 1), J, true), -1);
  EXPECT_EQ(J[0][0], 7.0);
}

TEST(CameraBaseTest, UnitRayCovarianceIsTangentToTheRay) {
  ProjectionParametersPerspective cam = MakeCamera();
  cam.SetDistortionRadial(-0.2, 0.05);
  Matrix3x3<double> cov(MatrixZero);
  // Only x and y have unit variance; w has none.
  cov[0][0] = cov[1][1] = 1.0;
  const HomgPoint2D p(100, 50, 1);
  const Matrix3x3<double> C = cam.UnProjectCovLocal(p, cov, false, true);
  const Vector3 ray = cam.UnProjectLocal(p, false);
  const Vector3 Cr = C * ray;
  const double trace = C[0][0] + C[1][1] + C[2][2];
  EXPECT_GT(trace, 0.0);
  // For a unit ray the covariance lies in the plane orthogonal to the ray, so C·ray has almost no
  // component along the ray relative to the total spread.
  EXPECT_LT(std::fabs(ray.ScalarProduct(Cr)), 1e-3 * trace);  // second order in the spread

  // The ray of a pixel that cannot be unprojected has no covariance.
  cam.SetDistortionRadial(50, 50);
  // A pixel that cannot be unprojected yields an all-zero covariance.
  const Matrix3x3<double> none = cam.UnProjectCovLocal(HomgPoint2D(639, 479, 1), cov, false, true);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(none[i][j], 0.0);
}

TEST(CameraBaseTest, SphericalViewingRange) {
  ProjectionParametersPerspective cam = MakeCamera();
  double phiMin = 9, phiMax = 9, phiCentre = 9, thetaMin = 9, thetaMax = 9;
  // The camera's own pose serves as the spherical frame, so the centres match and the call
  // succeeds.
  ASSERT_EQ(
      cam.GetSphericalViewingRange(cam.GetPose(), phiMin, phiMax, phiCentre, thetaMin, thetaMax),
      0);
  // Seen from its own frame the camera covers the optical axis (θ = 0) up to its corners.
  EXPECT_EQ(thetaMin, 0.0);
  // The largest angle is at pixel (0, 0), 320 and 240 pixels from the principal point, scaled by
  // 500 and 550.
  EXPECT_NEAR(thetaMax, std::atan(std::hypot(320.0 / 500, 240.0 / 550)), 1e-9);
  // The centre angle is taken at pixel (319, 239), one pixel up-left of the principal point,
  // giving atan2(−1/550, −1/500).
  EXPECT_NEAR(phiCentre, std::atan2(-1.0 / 550, -1.0 / 500), 1e-9);  // pixel (319, 239)
  // The optical axis lies inside the image, so the azimuths cover nearly the whole −π … π range.
  EXPECT_LT(phiMin, -3.1);
  EXPECT_GT(phiMax, 3.1);

  Pose moved;
  moved.SetQC(cam.GetQ(), cam.GetC() + Vector3(0, 1, 0));
  testing::internal::CaptureStdout();
  // A frame shifted by one unit in y has a different centre: the call returns −1 and prints the
  // message.
  EXPECT_EQ(cam.GetSphericalViewingRange(moved, phiMin, phiMax, phiCentre, thetaMin, thetaMax), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("TARV::ProjectionParametersBase::GetSphericalViewingRange\n  Spherical "
                        "frame position and camera position are different!\n1\n"));
  EXPECT_EQ(thetaMin, 0.0);  // untouched
}

class CameraBaseXMLTest : public testing::Test {
 protected:
  // Serialises the camera into a string without touching a file.
  std::string Write(ProjectionParametersBase& cam) {
    std::string xml;
    cam.XMLWriteToString(xml);
    return xml;
  }
  // Wraps the given child elements in a version 0.2 ProjectionParametersBase root, writes them to
  // a temporary file and reads that file back.
  int Read(const std::string& children, ProjectionParametersBase& cam) {
    const std::string file = dir_.file("base.xml");
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<ProjectionParametersBase Version=\"0.2\">"
                        << children << "</ProjectionParametersBase>\n";
    return cam.XMLRead(file);
  }
  testsupport::TempDir dir_;
};

// Writing a camera without a pose prints nothing and omits both pose elements. Identifier, size,
// principal point and aspect ratio are always written.
TEST_F(CameraBaseXMLTest, WritesOnlyTheValidPartsOfThePose) {
  PinholeStub cam;
  cam.SetImageSize(640, 480);
  cam.SetPrincipalPoint(320.5, 240.25);
  cam.SetIdentifier("front");
  testing::internal::CaptureStdout();
  std::string xml = Write(cam);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(xml, HasSubstr("<Identifier val=\"front\"/>"));
  EXPECT_THAT(xml, HasSubstr("<ImageSize width=\"640\" height=\"480\"/>"));
  EXPECT_THAT(xml, HasSubstr("<PrincipalPoint x=\"320.5\" y=\"240.25\"/>"));
  EXPECT_THAT(xml, HasSubstr("<AspectRatio val=\"1\"/>"));
  EXPECT_THAT(xml, Not(HasSubstr("Rotation")));
  EXPECT_THAT(xml, Not(HasSubstr("Center")));

  cam.SetC(Vector3(1, 2, 3));
  testing::internal::CaptureStdout();
  xml = Write(cam);
  // Writing reads the pose through an accessor, so a half-valid pose prints kNotValid; only the
  // valid centre is written.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(kNotValid));
  EXPECT_THAT(xml, HasSubstr("<Center x=\"1\" y=\"2\" z=\"3\"/>"));
  EXPECT_THAT(xml, Not(HasSubstr("Rotation")));

  Quaternion q;
  q.SetFromAxisAngle(0, 0, 1, 1.0);
  cam.SetQ(q);
  xml = Write(cam);
  // The quaternion for 1 rad about z is written as x y z w, which is 0, 0, sin 0.5, cos 0.5, each
  // followed by a space.
  EXPECT_THAT(xml, HasSubstr("<Rotation>0 0 0.479425538604 0.87758256189 </Rotation>"));
}

// A file round trip keeps the intrinsics exactly, the identifier, the quaternion to 1e-12 and the
// centre exactly.
TEST_F(CameraBaseXMLTest, ReadsTheElementBack) {
  PinholeStub cam;
  cam.SetImageSize(64, 48);
  cam.SetPrincipalPoint(31.5, 23.5);
  cam.SetAspectRatio(1.25);
  cam.SetIdentifier("back");
  Quaternion q;
  q.SetFromAxisAngle(1, 2, 3, 0.7);
  cam.SetQC(q, Vector3(-1, 0.5, 8));
  const std::string file = dir_.file("written.xml");
  ASSERT_EQ(cam.XMLWrite(file), 0);
  PinholeStub back;
  ASSERT_EQ(back.XMLRead(file), 0);
  EXPECT_FALSE(back.DoIntrinsicsDiffer(&cam));
  EXPECT_EQ(back.GetIdentifier(), "back");
  const Quaternion r = back.GetQ();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], q[i], 1e-12);
  const Vector3 c = back.GetC();
  EXPECT_EQ(c[2], 8.0);
}

TEST_F(CameraBaseXMLTest, ReadingRules) {
  struct Case {
    const char* name;
    std::string children;
    int result;
    double aspect;
    bool rotationValid, centerValid;
    unsigned int width;
  };
  // Each case starts from a 7 x 7 image, aspect 3 and a validated pose. A CellSize gives aspect
  // x/y = 2 unless an AspectRatio is present. A missing Rotation or Center clears its flag. A
  // three-number rotation fails with −1 and leaves both flags set. Width −5 reads as 0, and a
  // missing ImageSize keeps width 7.
  const Case cases[] = {
      {"cell size", "<CellSize x=\"2\" y=\"1\"/>", 0, 2.0, false, false, 7},
      {"aspect wins", "<AspectRatio val=\"1.5\"/><CellSize x=\"2\" y=\"1\"/>", 0, 1.5, false, false,
       7},
      {"centre only", "<Center x=\"1\" y=\"2\" z=\"3\"/>", 0, 3.0, false, true, 7},
      {"rotation", "<Rotation>0 0 0 1</Rotation>", 0, 3.0, true, false, 7},
      {"short rotation", "<Rotation>0 0 0</Rotation>", -1, 3.0, true, true, 7},
      {"negative size", "<ImageSize width=\"-5\" height=\"2\"/>", 0, 3.0, false, false, 0},
  };
  for (const Case& c : cases) {
    PinholeStub cam;
    cam.SetImageSize(7, 7);
    cam.SetAspectRatio(3.0);
    cam.ValidatePose();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Read(c.children, cam), c.result) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.result != 0) {
      EXPECT_THAT(out, HasSubstr("TARV::ProjectionParametersBase::XMLIn\n  error in xml "
                                 "structure, rotation matrix incomplete.\n"));
    }
    EXPECT_EQ(cam.GetAspectRatio(), c.aspect) << c.name;
    EXPECT_EQ(cam.IsRotationValid(), c.rotationValid) << c.name;
    EXPECT_EQ(cam.IsCenterValid(), c.centerValid) << c.name;
    EXPECT_EQ(cam.GetImageWidth(), c.width) << c.name;
  }
}

}  // namespace
}  // namespace TARV
