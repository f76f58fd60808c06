/*
 * Tests the spherical camera through projection files written to a temporary directory and read
 * back by Projection::XMLRead, capturing the report alongside the result. A camera sampling the
 * whole sphere at π/100 per pixel checks the mapping, which is also compared with rays composed
 * from OpenCV rotations. Further tests cover wrapping, refused elements, rescaling, the rotation
 * copy and a write-and-read round trip.
 */
#include "Geometry/ProjectionParametersSphericalSimple.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <random>
#include <sstream>
#include <string>

#include "Base/Common/BaseException.h"
#include "Base/Common/CommonTestSupport.h"
#include "Geometry/Projection.h"

namespace TARV {
namespace {

using testing::HasSubstr;

constexpr double kPi = 3.141592653589793;

using testsupport::ReportOf;

// A camera read from a projection file with the given attributes on its element.
struct ReadCamera {
  Projection rig;
  int result = 0;
  std::string report;
  const ProjectionParametersSphericalSimple* camera() const {
    return dynamic_cast<const ProjectionParametersSphericalSimple*>(rig.GetParameters(0));
  }
};

// The camera element gets the given attributes and, unless withBase is false, a 200 × 200 base
// element with the identity rotation and the centre at the origin.
std::unique_ptr<ReadCamera> Read(const std::string& attributes, bool withBase = true) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(
      dir.file("s.proj"),
      "<Projection Version=\"0.1\"><ProjectionParametersSphericalSimple " + attributes + ">" +
          (withBase ? "<ProjectionParametersBase Version=\"0.2\"><ImageSize width=\"200\" "
                      "height=\"200\"/><Rotation>0 0 0 1</Rotation><Center x=\"0\" y=\"0\" "
                      "z=\"0\"/></ProjectionParametersBase>"
                    : "") +
          "</ProjectionParametersSphericalSimple></Projection>");
  auto read = std::make_unique<ReadCamera>();
  read->report = ReportOf([&] { read->result = read->rig.XMLRead(dir.file("s.proj")); });
  return read;
}

// θ from 0, φ from −π, both π / 100 per pixel: 101 x 201 pixels cover the sphere.
std::string SphereAttributes(double thetaOffset = 0, double phiOffset = -kPi) {
  std::ostringstream text;
  // Seventeen significant digits let the offsets and steps read back as the same doubles.
  text.precision(17);
  text << "Version=\"1.0\" ThetaOffset=\"" << thetaOffset << "\" PhiOffset=\"" << phiOffset
       << "\" DTheta=\"" << kPi / 100 << "\" DPhi=\"" << kPi / 100 << "\"";
  return text.str();
}

TEST(SphericalSimpleTest, MapsPixelsLinearlyToAngles) {
  const auto read = Read(SphereAttributes());
  ASSERT_EQ(read->result, 0) << read->report;
  const ProjectionParametersSphericalSimple& cam = *read->camera();
  // θ = 0 + 50 · π/100 = π/2 and φ = −π + 100 · π/100 = 0: the z axis.
  const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(50, 100), false);
  EXPECT_NEAR(ray[0], 0, 1e-15);
  EXPECT_NEAR(ray[1], 0, 1e-15);
  EXPECT_NEAR(ray[2], 1, 1e-15);
  struct Case {
    Vector3 X;
    HomgPoint2D expected;
  } cases[] = {
      {Vector3(0, 0, 1), HomgPoint2D(50, 100, 1)}, {Vector3(0, 0, 4), HomgPoint2D(50, 100, 1)},
      {Vector3(1, 0, 0), HomgPoint2D(0, 100, 1)},  // x = −ThetaOffset / DTheta, φ = 0
      {Vector3(0, 1, 0), HomgPoint2D(50, 150, 1)}, {Vector3(-1, 0, 0), HomgPoint2D(100, 100, 1)},
  };
  // (−1, 0, 0) has θ = π, so x = 100; its sine of about 1.2e-16 lies within DBL_EPSILON, so φ = 0
  // and y = 100, as for (1, 0, 0). (0, 1, 0) has φ = π/2, so y = 150.
  for (const Case& c : cases) {
    HomgPoint2D p;
    EXPECT_EQ(cam.ProjectLocal(c.X, p, false), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-12) << c.X;
  }
  HomgPoint2D p(5, 5, 5);
  // A norm of 1e-7 lies below the 1e-6 limit: status −1 and w = 0.
  EXPECT_EQ(cam.ProjectLocal(Vector3(1e-7, 0, 0), p, false), -1);
  EXPECT_EQ(p[2], 0);
  EXPECT_FALSE(cam.DoesPointProjectIntoImageLocal(Vector3(0, 0, 0), p, false));
  // With no side test, this point with negative z lands at about x = 63, y = 185, inside the 200 ×
  // 200 image.
  EXPECT_TRUE(cam.DoesPointProjectIntoImageLocal(Vector3(-0.5, 0.5, -1), p, false));  // behind
  EXPECT_THROW(cam.UnProjectLocal(HomgPoint2D(1, 2, 0), false), BaseException);

