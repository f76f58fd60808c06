/*
 * Tests the cylindric panorama camera through its public interface only. Two builders supply the
 * cameras: MakePanorama rescales a default camera, and MakeTurnedPanorama writes a projection file
 * and reads it back, so the XML path builds a turned and shifted cylinder. The checks cover focal
 * lengths derived on Rescale, hand-traced projections, a point-by-point comparison with the
 * formulas in the header evaluated with OpenCV, and pixel-to-ray-to-pixel round trips. They also
 * cover distance unprojection, ViewDifference, copies, file round trips, malformed elements and
 * the operations that stop the program. Reports are captured with ReportOf and matched by
 * substring.
 */
#include "Geometry/ProjectionParametersCylindric.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <random>
#include <sstream>
#include <string>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Math/MathTestHelpers.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace TARV {
namespace {

using testing::HasSubstr;

constexpr double kPi = 3.141592653589793;

// A 360 x 100 panorama over the default ranges: axis [0, 1] across, angle [0, 2π] down.
ProjectionParametersCylindric MakePanorama() {
  ProjectionParametersCylindric cam;
  // With the default ranges, axis [0, 1] and angle [0, 2π], this gives FocallengthX = 360 / 1 =
  // 360, FocallengthPhi = 100 / 2π ≈ 15.92 and a principal point of (0, 0), as the first test
  // checks.
  cam.Rescale(360u, 100u);
  return cam;
}

// A 720 x 400 panorama over the axis range [−1, 1] and the angle range [−π, π], turned and
// shifted, as a projection file gives it.
ProjectionParametersCylindric MakeTurnedPanorama(const Vector3& translation) {
  std::ostringstream element;
  element.precision(17);
  // FocallengthX 360 with x = 360 over width 720 maps the axis range [−1, 1] onto [0, 720].
  // FocallengthPhi 200/π with y = 200 maps [−π, π] onto [0, 400]. Precision 17 lets 200/π survive
  // the text unchanged.
  element << "<Projection Version=\"0.1\"><ProjectionParametersCylindric Version=\"0.1\" "
          << "FocallengthX=\"360\" FocallengthPhi=\"" << 200 / kPi << "\" "
          << "CylinderAxisRotAxis=\"0.3 -1 0.2\" CylinderAxisRotAngle=\"0.7\" "
          << "CylinderAxisTranslation=\"" << translation[0] << " " << translation[1] << " "
          << translation[2] << "\">"
          << "<ProjectionParametersBase Version=\"0.2\"><ImageSize width=\"720\" "
          << "height=\"400\"/><PrincipalPoint x=\"360\" y=\"200\"/></ProjectionParametersBase>"
          << "</ProjectionParametersCylindric></Projection>";
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.file("turned.proj"), element.str());
  Projection rig;
  EXPECT_EQ(rig.XMLRead(dir.file("turned.proj")), 0);
  auto* read = dynamic_cast<ProjectionParametersCylindric*>(rig.GetParameters(0));
  EXPECT_NE(read, nullptr);
  // A failed read is recorded by the EXPECTs above, and a default camera is returned so the
  // calling test goes on instead of dereferencing null.
  return read != nullptr ? *read : ProjectionParametersCylindric();
}

using testsupport::ReportOf;

TEST(CylindricTest, RescaleDerivesFocalLengthsFromTheRanges) {
  const ProjectionParametersCylindric cam = MakePanorama();
  EXPECT_DOUBLE_EQ(cam.GetFocallengthPhi(), 100 / (2 * kPi));
  EXPECT_DOUBLE_EQ(cam.GetFocallengthX(), 360);
  EXPECT_EQ(cam.GetPrincipalX(), 0);
  EXPECT_EQ(cam.GetPrincipalY(), 0);
  EXPECT_TRUE(cam.IsRotationValid());
  EXPECT_TRUE(cam.IsCenterValid());

  ProjectionParametersCylindric half = cam;
  // The factor overload halves the image to 180 x 50. The focal lengths halve with it, so
  // DoIntrinsicsDiffer sees other focal lengths.
  half.Rescale(2.0, 0.0);
  EXPECT_EQ(half.GetImageWidth(), 180u);
  EXPECT_EQ(half.GetImageHeight(), 50u);
  EXPECT_DOUBLE_EQ(half.GetFocallengthX(), 180);
  EXPECT_DOUBLE_EQ(half.GetFocallengthPhi(), 50 / (2 * kPi));
  EXPECT_TRUE(half.DoIntrinsicsDiffer(&cam));
}

