#include "Geometry/ProjectionParametersProjective.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <random>
#include <sstream>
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

// A rig read from a projection file whose only camera is projective with the given
// "MatrixRows" text; `result` is what reading returned.
struct ReadRig {
  Projection rig;
  int result = 0;
  std::string report;
  ProjectionParametersProjective* camera() const {
    return dynamic_cast<ProjectionParametersProjective*>(rig.GetParameters(0));
  }
};

std::unique_ptr<ReadRig> ReadMatrixRows(const std::string& rows) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.file("p.proj"),
                          "<Projection Version=\"0.1\"><ProjectionParametersProjective "
                          "Version=\"1.0\"><MatrixRows>" +
                              rows + "</MatrixRows></ProjectionParametersProjective></Projection>");
  auto read = std::make_unique<ReadRig>();
  read->report = ReportOf([&] { read->result = read->rig.XMLRead(dir.file("p.proj")); });
  return read;
}

std::string RowsOf(const PMatrix& P) {
  std::ostringstream text;
  text.precision(17);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) text << P[i][j] << " ";
  return text.str();
}

// OpenCV's decomposition of P: K, the world-to-camera R and the Euclidean centre.
struct OpenCVCamera {
  cv::Mat K, R, centre;
};

OpenCVCamera DecomposeWithOpenCV(const PMatrix& P) {
  cv::Mat Pcv(3, 4, CV_64F), C;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) Pcv.at<double>(i, j) = P[i][j];
  OpenCVCamera camera;
  cv::decomposeProjectionMatrix(Pcv, camera.K, camera.R, C);
  camera.centre = C.rowRange(0, 3) / C.at<double>(3);
  return camera;
}

TEST(ProjectiveTest, ProjectsWithoutNormalising) {
  const auto read = ReadMatrixRows("1 0 0 0\n 0 1 0 0\n 0 0 1 0");
  ASSERT_EQ(read->result, 0);
  const ProjectionParametersProjective* cam = read->camera();
  ASSERT_NE(cam, nullptr);
  const HomgPoint2D p = cam->ProjectLocal(Vector3(2, 4, 2), false);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 4);
  EXPECT_EQ(p[2], 2);
  const PMatrix P = cam->GetP();
  EXPECT_EQ(P[2][2], 1);
  EXPECT_EQ(P[0][3], 0);
  // The pose holds nothing else.
  EXPECT_EQ(cam->GetC().NormL2(), 0);
  EXPECT_TRUE(cam->GetR() == RMatrix());
}

TEST(ProjectiveTest, ReadsTwelveNumbers) {
  struct Case {
    const char* rows;
    int result;
    const char* report;
    double last;
  } cases[] = {
      {"1 2 3 4 5 6 7 8 9 10 11 12 13", 0, "", 12},
      {"1 2 3 4 5 6 7 8 9 10 11", -1,
       " : TARV::ProjectionParametersProjective::XMLIn\n  Error parsing XML code ...\n", 0},
      {"1 2 3 4 5 6 x 8 9 10 11 12", -1, "Error parsing XML code ...", 0},
  };
  for (const Case& c : cases) {
    const auto read = ReadMatrixRows(c.rows);
    EXPECT_EQ(read->result, c.result) << c.rows;
    EXPECT_THAT(read->report, HasSubstr(c.report)) << c.rows;
  }
  // The rig drops a camera that failed to read; the camera itself keeps the partial matrix.
  ProjectionParametersProjective cam;
  XMLIO io;
  xmlNodePtr node = io.create("ProjectionParametersProjective");
  io.addContent(io.addChildNode(node, "MatrixRows"), "1 2 3 4 5 6 7 8 9 10 11");
  EXPECT_THAT(ReportOf([&] { EXPECT_EQ(cam.XMLIn(node, io), -1); }),
              HasSubstr("Error parsing XML code ..."));
  EXPECT_EQ(cam.GetP()[2][2], 11);
  EXPECT_EQ(cam.GetP()[2][3], 0);

  xmlNodePtr empty = io.create("ProjectionParametersProjective");
  EXPECT_THAT(
      ReportOf([&] { EXPECT_EQ(cam.XMLIn(empty, io), -1); }),
      HasSubstr(" : TARV::ProjectionParametersProjective::XMLIn\n  Error in xml structure."));
  EXPECT_EQ(cam.GetP()[2][2], 11);
}