  // w = 2 is checked as well, so an unchanged point shows that both calls leave it as it is.
  HomgPoint2D q(4, 6, 2);
  cam.Distort(q);
  cam.Undistort(q);
  EXPECT_EQ(q[0], 4);
  EXPECT_EQ(q[2], 2);
}

// Rays composed with OpenCV's Rodrigues rotations, ray = Rx(−φ) · Ry(π/2 − θ) · (0, 0, 1), are
// the model's rays; every pixel comes back through the projection.
TEST(SphericalSimpleTest, MatchesRaysComposedWithOpenCV) {
  const auto read = Read(SphereAttributes(0.3, -2.5));
  ASSERT_EQ(read->result, 0);
  const ProjectionParametersSphericalSimple& cam = *read->camera();
  std::mt19937 rng(9);
  // x up to 89.5 keeps θ = 0.3 + x · π/100 below π (about 3.11), where the acos of the projection
  // returns the same angle. y up to 199.5 lets φ reach about 3.77, beyond π.
  std::uniform_real_distribution<double> ux(0.5, 89.5), uy(0.5, 199.5);
  double worstRay = 0, worstPixel = 0;
  for (int i = 0; i < 500; ++i) {
    const double x = ux(rng), y = uy(rng);
    const double theta = cam.GetDTheta() * x + cam.GetThetaOffset();
    const double phi = cam.GetDPhi() * y + cam.GetPhiOffset();
    cv::Mat Rx, Ry;
    cv::Rodrigues(cv::Vec3d(-phi, 0, 0), Rx);
    cv::Rodrigues(cv::Vec3d(0, kPi / 2 - theta, 0), Ry);
    // Ry(π/2 − θ) turns (0, 0, 1) into (cos θ, 0, sin θ), and Rx(−φ) then turns that into (cos θ,
    // sin θ sin φ, sin θ cos φ), the model's ray.
    const cv::Mat expected = Rx * Ry * (cv::Mat_<double>(3, 1) << 0, 0, 1);
    const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(x, y), false);
    for (int k = 0; k < 3; ++k)
      worstRay = std::max(worstRay, std::fabs(ray[k] - expected.at<double>(k)));
    HomgPoint2D p;
    // Doubling the ray checks that only its direction matters.
    ASSERT_EQ(cam.ProjectLocal(ray * 2.0, p, false), 0);
    // Angles beyond π come back one turn lower.
    const double expectedY = phi > kPi ? y - 2 * kPi / cam.GetDPhi() : y;
    worstPixel = std::max({worstPixel, std::fabs(p[0] - x), std::fabs(p[1] - expectedY)});
  }
  EXPECT_LT(worstRay, 1e-14);
  EXPECT_LT(worstPixel, 1e-9);
}

TEST(SphericalSimpleTest, OffsetsAreWrappedOnReading) {
  struct Case {
    double thetaOffset, phiOffset, expectedTheta, expectedPhi;
  } cases[] = {
      {-1, 4, 2 * kPi - 1, 4 - 2 * kPi},
      {0.5, -0.5, 0.5, -0.5},
      {1e300, -1e300, std::fmod(1e300, 2 * kPi), std::fmod(-1e300, 2 * kPi) + 2 * kPi},
  };
  // 4 exceeds π and loses one turn, and −1 as θ gains one. The third case takes the fmod path of
  // WrapAngle: θ keeps its positive remainder, while the expected φ adds one turn to the negative
  // remainder.
  for (const Case& c : cases) {
    const auto read = Read(SphereAttributes(c.thetaOffset, c.phiOffset));
    ASSERT_EQ(read->result, 0);
    EXPECT_NEAR(read->camera()->GetThetaOffset(), c.expectedTheta, 1e-12) << c.thetaOffset;
    EXPECT_NEAR(read->camera()->GetPhiOffset(), c.expectedPhi, 1e-12) << c.phiOffset;
  }
  // Infinite offsets do not hang the reader.
  const auto infinite = Read(
      "Version=\"1.0\" ThetaOffset=\"1e999\" PhiOffset=\"-1e999\" "
      "DTheta=\"1\" DPhi=\"1\"");
  // fmod of an infinite offset gives NaN, which ends both loops at once; only the result is
  // checked.
  EXPECT_EQ(infinite->result, 0);
}