TEST(CylindricTest, ProjectsOntoTheUnrolledCylinder) {
  ProjectionParametersCylindric cam = MakePanorama();
  const double fx = cam.GetFocallengthX(), fphi = cam.GetFocallengthPhi();
  // Traced on the 360 x 100 panorama. "ahead" has |u|_yz = 1 and angle 0, giving (180, 0).
  // "sideways" has angle π/2, giving y = 25. "scaled" has k = 1/3, giving axis 0.5 as for "ahead".
  // "behind" has k = 1/2 and angle π, giving (45, 50). The last two have no yz part and give
  // weight 0.
  struct Case {
    const char* what;
    Vector3 X;
    HomgPoint2D expected;
    bool inside;
  } cases[] = {
      {"ahead", Vector3(0.5, 0, 1), HomgPoint2D(fx * 0.5, 0, 1), true},
      {"sideways", Vector3(0.5, 1, 0), HomgPoint2D(fx * 0.5, fphi * kPi / 2, 1), true},
      {"scaled off the axis", Vector3(1.5, 0, 3), HomgPoint2D(fx * 0.5, 0, 1), true},
      {"behind", Vector3(0.25, 0, -2), HomgPoint2D(fx * 0.125, fphi * kPi, 1), true},
      {"on the axis", Vector3(1, 0, 0), HomgPoint2D(0, 0, 0), false},
      {"centre", Vector3(0, 0, 0), HomgPoint2D(0, 0, 0), false},
  };
  for (const Case& c : cases) {
    const HomgPoint2D p = cam.ProjectLocal(c.X, false);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-12) << c.what;
    HomgPoint2D q;
    EXPECT_EQ(cam.DoesPointProjectIntoImageLocal(c.X, q, false), c.inside) << c.what;
  }

  // Type 1 turns the axis onto the optical axis.
  cam.SetCylinderType(1);
  // With type 1 the cylinder axis is the camera z axis. A point on it has no distance from the
  // axis and gets weight 0. (1, 0, 0.5) lies 1 from that axis at axis coordinate 0.5, so x = 180.
  EXPECT_EQ(cam.ProjectLocal(Vector3(0, 0, 1), false)[2], 0);
  EXPECT_NEAR(cam.ProjectLocal(Vector3(1, 0, 0.5), false)[0], fx * 0.5, 1e-12);
}

TEST(CylindricTest, InvalidAxisTypeIsReportedAndIgnored) {
  ProjectionParametersCylindric cam = MakePanorama();
  EXPECT_THAT(
      ReportOf([&] { cam.SetCylinderType(2); }),
      HasSubstr(" : TARV::ProjectionParametersCylindric::SetCylinderType\n  "
                "ProjectionParametersCylindric::SetCylinder(): Invalid axis type given.\n"));
  // The rejected type leaves the rotation at the identity, and a point on the x axis still has
  // weight 0.
  const Quaternion q = cam.GetCylinderAxisRotation();
  EXPECT_EQ(q[3], 1);
  EXPECT_EQ(cam.ProjectLocal(Vector3(3, 0, 0), false)[2], 0);
}