// P of a random camera against OpenCV's decomposition of the same matrix and its projectPoints;
// every pixel also comes back through the unprojection. A world point lands on the same pixel
// through the camera's and the rig's Project: P holds the pose, so they must not map the point
// through the pose before ProjectLocal applies P.
TEST(ProjectiveTest, MatchesOpenCVProjectionOfTheDecomposedMatrix) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  double worstOracle = 0, worstRoundTrip = 0, worstWorld = 0;
  for (int trial = 0; trial < 10; ++trial) {
    KMatrix K;
    K[0][0] = 700 + 200 * u(rng);
    K[1][1] = K[0][0] * (1 + 0.1 * u(rng));
    K[0][2] = 320 + 20 * u(rng);
    K[1][2] = 240 + 20 * u(rng);
    RMatrix R;
    R.SetFromEulerAnglesXYZ(3 * u(rng), 1.5 * u(rng), 3 * u(rng));
    const Vector3 C(5 * u(rng), 5 * u(rng), 5 * u(rng));
    PMatrix P;
    P.Compose(K, R, C);
    const auto read = ReadMatrixRows(RowsOf(P));
    ASSERT_EQ(read->result, 0);
    const ProjectionParametersProjective& cam = *read->camera();

    const OpenCVCamera decomposed = DecomposeWithOpenCV(P);
    cv::Mat rvec;
    cv::Rodrigues(decomposed.R, rvec);
    const cv::Mat tvec = -decomposed.R * decomposed.centre;

    std::vector<cv::Point3d> points;
    for (int i = 0; i < 50; ++i) {
      const Vector3 local(2 * u(rng), 2 * u(rng), 4 + 3 * u(rng));
      const Vector3 world = R * local + C;
      points.emplace_back(world[0], world[1], world[2]);
    }
    std::vector<cv::Point2d> expected;
    cv::projectPoints(points, rvec, tvec, decomposed.K, cv::noArray(), expected);
    for (size_t i = 0; i < points.size(); ++i) {
      HomgPoint2D p = cam.ProjectLocal(Vector3(points[i].x, points[i].y, points[i].z), false);
      p = HomgPoint2D(p[0] / p[2], p[1] / p[2], 1);
      worstOracle =
          std::max({worstOracle, std::fabs(p[0] - expected[i].x), std::fabs(p[1] - expected[i].y)});
      HomgPoint2D back = cam.ProjectLocal(cam.UnProjectLocal(p, false), false);
      worstRoundTrip = std::max({worstRoundTrip, std::fabs(back[0] / back[2] - p[0]),
                                 std::fabs(back[1] / back[2] - p[1])});
      const double w = 1 + (i % 3);  // homogeneous world points need not have w = 1
      const HomgPoint3D world(w * points[i].x, w * points[i].y, w * points[i].z, w);
      ReportOf([&] {
        for (const HomgPoint2D& q : {cam.Project(world), read->rig.Project(world, 0, false)})
          worstWorld = std::max({worstWorld, std::fabs(q[0] / q[2] - expected[i].x),
                                 std::fabs(q[1] / q[2] - expected[i].y)});
      });
    }
  }
  EXPECT_LT(worstOracle, 1e-8);
  EXPECT_LT(worstRoundTrip, 1e-9);
  EXPECT_LT(worstWorld, 1e-8);
}

