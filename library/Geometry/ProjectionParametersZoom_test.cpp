/*
 * Tests the zoom camera against hand-computed interpolation values and against OpenCV's
 * projectPoints and undistortPoints as oracles. Further tests cover copying, K rebuilds from
 * aspect ratio and principal point, the XML round trip and the operations that stop the program.
 * ZoomAt opens the protected lookup so a test can place the camera at any zoom, and MakeLens
 * builds the shared three-step table. Each test builds its own cameras, so no state passes between
 * tests.
 */
#include "Geometry/ProjectionParametersZoom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <random>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Math/MathTestHelpers.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersPerspective.h"

namespace TARV {
namespace {

using testing::HasSubstr;

using testsupport::ReportOf;

// Reaches the current zoom, which no public operation sets.
class ZoomAt : public ProjectionParametersZoom {
 public:
  // Repeats the steps of ResetZoom_ for a chosen zoom. The lookup must come before UpdateK_,
  // because the lookup sets the focal length that K is built from. Without UpdateK_, K would keep
  // the previous focal length.
  void MoveTo(double zoom) {
    zoom_ = zoom;
    focalLength_ = GetFocallengthForZoom_();
    UpdateK_();
  }
};

// A 640 x 480 lens from 1000 pixels at zoom 10 down to 500 pixels at zoom 5 and 400 at zoom 2.
ZoomAt MakeLens(double aspect = 1.0) {
  // Image size, principal point and aspect ratio are set before the steps. Each AddZoomStep
  // rebuilds K at zoom 10, so K already includes them.
  ZoomAt cam;
  cam.SetImageSize(640, 480);
  cam.SetPrincipalPoint(330, 250);
  cam.SetAspectRatio(aspect);
  EXPECT_EQ(cam.AddZoomStep(10, 1000, -0.2, 0.1, 0.001, -0.002), 0);
  EXPECT_EQ(cam.AddZoomStep(5, 500, -0.1, 0.05, 0.002, 0.001), 0);
  // The last step has all-zero coefficients, which later tests use to reach the path where no
  // distortion is applied.
  EXPECT_EQ(cam.AddZoomStep(2, 400, 0.0, 0.0, 0.0, 0.0), 0);
  return cam;
}

void ExpectDistortion(const ProjectionParametersZoom& cam, double k1, double k2, double p1,
                      double p2, const std::string& what) {
  double a, b, c, d;
  cam.GetDistortion(a, b, c, d);
  EXPECT_NEAR(a, k1, 1e-15) << what;
  EXPECT_NEAR(b, k2, 1e-15) << what;
  EXPECT_NEAR(c, p1, 1e-15) << what;
  EXPECT_NEAR(d, p2, 1e-15) << what;
}

TEST(ZoomTest, TableStartsAtTheLargestZoom) {
  // An aspect ratio of 1.5 makes K[1][1] = 1.5 · 1000 = 1500.
  const ZoomAt cam = MakeLens(1.5);
  EXPECT_EQ(cam.GetZoom(), 10);
  EXPECT_EQ(cam.GetFocalLength(), 1000);
  ExpectDistortion(cam, -0.2, 0.1, 0.001, -0.002, "first step");
  const KMatrix K = cam.GetK();
  EXPECT_EQ(K[0][0], 1000);
  EXPECT_EQ(K[1][1], 1500);
  EXPECT_EQ(K[0][2], 330);
  EXPECT_EQ(K[1][2], 250);
  EXPECT_EQ(K[0][1], 0);

  ProjectionParametersZoom single;
  // A one-row table puts the camera at that row, with its focal length and coefficients copied
  // unchanged.
  EXPECT_EQ(single.AddZoomStep(3, 700, 0.1, 0.2, 0.3, 0.4), 0);
  EXPECT_EQ(single.GetFocalLength(), 700);
  ExpectDistortion(single, 0.1, 0.2, 0.3, 0.4, "single step");
}

TEST(ZoomTest, StepsOnlyDescend) {
  ZoomAt cam = MakeLens();
  int result = 0;
  // A zoom of 12 lies above the last step (2), so the step is refused. ReportOf captures the
  // report text.
  EXPECT_THAT(ReportOf([&] { result = cam.AddZoomStep(12, 1, 0, 0, 0, 0); }),
              HasSubstr(" : TARV::ProjectionParametersZoom::AddZoomStep\n  Zoom parameters only "
                        "in descending order.\n"));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(cam.GetZoomSteps().size(), 3u);
  EXPECT_EQ(cam.AddZoomStep(2, 300, 0, 0, 0, 0), 0);  // equal to the last is fine
  EXPECT_EQ(cam.GetZoomSteps().size(), 4u);

  cam.ClearZoomSteps();
  EXPECT_TRUE(cam.GetZoomSteps().empty());
  // The 1000 here is the focal length from zoom 10, still held after the table is emptied.
  EXPECT_EQ(cam.GetFocalLength(), 1000);  // current values stay
}

TEST(ZoomTest, InterpolatesBetweenNeighbouringSteps) {
  // Zoom 7.5 lies halfway between 10 and 5 (t = 0.5). Zoom 3 lies between 5 and 2 with t = 1 − (3
  // − 2)/(5 − 2) = 2/3, so f = 500 + 2/3·(400 − 500) = 433.33 and k1 = −0.1 + 2/3·0.1 = −0.0333.
  struct Case {
    double zoom, focal, k1, k2, p1, p2;
  } cases[] = {
      {10, 1000, -0.2, 0.1, 0.001, -0.002},
      {12, 1000, -0.2, 0.1, 0.001, -0.002},  // clamped to the first step
      {7.5, 750, -0.15, 0.075, 0.0015, -0.0005},
      {5, 500, -0.1, 0.05, 0.002, 0.001},
      {3, 433.33333333333331, -0.0333333333333333, 0.0166666666666667, 0.000666666666666667,
       0.000333333333333333},
  };
  ZoomAt cam = MakeLens();
  for (const Case& c : cases) {
    cam.MoveTo(c.zoom);
    EXPECT_NEAR(cam.GetFocalLength(), c.focal, 1e-9) << c.zoom;
    double k1, k2, p1, p2;
    cam.GetDistortion(k1, k2, p1, p2);
    EXPECT_NEAR(k1, c.k1, 1e-12) << c.zoom;
    EXPECT_NEAR(k2, c.k2, 1e-12) << c.zoom;
    EXPECT_NEAR(p1, c.p1, 1e-12) << c.zoom;
    EXPECT_NEAR(p2, c.p2, 1e-12) << c.zoom;
    EXPECT_NEAR(cam.GetK()[0][0], c.focal, 1e-9);
  }
  // Below every step: the last focal length, the distortion stays.
  cam.MoveTo(5);
  // The step at zoom 2 has zero coefficients, so the earlier move to 5 sets a nonzero, known
  // distortion whose survival can be told apart from a fresh lookup.
  cam.MoveTo(1);
  EXPECT_EQ(cam.GetFocalLength(), 400);
  ExpectDistortion(cam, -0.1, 0.05, 0.002, 0.001, "below the table");
}

// The Brown model is OpenCV's: projectPoints with K and (k1, k2, p1, p2) is the oracle.
TEST(ZoomTest, MatchesOpenCVProjectPoints) {
  // A fixed seed makes the random points the same on every run.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  double worstOracle = 0, worstIdeal = 0, worstDistorted = 0;
  // Zoom 10 hits a step exactly, while 8 and 4 are interpolated in the two different intervals.
  for (double zoom : {10.0, 8.0, 4.0}) {
    ZoomAt cam = MakeLens(1.1);
    cam.MoveTo(zoom);
    double k1, k2, p1, p2;
    cam.GetDistortion(k1, k2, p1, p2);
    // The oracle's K is built by hand from the same focal length, aspect ratio 1.1 and principal
    // point (330, 250) that the camera uses.
    const cv::Mat K = (cv::Mat_<double>(3, 3) << cam.GetFocalLength(), 0, 330, 0,
                       1.1 * cam.GetFocalLength(), 250, 0, 0, 1);
    const cv::Mat distortion = (cv::Mat_<double>(1, 4) << k1, k2, p1, p2);
    std::vector<cv::Point3d> points;
    // Each z lies in [0.5, 1.5], so every point is in front of the camera and w is never near
    // zero.
    for (int i = 0; i < 100; ++i) points.emplace_back(0.3 * u(rng), 0.2 * u(rng), 1 + u(rng) * 0.5);
    std::vector<cv::Point2d> expected;
    // Zero rotation and translation make the world frame of projectPoints equal the camera's local
    // frame.
    cv::projectPoints(points, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, distortion, expected);
    for (size_t i = 0; i < points.size(); ++i) {
      const Vector3 X(points[i].x, points[i].y, points[i].z);
      const HomgPoint2D p = cam.ProjectLocal(X, false);
      EXPECT_EQ(p[2], 1);
      worstOracle =
          std::max({worstOracle, std::fabs(p[0] - expected[i].x), std::fabs(p[1] - expected[i].y)});
      // Back and forth: exact without distortion, the converged undistortion with it.
      const HomgPoint2D ideal = cam.ProjectLocal(X, true);
      // Without distortion the round trip tests only K and Kinv.
      const HomgPoint2D idealBack = cam.ProjectLocal(cam.UnProjectLocal(ideal, true), true);
      worstIdeal = std::max(
          {worstIdeal, std::fabs(idealBack[0] - ideal[0]), std::fabs(idealBack[1] - ideal[1])});
      // With distortion the round trip also tests that Undistort inverts Distort.
      const HomgPoint2D back = cam.ProjectLocal(cam.UnProjectLocal(p, false), false);
      worstDistorted =
          std::max({worstDistorted, std::fabs(back[0] - p[0]), std::fabs(back[1] - p[1])});
    }
  }
  EXPECT_LT(worstOracle, 1e-9);
  EXPECT_LT(worstIdeal, 1e-9);
  EXPECT_LT(worstDistorted, 1e-9);
}

// Five fixed-point rounds of undistortion missed by 5.3e-4 px after unprojecting and projecting
// again; the iteration now runs to convergence, so every pixel of the image comes back and the
// ray is OpenCV's converged undistortion.
TEST(ZoomTest, UnprojectionIsExactOverTheWholeImage) {
  std::vector<cv::Point2d> pixels;
  for (int v = 0; v < 480; v += 3)
    for (int u = 0; u < 640; u += 3) pixels.emplace_back(u, v);
  // The grid rows stop at 477 because 479 is not a multiple of 3, so the far corner is added by
  // hand.
  pixels.emplace_back(639, 479);
  for (double zoom : {10.0, 7.0, 4.0}) {
    ZoomAt cam = MakeLens(1.1);
    cam.MoveTo(zoom);
    const double f = cam.GetFocalLength();
    double k1, k2, p1, p2;
    cam.GetDistortion(k1, k2, p1, p2);
    const cv::Mat K = (cv::Mat_<double>(3, 3) << f, 0, 330, 0, 1.1 * f, 250, 0, 0, 1);
    const cv::Mat distortion = (cv::Mat_<double>(1, 4) << k1, k2, p1, p2);
    std::vector<cv::Point2d> oracle;
    cv::undistortPoints(
        pixels, oracle, K, distortion, cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 1000, 1e-10));
    double worstRoundTrip = 0, worstOracle = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(pixels[i].x, pixels[i].y, 1), false);
      const HomgPoint2D back = cam.ProjectLocal(ray, false);
      worstRoundTrip =
          std::max(worstRoundTrip, std::hypot(back[0] - pixels[i].x, back[1] - pixels[i].y));
      // undistortPoints returns normalised coordinates, so the ray is divided by its z and the
      // difference is scaled by f into pixels.
      worstOracle = std::max(worstOracle, f * std::hypot(ray[0] / ray[2] - oracle[i].x,
                                                         ray[1] / ray[2] - oracle[i].y));
    }
    EXPECT_LT(worstRoundTrip, 1e-9) << "zoom " << zoom;
    EXPECT_LT(worstOracle, 1e-8) << "zoom " << zoom;
  }
}