// The model against the cylinder formulas evaluated with OpenCV: rotate the points into
// cylinder coordinates with the Rodrigues matrix of the axis rotation and scale them onto the
// unit cylinder (cv::phase is too coarse for the angle, which comes from atan2).
TEST(CylindricTest, MatchesTheFormulasEvaluatedWithOpenCV) {
  const ProjectionParametersCylindric cam = MakeTurnedPanorama(Vector3(0, 0, 0));
  Vector3 axis;
  double angle = 0;
  // The Rodrigues matrix of axis · angle is the rotation q. R.t() · X is q̄ · X, the cylinder
  // coordinates, and dividing the axis coordinate by the yz radius is the scaling k = 1/|u|_yz
  // used when there is no translation.
  cam.GetCylinderAxisRotation().GetAxisAngle(axis, angle);
  cv::Mat R;
  cv::Rodrigues(cv::Mat(cv::Vec3d(axis[0], axis[1], axis[2]) * angle), R);

  // The fixed seed makes the 200 points in [−5, 5]³ the same on every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5, 5);
  const int n = 200;
  cv::Mat X(3, n, CV_64F);
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < 3; ++r) X.at<double>(r, i) = u(rng);
  const cv::Mat C = R.t() * X;
  cv::Mat radius;
  cv::magnitude(C.row(1), C.row(2), radius);
  const cv::Mat axial = C.row(0) / radius;

  for (int i = 0; i < n; ++i) {
    const double phi = std::atan2(C.at<double>(1, i), C.at<double>(2, i));
    const double x = cam.GetFocallengthX() * axial.at<double>(0, i) + cam.GetPrincipalX();
    const double y = cam.GetFocallengthPhi() * phi + cam.GetPrincipalY();
    const HomgPoint2D p = cam.ProjectLocal(
        Vector3(X.at<double>(0, i), X.at<double>(1, i), X.at<double>(2, i)), false);
    // The tolerance grows with |x|, because points close to the axis give large axis coordinates.
    EXPECT_NEAR(p[0], x, 1e-9 * std::max(1.0, std::fabs(x))) << i;
    EXPECT_NEAR(p[1], y, 1e-9) << i;
    EXPECT_EQ(p[2], 1);
  }
}

// Pixel → ray → pixel over the whole image, with and without a shifted cylinder. Pixels whose
// angle lies within (−π, π] come back; the others one turn higher up.
TEST(CylindricTest, UnprojectedPixelsProjectBack) {
  const ProjectionParametersCylindric shifted = MakeTurnedPanorama(Vector3(0.2, -0.3, 0.4));
  const ProjectionParametersCylindric plain = MakeTurnedPanorama(Vector3(0, 0, 0));
  ProjectionParametersCylindric full = MakePanorama();
  full.SetCylinderAxisTranslation(Vector3(0.1, 0.5, 0.2));
  double worst = 0;
  const ProjectionParametersCylindric* cameras[] = {&shifted, &plain, &full};
  for (const ProjectionParametersCylindric* cam : cameras) {
    // One turn of the angle in pixels. For the default panorama this is 100, the whole height.
    const double turn = cam->GetFocallengthPhi() * 2 * kPi;
    // The fractional starts and steps sample off-centre positions across the whole image.
    for (double y = 0.5; y < cam->GetImageHeight(); y += 7.25) {
      for (double x = 0.25; x < cam->GetImageWidth(); x += 13.5) {
        const Vector3 ray = cam->UnProjectLocal(HomgPoint2D(x, y), false);
        EXPECT_NEAR(ray.NormL2(), 1, 1e-12);
        // Scaling the unit ray by 3 moves the point off the cylinder, so projecting it back also
        // tests the scaling k, including the positive root when the cylinder is shifted.
        const HomgPoint2D p = cam->ProjectLocal(ray * 3.0, false);
        const double angle = (y - cam->GetPrincipalY()) / cam->GetFocallengthPhi();
        // For the default panorama, y = 72.5 gives angle ≈ 4.56 > π, so it comes back at 72.5 −
        // 100 = −27.5. The turned panoramas span only [−π, π].
        const double expectedY = angle > kPi ? y - turn : y;
        worst = std::max({worst, std::fabs(p[0] - x), std::fabs(p[1] - expectedY)});
        HomgPoint2D q;
        // Pixels that come back one turn higher fall outside, as do rows beyond height − 1. For
        // example, y = 399.25 on the 400-row image is outside.
        EXPECT_EQ(cam->DoesPointProjectIntoImageLocal(ray, q, false),
                  angle <= kPi && y <= cam->GetImageHeight() - 1.0)
            << x << ", " << y;
      }
    }
  }
  EXPECT_LT(worst, 1e-9);
}