// Unprojection through P against OpenCV's decomposition of P (centre C, principal axis): the
// camera's UnProjectToPoint lies in front at the given depth along the axis, as the perspective
// camera measures it; UnProjectToPointLocal and the rig's UnProjectToPoint at the given distance
// from C. Every point projects back onto its pixel, for P = [I | 0], a turned and moved camera,
// and that camera's P scaled by a negative factor (det M < 0); pixels with w = -2 as well.
TEST(ProjectiveTest, UnprojectsOntoThePixelsRayAtTheGivenDepth) {
  KMatrix K;
  K[0][0] = 800;
  K[1][1] = 760;
  K[0][1] = 2;
  K[0][2] = 330;
  K[1][2] = 250;
  RMatrix turned;
  turned.SetFromEulerAnglesXYZ(0.4, -2.5, 1.1);
  struct Case {
    const char* name;
    KMatrix K;
    RMatrix R;
    Vector3 C;
    double scale;
  } cases[] = {
      {"[I | 0]", KMatrix(), RMatrix(), Vector3(0, 0, 0), 1},
      {"turned and moved", K, turned, Vector3(3, -4, 12), 1},
      {"scaled by -2.5", K, turned, Vector3(3, -4, 12), -2.5},
  };
  const double pixels[][2] = {{20, 460}, {330, 250}, {610, 15}};
  for (const Case& c : cases) {
    PMatrix P;
    P.Compose(c.K, c.R, c.C);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) P[i][j] *= c.scale;
    const auto read = ReadMatrixRows(RowsOf(P));
    ASSERT_EQ(read->result, 0);
    const ProjectionParametersProjective& cam = *read->camera();

    const OpenCVCamera decomposed = DecomposeWithOpenCV(P);
    const cv::Mat& R = decomposed.R;
    const Vector3 centre(decomposed.centre.at<double>(0), decomposed.centre.at<double>(1),
                         decomposed.centre.at<double>(2));
    // OpenCV keeps K's diagonal positive, so a negative scale shows as det R = -1.
    const double front = cv::determinant(R) > 0 ? 1 : -1;
    const Vector3 axis(front * R.at<double>(2, 0), front * R.at<double>(2, 1),
                       front * R.at<double>(2, 2));
    // The oracle agrees with the camera P was made of (R turns camera into world axes).
    EXPECT_LT((axis - Vector3(c.R[0][2], c.R[1][2], c.R[2][2])).NormL2(), 1e-12) << c.name;
    EXPECT_LT((centre - c.C).NormL2(), 1e-12) << c.name;

    double worstPixel = 0, worstDepth = 0, worstDistance = 0, worstRay = 0;
    for (const auto& xy : pixels)
      for (double w : {1.0, -2.0})
        for (double d : {0.5, 4.0}) {
          const HomgPoint2D p(w * xy[0], w * xy[1], w);
          const HomgPoint3D X = cam.UnProjectToPoint(p, d, false);
          ASSERT_EQ(X[3], 1) << c.name;
          const Vector3 world(X[0], X[1], X[2]);
          worstDepth = std::max(worstDepth, std::fabs(axis.ScalarProduct(world - centre) - d));
          Vector3 rig, local = cam.UnProjectToPointLocal(p, d, false);
          const Vector3 ray = read->rig.UnProjectToRay(p, 0, false);
          ReportOf([&] { rig = read->rig.UnProjectToPoint(p, d, 0, false); });
          // Local and rig points: at distance d, in front for w > 0 as a perspective ray.
          for (const Vector3& Y : {local, rig}) {
            worstDistance = std::max(worstDistance, std::fabs((Y - centre).NormL2() - d));
            EXPECT_GT(w * axis.ScalarProduct(Y - centre), 0) << c.name;
          }
          worstRay =
              std::max(worstRay, (ray * (1 / ray.NormL2()) - (rig - centre) * (1 / d)).NormL2());
          for (const Vector3& Y : {world, local, rig}) {
            const HomgPoint2D q = cam.ProjectLocal(Y, false);
            worstPixel = std::max(
                {worstPixel, std::fabs(q[0] / q[2] - xy[0]), std::fabs(q[1] / q[2] - xy[1])});
          }
        }
    EXPECT_LT(worstPixel, 1e-9) << c.name;
    EXPECT_LT(worstDepth, 1e-12) << c.name;
    EXPECT_LT(worstDistance, 1e-12) << c.name;
    EXPECT_LT(worstRay, 1e-12) << c.name;
  }
}

// With P = [I | 0], read or never given, a pixel's point at depth d is (x d / w, y d / w, d), and
// a pixel with w = 0 or a P whose centre lies at infinity has no such point.
TEST(ProjectiveTest, UnprojectsThroughTheIdentityAndFailsWithoutACentre) {
  const auto identity = ReadMatrixRows("1 0 0 0 0 1 0 0 0 0 1 0");
  const auto affine = ReadMatrixRows("1 0 0 0 0 1 0 0 0 0 0 1");
  const ProjectionParametersProjective unset;
  const auto failed = [](const HomgPoint3D& X) {
    return X[0] == 0 && X[1] == 0 && X[2] == 0 && X[3] == 0;
  };
  for (const ProjectionParametersProjective* cam :
       {static_cast<const ProjectionParametersProjective*>(identity->camera()), &unset}) {
    const HomgPoint3D X = cam->UnProjectToPoint(HomgPoint2D(3, -1, 2), 4, false);
    EXPECT_EQ(X[0], 6);
    EXPECT_EQ(X[1], -2);
    EXPECT_EQ(X[2], 4);
    EXPECT_EQ(X[3], 1);
    EXPECT_TRUE(failed(cam->UnProjectToPoint(HomgPoint2D(3, -1, 0), 4, false)));
  }
  EXPECT_TRUE(failed(affine->camera()->UnProjectToPoint(HomgPoint2D(3, -1, 2), 4, false)));
}

