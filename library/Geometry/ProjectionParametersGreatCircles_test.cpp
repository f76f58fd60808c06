/*
 * Checks the great-circles camera against hand-traced pixels and rays, mostly on one 640 × 480
 * camera with f = 100 and principal point (20, 240), built by MakeCamera with an optional aspect
 * ratio. The cases cover single projections and unprojections, a pixel-to-ray-to-pixel round trip
 * over the image, the in-image test, rescaling, comparison and cloning. They also cover storing
 * and reading XML, including elements without the focal length or without the base part.
 */
#include "Geometry/ProjectionParametersGreatCircles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Math/MathTestHelpers.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersCylindric.h"

namespace TARV {
namespace {

using testing::HasSubstr;

constexpr double kPi = 3.141592653589793;

// 640 x 480, 100 pixels per radian, principal point (20, 240).
ProjectionParametersGreatCircles MakeCamera(double aspect = 1.0) {
  ProjectionParametersGreatCircles cam;
  cam.SetImageSize(640, 480);
  cam.SetPrincipalPoint(20, 240);
  cam.SetAspectRatio(aspect);
  cam.SetFocalLength(100);
  cam.ValidatePose();
  return cam;
}

void ExpectNear(const Vector3& a, const Vector3& b, double tol, const char* what) {
  // Each element is compared on its own so a failure names it; a tolerance of 0 demands exact
  // equality.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " element " << i;
}

TEST(GreatCirclesTest, ProjectsRaysByTheirTwoAngles) {
  const ProjectionParametersGreatCircles cam = MakeCamera(1.5);
  struct Case {
    const char* what;
    Vector3 X;
    HomgPoint2D expected;
  } cases[] = {
      {"ahead", Vector3(0, 0, 1), HomgPoint2D(20 + 100 * kPi / 2, 240, 1)},
      {"ahead and scaled", Vector3(0, 0, 7), HomgPoint2D(20 + 100 * kPi / 2, 240, 1)},
      {"down", Vector3(0, 2, 0), HomgPoint2D(20 + 100 * kPi / 2, 240 + 150 * kPi / 2, 1)},
      {"forward half way", Vector3(-1, 0, 1), HomgPoint2D(20 + 100 * kPi / 4, 240, 1)},
      {"on the axis", Vector3(-1, 0, 0), HomgPoint2D(0, 0, 0)},
      {"centre", Vector3(0, 0, 0), HomgPoint2D(0, 0, 0)},
  };
  // For example, "forward half way" (−1, 0, 1) has θ = acos(1/√2) = π/4 and φ = 0, giving (20 +
  // 78.54, 240). "Ahead and scaled" shows that only the direction counts.
  for (const Case& c : cases) {
    const HomgPoint2D p = cam.ProjectLocal(c.X, false);
    // The third element is compared too, so the (0, 0, 0) of the axis and centre cases is checked.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-12) << c.what;
  }
}

TEST(GreatCirclesTest, UnprojectsPixelsToRays) {
  const ProjectionParametersGreatCircles cam = MakeCamera();
  ExpectNear(cam.UnProjectLocal(HomgPoint2D(20, 240), false), Vector3(-1, 0, 0), 0, "centre");
  ExpectNear(cam.UnProjectLocal(HomgPoint2D(20 + 100 * kPi, 240), false), Vector3(1, 0, 0), 0,
             "far pole");
  // cos(π/2) in doubles leaves about 6e-17 in x, hence the small tolerance here only.
  ExpectNear(cam.UnProjectLocal(HomgPoint2D(20 + 100 * kPi / 2, 240), false), Vector3(0, 0, 1),
             1e-15, "ahead");
  // φ beyond π, θ below 0: no ray, no point.
  const HomgPoint2D outside[] = {HomgPoint2D(100, 240 + 100 * kPi + 1), HomgPoint2D(10, 240)};
  // (100, 240 + 100π + 1) gives φ = π + 0.01, and (10, 240) gives θ = −0.1.
  for (const HomgPoint2D& p : outside) {
    ExpectNear(cam.UnProjectLocal(p, false), Vector3(0, 0, 0), 0, "outside");
    const HomgPoint3D X = cam.UnProjectToPoint(p, 2.0, false);
    EXPECT_EQ(X[0], 0);
    EXPECT_EQ(X[3], 0);
  }

  ProjectionParametersGreatCircles moved = MakeCamera();
  moved.SetC(Vector3(1, 2, 3));
  // The test expects the ray (0, 0, 1) at distance 2 from C = (1, 2, 3) to land at x 1, z 5 as a
  // finite point with w = 1.
  const HomgPoint3D X = moved.UnProjectToPoint(HomgPoint2D(20 + 100 * kPi / 2, 240), 2.0, false);
  EXPECT_NEAR(X[0], 1, 1e-12);
  EXPECT_NEAR(X[2], 5, 1e-12);
  EXPECT_EQ(X[3], 1);
}

// Pixel → ray → pixel over the image, in both directions of the aspect ratio.
TEST(GreatCirclesTest, UnprojectedPixelsProjectBack) {
  double worst = 0;
  for (double aspect : {1.0, 0.8, 1.25}) {
    const ProjectionParametersGreatCircles cam = MakeCamera(aspect);
    // Columns start at 21, just past the pole at 20, and stop before 20 + 100π. With a = 0.8 the
    // rows still reach only φ ≈ ±2.99, inside [−π, π].
    for (double y = 0.5; y < 480; y += 9.5) {
      for (double x = 21; x < 20 + 100 * kPi; x += 11.25) {
        const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(x, y), false);
        EXPECT_NEAR(ray.NormL2(), 1, 1e-12);
        // Scaling by 2.5 shows that projection ignores the ray's length.
        const HomgPoint2D p = cam.ProjectLocal(ray * 2.5, false);
        worst = std::max({worst, std::fabs(p[0] - x), std::fabs(p[1] - y)});
      }
    }
  }
  EXPECT_LT(worst, 1e-9);
}

TEST(GreatCirclesTest, OnlyPointsInFrontAreInTheImage) {
  const ProjectionParametersGreatCircles cam = MakeCamera();
  // p starts at −7 everywhere, so the test sees that a visible point overwrites it with third
  // element 1.
  HomgPoint2D p(-7, -7, -7);
  EXPECT_TRUE(cam.DoesPointProjectIntoImageLocal(Vector3(0.2, 0.1, 1), p, false));
  EXPECT_EQ(p[2], 1);
  // Behind the camera or beside it the pixel may lie inside, but the point is not seen.
  for (const Vector3& X : {Vector3(0.2, 0.1, -1), Vector3(0.2, 1, 0)}) {
    // ProjectLocal still gives a real pixel for both points, so the refusal comes from the z test.
    EXPECT_GT(cam.ProjectLocal(X, false)[0], 0);
    EXPECT_FALSE(cam.DoesPointProjectIntoImageLocal(X, p, false));
  }
  ProjectionParametersGreatCircles shifted = MakeCamera();
  shifted.SetPrincipalPoint(-100, 240);
  // (−1, 0, 0.5) has θ ≈ 0.464, so x ≈ −100 + 46.4 = −53.6. The point is in front but off the left
  // edge, and p still receives that pixel.
  EXPECT_FALSE(shifted.DoesPointProjectIntoImageLocal(Vector3(-1, 0, 0.5), p, false));
  EXPECT_LT(p[0], 0);
}

TEST(GreatCirclesTest, RescaleKeepsTheFieldOfView) {
  ProjectionParametersGreatCircles cam = MakeCamera();
  cam.Rescale(2.0, 17.0);
  EXPECT_EQ(cam.GetImageWidth(), 320u);
  EXPECT_EQ(cam.GetImageHeight(), 240u);
  EXPECT_DOUBLE_EQ(cam.GetFocalLength(), 50);
  EXPECT_DOUBLE_EQ(cam.GetAspectRatio(), 1);
  EXPECT_DOUBLE_EQ(cam.GetPrincipalX(), (20 + 0.5) / 2 - 0.5);
  EXPECT_DOUBLE_EQ(cam.GetPrincipalY(), (240 + 0.5) / 2 - 0.5);

  ProjectionParametersGreatCircles same = MakeCamera(1.25);
  // DoIntrinsicsDiffer compares f_ with ==, so rescaling to the same size must reproduce f_
  // exactly.
  same.Rescale(640u, 480u);
  const ProjectionParametersGreatCircles before = MakeCamera(1.25);
  EXPECT_FALSE(same.DoIntrinsicsDiffer(&before));
  ProjectionParametersGreatCircles squeezed = MakeCamera();
  // Halving only the height keeps f and halves a, taking the y scale f·a from 100 to 50.
  squeezed.Rescale(640u, 240u);
  EXPECT_DOUBLE_EQ(squeezed.GetFocalLength(), 100);
  EXPECT_DOUBLE_EQ(squeezed.GetAspectRatio(), 0.5);
}

TEST(GreatCirclesTest, CompareCopyAndStore) {
  const ProjectionParametersGreatCircles cam = MakeCamera(1.25);
  std::unique_ptr<ProjectionParametersBase> clone(cam.Clone());
  EXPECT_FALSE(cam.DoIntrinsicsDiffer(clone.get()));
  ProjectionParametersGreatCircles other = MakeCamera(1.25);
  other.SetFocalLength(101);
  EXPECT_TRUE(cam.DoIntrinsicsDiffer(&other));
  // Another model fails the cast in DoIntrinsicsDiffer and so counts as different.
  ProjectionParametersCylindric cylinder;
  EXPECT_TRUE(cam.DoIntrinsicsDiffer(&cylinder));

  testsupport::TempDir dir;
  Projection rig;
  rig.AddCamera(cam);
  ASSERT_EQ(rig.XMLWrite(dir.file("gc.proj")), 0);
  const std::string text = testsupport::ReadBytes(dir.file("gc.proj"));
  EXPECT_THAT(text, HasSubstr("<ProjectionParametersGreatCircles Version=\"0.1\" "
                              "focallengthTheta=\"100\">\n    <ProjectionParametersBase "
                              "Version=\"0.2\">"));
  Projection back;
  ASSERT_EQ(back.XMLRead(dir.file("gc.proj")), 0);
  EXPECT_FALSE(back.GetParameters(0)->DoIntrinsicsDiffer(&cam));

  // Without the attribute f is 0; without the base element the camera is refused.
  struct Case {
    const char* element;
    int result;
    const char* report;
  } cases[] = {
      {"<ProjectionParametersGreatCircles Version=\"0.1\"><ProjectionParametersBase "
       "Version=\"0.2\"/></ProjectionParametersGreatCircles>",
       0, ""},
      {"<ProjectionParametersGreatCircles Version=\"0.1\" focallengthTheta=\"3\"/>", -1,
       " : TARV::ProjectionParametersGreatCircles::XMLIn\n  Error in xml, no "
       "tagProjectionParametersBase\n"},
  };
  // Each case wraps its element in a one-camera Projection file and reads it while capturing
  // standard output. An empty expected report matches any output.
  for (const Case& c : cases) {
    testsupport::WriteBytes(dir.file("c.proj"), std::string("<Projection Version=\"0.1\">") +
                                                    c.element + "</Projection>");
    Projection read;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read.XMLRead(dir.file("c.proj")), c.result) << c.element;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(c.report));
    if (c.result == 0) {
      auto* gc = dynamic_cast<ProjectionParametersGreatCircles*>(read.GetParameters(0));
      ASSERT_NE(gc, nullptr);
      EXPECT_EQ(gc->GetFocalLength(), 0);
    }
  }
}

TEST(GreatCirclesDeathTest, UnprovidedOperationsStop) {
  const ProjectionParametersGreatCircles cam = MakeCamera();
  HomgPoint2D p(1, 2);
  KOV_EXPECT_DEATH_REPORT(cam.ProjectLocal(Vector3(0, 0, 1), p, false),
                          "ProjectionParametersGreatCircles::ProjectLocal\n  unfinished\n");
  KOV_EXPECT_DEATH_REPORT(cam.Distort(p),
                          "ProjectionParametersGreatCircles::Distort\n  unfinished");
  KOV_EXPECT_DEATH_REPORT(cam.Undistort(p),
                          "ProjectionParametersGreatCircles::Undistort\n  unfinished");
}

}  // namespace
}  // namespace TARV