TEST(ZoomTest, DistortionLeavesPointsAloneWithoutCoefficients) {
  ZoomAt cam = MakeLens();
  // At zoom 2 every coefficient is zero, so both calls leave the points alone, including the
  // unnormalised one with w = 2 and the one at infinity with w = 0.
  cam.MoveTo(2);
  for (HomgPoint2D p : {HomgPoint2D(4, 6, 2), HomgPoint2D(100, 7, 1), HomgPoint2D(3, 4, 0)}) {
    const HomgPoint2D before = p;
    cam.Distort(p);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], before[i]);
    cam.Undistort(p);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], before[i]);
  }
  // With distortion an unnormalised point is normalised first.
  cam.MoveTo(10);
  // (660, 500, 2) normalises to the principal point (330, 250), where r = 0 and distortion has no
  // effect, so the round trip returns there.
  HomgPoint2D p(660, 500, 2);
  cam.Undistort(p);
  HomgPoint2D q = p;
  cam.Distort(q);
  EXPECT_EQ(p[2], 1);
  EXPECT_NEAR(q[0], 330, 1e-3);
  EXPECT_NEAR(q[1], 250, 1e-3);

  // For z = 0, K X = (1000·1, 1000·2, 0), and the zero w leaves x and y unscaled.
  const HomgPoint2D side = cam.ProjectLocal(Vector3(1, 2, 0), true);
  EXPECT_EQ(side[0], 1000);
  EXPECT_EQ(side[1], 2000);
  EXPECT_EQ(side[2], 0);
}