TEST(ProjectiveTest, CopiesAndRigFilesKeepP) {
  const auto read = ReadMatrixRows("1.5 0.25 320 7 0 2 240 -3 0 0.001 1 0.5");
  ASSERT_EQ(read->result, 0);
  const ProjectionParametersProjective& cam = *read->camera();
  const Vector3 X(0.3, -0.2, 5);
  const HomgPoint2D expected = cam.ProjectLocal(X, false);

  ProjectionParametersProjective assigned;
  assigned = cam;
  std::unique_ptr<ProjectionParametersBase> clone(cam.Clone());
  Projection rigCopy(read->rig);
  const ProjectionParametersBase* copies[] = {&assigned, clone.get(), rigCopy.GetParameters(0)};
  for (const ProjectionParametersBase* copy : copies) {
    const HomgPoint2D p = copy->ProjectLocal(X, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], expected[i]);
  }
  // Comparing rigs reaches the cameras' comparisons: reported, and a copy does not differ.
  bool intrinsics = true, extrinsics = true;
  const std::string report = ReportOf([&] {
    intrinsics = rigCopy.DoIntrinsicsDiffer(read->rig);
    extrinsics = rigCopy.DoExtrinsicsDiffer(read->rig);
  });
  EXPECT_THAT(report, HasSubstr("cannot compare intrinsics for this parameter type"));
  EXPECT_THAT(report, HasSubstr("cannot compare extriniscs for this parameter type"));
  EXPECT_FALSE(intrinsics);
  EXPECT_FALSE(extrinsics);
  ProjectionParametersPerspective perspective;
  ReportOf([&] {
    EXPECT_TRUE(cam.DoIntrinsicsDiffer(&perspective));
    EXPECT_TRUE(cam.DoExtrinsicsDiffer(&perspective));
  });

  // Written with six significant digits.
  testsupport::TempDir dir;
  ASSERT_EQ(read->rig.XMLWrite(dir.file("back.proj")), 0);
  EXPECT_THAT(testsupport::ReadBytes(dir.file("back.proj")),
              HasSubstr("<ProjectionParametersProjective Version=\"1\">\n    <MatrixRows>1.5 0.25 "
                        "320 7 0 2 240 -3 0 0.001 1 0.5 </MatrixRows>"));
  Projection back;
  ASSERT_EQ(back.XMLRead(dir.file("back.proj")), 0);
  const HomgPoint2D p = back.GetParameters(0)->ProjectLocal(X, false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], expected[i]);
}

TEST(ProjectiveTest, PoseSettersAndCovarianceAreReported) {
  const auto read = ReadMatrixRows("1 0 0 1 0 1 0 2 0 0 1 3");
  ProjectionParametersProjective& cam = *read->camera();
  const std::string report = ReportOf([&] {
    cam.SetC(Vector3(7, 7, 7));
    RMatrix R;
    R.SetFromEulerAnglesXYZ(0.1, 0.2, 0.3);
    cam.SetR(R);
  });
  EXPECT_THAT(report, HasSubstr("ProjectionParametersProjective::SetC\n  dont call this for "
                                "projective !\n"));
  EXPECT_THAT(report, HasSubstr("ProjectionParametersProjective::SetR\n  dont call this for "
                                "projective !\n"));
  EXPECT_EQ(cam.GetP()[2][3], 3);
  EXPECT_EQ(cam.GetP()[0][0], 1);

  const ProjectionParametersProjective& constCam = cam;
  Matrix3x3<double> cov(MatrixIdentity);
  Matrix3x3<double> out(MatrixIdentity);
  EXPECT_THAT(
      ReportOf([&] { out = constCam.UnProjectCovLocal(HomgPoint2D(1, 2), cov, false, true); }),
      HasSubstr("covariance propagation for projective space not implemented"));
  EXPECT_TRUE(out == Matrix3x3<double>(MatrixZero));
}

TEST(ProjectiveDeathTest, UnprovidedOperationsStop) {
  ProjectionParametersProjective cam;
  HomgPoint2D p(1, 2);
  KOV_EXPECT_DEATH_REPORT(cam.ProjectLocal(Vector3(0, 0, 1), p, false),
                          "ProjectionParametersProjective::ProjectLocal\n  unfinished\n");
  KOV_EXPECT_DEATH_REPORT(cam.Distort(p), "ProjectionParametersProjective::Distort\n  unfinished");
  KOV_EXPECT_DEATH_REPORT(cam.Undistort(p),
                          "ProjectionParametersProjective::Undistort\n  unfinished");
  KOV_EXPECT_DEATH_REPORT(cam.Rescale(2.0, 0.0),
                          "ProjectionParametersProjective::Rescale\n  unimplemented");
  KOV_EXPECT_DEATH_REPORT(cam.Rescale(320u, 240u),
                          "ProjectionParametersProjective::Rescale\n  unimplemented");
}

}  // namespace
}  // namespace TARV