TEST(SphericalSimpleTest, MalformedElementsAreRefused) {
  struct Case {
    const char* what;
    std::string attributes;
    bool withBase;
    const char* report;
  } cases[] = {
      {"no version", "ThetaOffset=\"0\"", true,
       "ProjectionParametersSphericalSimple::XMLIn\n  error getting \"Version\" attribute of \n"},
      {"old version", "Version=\"0.1\"", true,
       "Cannot read old version 0.1 of ProjectionParametersSphericalSimple\n"},
      {"no base", SphereAttributes(), false, "Error in xml, no tagProjectionParametersBase\n"},
      {"no DPhi", "Version=\"1.0\" ThetaOffset=\"1\" PhiOffset=\"1\" DTheta=\"1\"", true, ""},
  };
  // The last case expects the empty substring, so the missing DPhi is refused with only the result
  // checked.
  for (const Case& c : cases) {
    const auto read = Read(c.attributes, c.withBase);
    EXPECT_EQ(read->result, -1) << c.what;
    EXPECT_THAT(read->report, HasSubstr(c.report)) << c.what;
  }
  // The values before the missing one stay set.
  ProjectionParametersSphericalSimple cam;
  XMLIO io;
  xmlNodePtr node = io.create("ProjectionParametersSphericalSimple");
  io.addAttribute(node, "Version", 1.0);
  io.addChildNode(node, "ProjectionParametersBase");
  io.addAttribute(node, "ThetaOffset", 0.25);
  io.addAttribute(node, "PhiOffset", 0.5);
  // The element has no DTheta, so XMLIn stops there with −1 after setting the two offsets before
  // it.
  EXPECT_EQ(cam.XMLIn(node, io), -1);
  EXPECT_EQ(cam.GetThetaOffset(), 0.25);
  EXPECT_EQ(cam.GetPhiOffset(), 0.5);
}

TEST(SphericalSimpleTest, RescaleFollowsThePixelSize) {
  const auto read = Read(SphereAttributes());
  ProjectionParametersSphericalSimple a = *read->camera(), b = *read->camera();
  // Rescale(2.0, 0.0) halves the 200-pixel width to 100. b goes from 640 to 320 pixels, a ratio of
  // 2 as well, so both cameras end with steps of 2π/100.
  a.Rescale(2.0, 0.0);
  b.SetImageSize(640, 480);
  b.Rescale(320u, 240u);
  for (const ProjectionParametersSphericalSimple* cam : {&a, &b}) {
    EXPECT_DOUBLE_EQ(cam->GetDTheta(), 2 * kPi / 100);
    EXPECT_DOUBLE_EQ(cam->GetDPhi(), 2 * kPi / 100);
  }
  EXPECT_EQ(a.GetImageWidth(), 100u);
}

TEST(SphericalSimpleTest, RotationCopyFollowsThePose) {
  RMatrix R;
  R.SetFromEulerAnglesXYZ(0.1, -0.4, 0.7);
  Quaternion q;
  R.GetQuaternion(q);
  Pose pose;
  pose.SetQC(q, Vector3(1, 2, 3));
  const std::function<void(ProjectionParametersSphericalSimple&)> setters[] = {
      [&](ProjectionParametersSphericalSimple& cam) { cam.SetR(R); },
      [&](ProjectionParametersSphericalSimple& cam) { cam.SetQ(q); },
      [&](ProjectionParametersSphericalSimple& cam) { cam.SetQC(q, Vector3(1, 2, 3)); },
      [&](ProjectionParametersSphericalSimple& cam) { cam.SetPose(pose); },
      [&](ProjectionParametersSphericalSimple& cam) {
        cam.SetPoseParametrization(pose.GetPoseParametrization());
      },
  };
  for (const auto& set : setters) {
    ProjectionParametersSphericalSimple cam;
    set(cam);
    cam.ValidatePose();
    const RMatrix fromPose = cam.ProjectionParametersBase::GetR();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(cam.GetRotation()[i][j], fromPose[i][j], 1e-12);
        // The comparison with R shows that each setter, the parametrization included, carries the
        // same rotation into the copy.
        EXPECT_NEAR(cam.GetRotation()[i][j], R[i][j], 1e-12);
      }
    // The clone must hold the copy exactly, not only within a tolerance.
    std::unique_ptr<ProjectionParametersBase> clone(cam.Clone());
    EXPECT_TRUE(static_cast<ProjectionParametersSphericalSimple*>(clone.get())->GetRotation() ==
                cam.GetRotation());
  }
}

TEST(SphericalSimpleTest, ProjectionFileRoundTrip) {
  const auto read = Read(SphereAttributes(0.3, -2.5));
  testsupport::TempDir dir;
  ASSERT_EQ(read->rig.XMLWrite(dir.file("back.proj")), 0);
  // The writer prints ten significant digits: π/100 = 0.0314159265358… appears as 0.03141592654,
  // so DPhi reads back within 1e-11 (the error is about 4e-12), while 0.3 comes back exactly.
  EXPECT_THAT(testsupport::ReadBytes(dir.file("back.proj")),
              HasSubstr("<ProjectionParametersSphericalSimple Version=\"1\" ThetaOffset=\"0.3\" "
                        "PhiOffset=\"-2.5\" DTheta=\"0.03141592654\" DPhi=\"0.03141592654\">"));
  Projection back;
  ASSERT_EQ(back.XMLRead(dir.file("back.proj")), 0);
  const auto* cam = dynamic_cast<const ProjectionParametersSphericalSimple*>(back.GetParameters(0));
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->GetThetaOffset(), 0.3);
  EXPECT_NEAR(cam->GetDPhi(), kPi / 100, 1e-11);
}

}  // namespace
}  // namespace TARV