TEST(ZoomTest, CopiesCarryTheTable) {
  ZoomAt lens = MakeLens(1.2);
  lens.MoveTo(7);
  // The copy is made three ways: the full assignment operator, the virtual Clone, and a Projection
  // copied through its camera list.
  const ProjectionParametersZoom& cam = lens;
  ProjectionParametersZoom assigned;
  assigned = cam;
  std::unique_ptr<ProjectionParametersBase> clone(cam.Clone());
  Projection rig;
  rig.AddCamera(cam);
  Projection rigCopy(rig);
  const Vector3 X(0.2, -0.1, 1.5);
  const HomgPoint2D expected = cam.ProjectLocal(X, false);
  const ProjectionParametersBase* copies[] = {&assigned, clone.get(), rigCopy.GetParameters(0)};
  for (const ProjectionParametersBase* copy : copies) {
    const auto* zoom = dynamic_cast<const ProjectionParametersZoom*>(copy);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetZoomSteps().size(), 3u);
    EXPECT_EQ(zoom->GetZoom(), 7);
    const HomgPoint2D p = copy->ProjectLocal(X, false);
    // Exact equality holds because every copy carries K_ and the distortion unchanged.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], expected[i]);
  }
  bool differ = true;
  // The report appears even though the two rigs are equal.
  EXPECT_THAT(ReportOf([&] { differ = rigCopy.DoIntrinsicsDiffer(rig); }),
              HasSubstr("No full implementation available for this class"));
  EXPECT_FALSE(differ);
  ProjectionParametersPerspective perspective;
  // ReportOf swallows the report. A perspective camera is not a zoom camera, so the result is
  // true.
  ReportOf([&] { EXPECT_TRUE(cam.DoIntrinsicsDiffer(&perspective)); });
}