TEST(CylindricTest, UnprojectsToTheDistanceFromTheAxis) {
  ProjectionParametersCylindric cam = MakePanorama();
  cam.SetC(Vector3(1, 2, 3));
  // x = 90 is axis coordinate 90/360 = 0.25, and y = 12.5 is angle 12.5 · 2π/100 = π/4.
  const HomgPoint2D pixel(90, 12.5);
  const Vector3 ray = cam.UnProjectLocal(pixel, false);
  const HomgPoint3D X = cam.UnProjectToPoint(pixel, 4.0, false);
  EXPECT_EQ(X[3], 1);
  const Vector3 local(X[0] - 1, X[1] - 2, X[2] - 3);
  // With the identity rotation the camera's x axis runs through C = (1, 2, 3). The point must lie
  // 4 from it, along the ray and on the ray's side.
  EXPECT_NEAR(std::hypot(local[1], local[2]), 4.0, 1e-12);
  Vector3 cross;
  local.CrossProduct(ray, cross);
  EXPECT_LT(cross.NormL2(), 1e-12);
  EXPECT_GT(local.ScalarProduct(ray), 0);
}

TEST(CylindricTest, ViewDifference) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 50; ++i) {
    ProjectionParametersCylindric cam = MakePanorama();
    Quaternion q;
    q.SetFromAxisAngle(u(rng), u(rng), u(rng), u(rng));
    cam.SetQ(q);
    cam.SetCylinderAxisRotation(u(rng), u(rng), u(rng), u(rng));
    // The same pose gives α = 0 and d = 0, hence exactly 0.
    EXPECT_EQ(cam.ViewDifference(&cam), 0.0) << i;  // not NaN from acos just past 1
  }

  ProjectionParametersCylindric a = MakePanorama(), b = MakePanorama();
  b.SetC(Vector3(0, 3, 0));
  // Equal rotations give α = 0, so the result is the whole distance 3 between the shifted centres.
  EXPECT_DOUBLE_EQ(a.ViewDifference(&b), 3.0);  // parallel axes
  Quaternion turn;
  // A quarter turn about x turns b's z direction perpendicular to a's, so |sin α| = 1 and the
  // distance no longer counts.
  turn.SetFromAxisAngle(1, 0, 0, kPi / 2);
  b.SetQ(turn);
  EXPECT_NEAR(a.ViewDifference(&b), 0.0, 1e-12);  // perpendicular axes

  ProjectionParametersSpherical fisheye;
  double difference = 0;
  EXPECT_THAT(ReportOf([&] { difference = a.ViewDifference(&fisheye); }),
              HasSubstr("View difference for different projection models requested !"));
  // Another model yields DBL_MAX after the report.
  EXPECT_EQ(difference, DBL_MAX);
}

TEST(CylindricTest, CopiesCarryEveryMember) {
  const ProjectionParametersCylindric cam = MakeTurnedPanorama(Vector3(0.2, -0.3, 0.4));
  std::unique_ptr<ProjectionParametersBase> copy(cam.Clone());
  EXPECT_FALSE(copy->DoIntrinsicsDiffer(&cam));
  const Vector3 X(0.3, 1.2, -0.7);
  // The clone of a turned and shifted camera must give bitwise equal pixels, so the rotation, its
  // conjugate and both translations are all copied.
  const HomgPoint2D a = cam.ProjectLocal(X, false), b = copy->ProjectLocal(X, false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);

  ProjectionParametersSpherical fisheye;
  EXPECT_TRUE(cam.DoIntrinsicsDiffer(&fisheye));
}

TEST(CylindricTest, ProjectionFileRoundTrip) {
  testsupport::TempDir dir;
  ProjectionParametersCylindric cam;
  cam.SetImageSize(800, 300);
  cam.SetPrincipalPoint(410, 140);
  cam.SetCylinderAxisRotation(0, 0, 2, 0.5);
  cam.SetCylinderAxisTranslation(Vector3(0.25, 0, -0.125));
  // Rescaling to the same size derives the focal lengths from the default ranges: 800 / 1 = 800
  // and 300 / 2π.
  cam.Rescale(800u, 300u);
  Projection rig;
  rig.AddCamera(cam);
  ASSERT_EQ(rig.XMLWrite(dir.file("cylinder.proj")), 0);
  const std::string text = testsupport::ReadBytes(dir.file("cylinder.proj"));
  EXPECT_THAT(text,
              HasSubstr("<ProjectionParametersCylindric Version=\"0.1\" FocallengthX=\"800\""));
  // The axis (0, 0, 2) is written as the unit axis (0, 0, 1).
  EXPECT_THAT(text, HasSubstr("CylinderAxisRotAxis=\"0 0 1\" CylinderAxisRotAngle=\"0.5\""));
  EXPECT_THAT(text, HasSubstr("CylinderAxisTranslation=\"0.25 0 -0.125\""));

  Projection back;
  ASSERT_EQ(back.XMLRead(dir.file("cylinder.proj")), 0);
  auto* read = dynamic_cast<ProjectionParametersCylindric*>(back.GetParameters(0));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetFocallengthX(), 800);
  // Values that pass through the written text are compared within tolerances.
  EXPECT_NEAR(read->GetFocallengthPhi(), 300 / (2 * kPi), 1e-8);
  EXPECT_DOUBLE_EQ(read->GetAxisMin(), cam.GetAxisMin());
  EXPECT_DOUBLE_EQ(read->GetAxisMax(), cam.GetAxisMax());
  EXPECT_NEAR(read->GetAngleMin(), cam.GetAngleMin(), 1e-12);
  EXPECT_NEAR(read->GetAngleMax(), cam.GetAngleMax(), 1e-8);
  const Vector3 X(0.3, 1.2, -0.7);
  const HomgPoint2D a = cam.ProjectLocal(X, false), b = read->ProjectLocal(X, false);
  EXPECT_NEAR(a[0], b[0], 1e-6);
  EXPECT_NEAR(a[1], b[1], 1e-6);
}

TEST(CylindricTest, MalformedElementsAreRefused) {
  const std::string base =
      "<ProjectionParametersBase Version=\"0.2\"><ImageSize width=\"10\" height=\"10\"/>"
      "</ProjectionParametersBase>";
  struct Case {
    const char* what;
    std::string element;
    const char* report;
  } cases[] = {
      {"no base", "<ProjectionParametersCylindric Version=\"0.1\"/>",
       "Error in xml, no tagProjectionParametersBase\n"},
      {"no axis",
       "<ProjectionParametersCylindric Version=\"0.1\" CylinderAxisTranslation=\"0 0 0\">" + base +
           "</ProjectionParametersCylindric>",
       "need three numbers each"},
      {"short axis",
       "<ProjectionParametersCylindric Version=\"0.1\" CylinderAxisRotAxis=\"0 1\" "
       "CylinderAxisTranslation=\"0 0 0\">" +
           base + "</ProjectionParametersCylindric>",
       "need three numbers each"},
      {"short translation",
       "<ProjectionParametersCylindric Version=\"0.1\" CylinderAxisRotAxis=\"0 0 1\" "
       "CylinderAxisTranslation=\"0 x 0\">" +
           base + "</ProjectionParametersCylindric>",
       "need three numbers each"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    testsupport::WriteBytes(dir.file("bad.proj"),
                            "<Projection Version=\"0.1\">" + c.element + "</Projection>");
    Projection rig;
    int result = 0;
    // Each malformed element makes the whole read fail with −1 after its report. Cases include no
    // base element, no axis, a two-number axis and a non-number in the translation.
    EXPECT_THAT(ReportOf([&] { result = rig.XMLRead(dir.file("bad.proj")); }), HasSubstr(c.report))
        << c.what;
    EXPECT_EQ(result, -1) << c.what;
  }
}

TEST(CylindricDeathTest, UnprovidedOperationsStop) {
  const ProjectionParametersCylindric cam = MakePanorama();
  HomgPoint2D p(1, 2);
  // The status form of ProjectLocal, Distort and Undistort each stop the program with a report
  // naming the method.
  KOV_EXPECT_DEATH_REPORT(cam.ProjectLocal(Vector3(0, 0, 1), p, false),
                          "TARV::ProjectionParametersCylindric::ProjectLocal\n  unfinished\n");
  KOV_EXPECT_DEATH_REPORT(cam.Distort(p), "ProjectionParametersCylindric::Distort\n  unfinished");
  KOV_EXPECT_DEATH_REPORT(cam.Undistort(p),
                          "ProjectionParametersCylindric::Undistort\n  unfinished");
}

}  // namespace
}  // namespace TARV