TEST(ZoomTest, AspectRatioAndPrincipalPointRebuildK) {
  // Only the ProjectionParametersZoom part of the returned ZoomAt is kept, which is all this test
  // needs.
  ProjectionParametersZoom cam = MakeLens();
  cam.SetAspectRatio(2.0);
  EXPECT_EQ(cam.GetK()[1][1], 2000);
  // The first value, 99, is ignored, so the aspect ratio becomes 0.5 and K[1][1] = 0.5 · 1000.
  cam.SetAspectRatio(99.0, 0.5);
  EXPECT_EQ(cam.GetAspectRatio(), 0.5);
  EXPECT_EQ(cam.GetK()[1][1], 500);
  cam.SetPrincipalPoint(1, 2);
  EXPECT_EQ(cam.GetK()[0][2], 1);
  EXPECT_EQ(cam.GetK()[1][2], 2);
  cam.SetC(Vector3(1, 2, 3));
  cam.SetQ(Quaternion(0, 0, 0, 1));
  const PMatrix P = cam.GetP();
  // The expected entry is K's first row (1000, 0, 1) times −C = −(1, 2, 3) under an identity
  // rotation.
  EXPECT_NEAR(P[0][3], -(1000 * 1 + 1 * 3), 1e-9);
}

TEST(ZoomTest, ProjectionFileKeepsTheTableInOrder) {
  testsupport::TempDir dir;
  Projection rig;
  rig.AddCamera(MakeLens());
  ASSERT_EQ(rig.XMLWrite(dir.file("zoom.proj")), 0);
  // The attributes appear in the order XMLOut writes them.
  EXPECT_THAT(testsupport::ReadBytes(dir.file("zoom.proj")),
              HasSubstr("<ZoomStep Zoom=\"10\" Focallength=\"1000\" k1=\"-0.2\" k2=\"0.1\" "
                        "p1=\"0.001\" p2=\"-0.002\"/>"));
  Projection back;
  ASSERT_EQ(back.XMLRead(dir.file("zoom.proj")), 0);
  const auto* zoom = dynamic_cast<const ProjectionParametersZoom*>(back.GetParameters(0));
  ASSERT_NE(zoom, nullptr);
  ASSERT_EQ(zoom->GetZoomSteps().size(), 3u);
  EXPECT_EQ(zoom->GetZoomSteps()[1].Focallength, 500);
  EXPECT_EQ(zoom->GetZoomSteps()[2].Zoom, 2);
  // The camera read back sits at the first step, zoom 10.
  EXPECT_EQ(zoom->GetFocalLength(), 1000);
  EXPECT_EQ(zoom->GetK()[0][2], 330);

  // Ascending steps are taken as they stand; no base element is refused.
  struct Case {
    const char* body;
    int result;
    double focal;
  } cases[] = {
      {"<ProjectionParametersBase Version=\"0.2\"/><ZoomStep Zoom=\"1\" Focallength=\"100\"/>"
       "<Other/><ZoomStep Zoom=\"4\" Focallength=\"400\"/>",
       0, 100},
      {"<ZoomStep Zoom=\"1\" Focallength=\"100\"/>", -1, 0},
  };
  for (const Case& c : cases) {
    testsupport::WriteBytes(dir.file("c.proj"),
                            std::string("<Projection Version=\"0.1\"><ProjectionParametersZoom "
                                        "Version=\"1.0\">") +
                                c.body + "</ProjectionParametersZoom></Projection>");
    Projection read;
    const std::string report =
        ReportOf([&] { EXPECT_EQ(read.XMLRead(dir.file("c.proj")), c.result) << c.body; });
    if (c.result == 0) {
      const auto* z = dynamic_cast<const ProjectionParametersZoom*>(read.GetParameters(0));
      ASSERT_NE(z, nullptr);
      EXPECT_EQ(z->GetZoomSteps().size(), 2u);
      EXPECT_EQ(z->GetFocalLength(), c.focal);
      // A valid file produces no report at all.
      EXPECT_EQ(report, "");
    } else {
      EXPECT_THAT(report, HasSubstr("ProjectionParametersZoom::XMLIn\n  Error in xml, no "
                                    "tagProjectionParametersBase\n"));
    }
  }
}

TEST(ZoomDeathTest, UnprovidedOperationsStop) {
  ProjectionParametersZoom cam = MakeLens();
  HomgPoint2D p(1, 2);
  // Each call must print its report and then terminate the process.
  KOV_EXPECT_DEATH_REPORT(cam.ProjectLocal(Vector3(0, 0, 1), p, false),
                          "ProjectionParametersZoom::ProjectLocal\n  unfinished\n");
  KOV_EXPECT_DEATH_REPORT(cam.Rescale(2.0, 0.0),
                          "ProjectionParametersZoom::Rescale\n  unimplemented");
  KOV_EXPECT_DEATH_REPORT(cam.Rescale(320u, 240u),
                          "ProjectionParametersZoom::Rescale\n  unimplemented");
}

}  // namespace
}  // namespace TARV
