/*
 * Tests the camera rig. It checks global poses composed from the stored relative ones, projection
 * and unprojection across cameras, operations that are reported for cameras other than 0, adding
 * perspective and spherical cameras, comparison, copy and assignment, and the XML file round trip
 * with its failure cases. The helpers build rotations from Euler angles, poses from a rotation and
 * a centre, and distortion-free perspective cameras. ReportOf captures the text a call reports.
 * The TwoCameraRig fixture adds two cameras by their world poses and shares one world point with
 * its tests.
 */
#include "Geometry/Projection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace TARV {
namespace {

using testing::HasSubstr;

// π/2 to double precision, so it can be compared exactly with MaxCamAngle and the angle table.
constexpr double kHalfPi = 1.5707963267948966;

using testsupport::ReportOf;

// Compares element by element; a tolerance of 0 demands exact equality.
void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

void ExpectNear(const Matrix3x3<double>& a, const Matrix3x3<double>& b, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

RMatrix Rotation(double x, double y, double z) {
  RMatrix R;
  R.SetFromEulerAnglesXYZ(x, y, z);
  return R;
}

// The pose is set from a quaternion and a centre, so the rotation is converted to a quaternion
// first.
Pose MakePose(const RMatrix& R, const Vector3& c) {
  Quaternion q;
  R.GetQuaternion(q);
  Pose pose;
  pose.SetQC(q, c);
  return pose;
}

// 640 x 480, f = 500, principal point (320, 240), placed in the world. Without distortion, so
// that unprojection inverts projection to rounding.
ProjectionParametersPerspective MakePerspective(const Pose& pose) {
  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(500);
  cam.SetPrincipalPoint(320, 240);
  cam.SetPose(pose);
  return cam;
}

TEST(RigTest, SingleCameraAtTheOriginProjectsLikeTheCamera) {
  Projection rig;
  rig.AddCamera(MakePerspective(Pose()));
  // The first camera's global centre is its own stored centre.
  ExpectNear(rig.GetGlobalC(0), Vector3(0, 0, 0), 0);
  const Vector3 X(0.3, -0.2, 4);
  const HomgPoint2D expected = rig.GetParameters(0)->ProjectLocal(X, false);
  // With w = 1 the homogeneous point equals X, so the rig must match the camera's local
  // projection.
  ExpectNear(rig.Project(HomgPoint3D(X[0], X[1], X[2], 1), 0, false), expected, 1e-12);
  // A homogeneous point with w = 2 is the same point.
  ExpectNear(rig.Project(HomgPoint3D(0.6, -0.4, 8, 2), 0, false), expected, 1e-12);
}

TEST(RigTest, GlobalPosesOfTheSecondCamera) {
  // Camera 0 at (1, 0, 0) turned 90° about z; camera 1 one unit along camera 0's x axis.
  Projection rig;
  const RMatrix R0 = Rotation(0, 0, kHalfPi);
  rig.AddCamera(MakePerspective(MakePose(R0, Vector3(1, 0, 0))));
  rig.AddCamera(MakePerspective(MakePose(RMatrix(), Vector3(1, 0, 0))));
  // Camera 1's stored centre (1, 0, 0) is in camera 0's frame. R0 turns x into y, so the global
  // centre is (1, 0, 0) + R0·(1, 0, 0) = (1, 1, 0).
  ExpectNear(rig.GetGlobalC(1), Vector3(1, 1, 0), 1e-15);
  ExpectNear(rig.GetGlobalR(1), R0, 1e-15);
  // GetC and GetR return the stored relative values, not the global ones.
  ExpectNear(rig.GetC(1), Vector3(1, 0, 0), 0);
  ExpectNear(rig.GetR(1), RMatrix(), 1e-15);

  // A turned second camera composes both rotations.
  const RMatrix R1 = Rotation(0.3, -0.2, 0.1);
  rig.SetPose(MakePose(R1, Vector3(0, 2, 0)), 1);
  // R0 turns the new relative centre (0, 2, 0) into (−2, 0, 0). Adding camera 0's (1, 0, 0) gives
  // (−1, 0, 0).
  ExpectNear(rig.GetGlobalC(1), Vector3(1 - 2, 0, 0), 1e-15);
  // The global rotation applies camera 0's rotation first: R0 · R1.
  ExpectNear(rig.GetGlobalR(1), R0 * R1, 1e-15);
  ExpectNear(rig.GetPose(1).GetR(), R1, 1e-15);
}

// Two cameras added with their world poses A and B, and a world point both see.
class TwoCameraRig : public testing::Test {
 protected:
  void SetUp() override {
    // Order matters here: camA becomes camera 0, and camB is stored relative to it.
    rig_.AddCameraGlobal(camA_);
    rig_.AddCameraGlobal(camB_);
  }
  ProjectionParametersPerspective camA_ =
      MakePerspective(MakePose(Rotation(0.1, 0.2, -0.3), Vector3(1, 2, 3)));
  ProjectionParametersPerspective camB_ =
      MakePerspective(MakePose(Rotation(-0.2, 0.4, 0.5), Vector3(1.5, 2.2, 2.9)));
  HomgPoint3D X_{1.4, 2.5, 9, 1};
  Projection rig_;
};

TEST_F(TwoCameraRig, AddCameraGlobalStoresTheSecondPoseRelativeToTheFirst) {
  ASSERT_EQ(rig_.GetNumCameras(), 2u);
  ExpectNear(rig_.GetC(0), camA_.GetC(), 0);
  // Composing the stored relative pose gives back B's world pose, to rounding.
  ExpectNear(rig_.GetGlobalC(1), camB_.GetC(), 1e-14);
  ExpectNear(rig_.GetGlobalR(1), camB_.GetR(), 1e-14);
  // Stored: A⁻¹ ∘ B.
  const Matrix3x3<double> RA = camA_.GetR();
  // The relative rotation is RAᵀ·RB, and the relative centre is RAᵀ·(CB − CA).
  ExpectNear(rig_.GetR(1), RA.Transpose() * camB_.GetR(), 1e-14);
  ExpectNear(rig_.GetC(1), RA.Transpose() * (camB_.GetC() - camA_.GetC()), 1e-14);
  // The covariance of the added camera is the zero one.
  const Matrix<double> cov = rig_.GetPose(1).GetCovariance();
  // The pose covariance is 7×7, and every entry is zero.
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) EXPECT_EQ(cov[i][j], 0.0);
}

TEST_F(TwoCameraRig, RaysAndPointsThroughEitherCamera) {
  const Vector3 point = X_.GetEuclidean();
  // The distances from each centre let the tests place unprojected points exactly at X.
  const double distA = (point - camA_.GetC()).NormL2(), distB = (point - camB_.GetC()).NormL2();
  const HomgPoint2D pA = camA_.Project(X_, false), pB = camB_.Project(X_, false);
  const Matrix3x3<double> RA = camA_.GetR(), RB = camB_.GetR();
  // The point in each camera's frame is Rᵀ·(X − C).
  const Vector3 inA = RA.Transpose() * (point - camA_.GetC());
  const Vector3 inB = RB.Transpose() * (point - camB_.GetC());

  // UnProjectToRay gives the unit world direction from the camera's global centre towards the
  // pixel's point.
  ExpectNear(rig_.UnProjectToRay(pB, 1, false), (point - camB_.GetC()) / distB, 1e-9);
  ExpectNear(rig_.UnProjectToRay(pA, 0, false), (point - camA_.GetC()) / distA, 1e-9);
  // The point is the centre plus dist times the ray, so distB lands on X. A distance of 0 gives
  // the centre itself.
  ExpectNear(rig_.UnProjectToPoint(pB, distB, 1, false), point, 1e-8);
  ExpectNear(rig_.UnProjectToPoint(pB, 0.0, 1, false), camB_.GetC(), 1e-14);

  struct Case {
    const char* what;
    HomgPoint2D p;
    unsigned target, source;
    double dist;
    Vector3 expected;  // the point in the target camera's frame
  } cases[] = {
      {"camera 1 in its own frame", pB, 1, 1, distB, inB},
      {"camera 0 in its own frame", pA, 0, 0, distA, inA},
      {"camera 1 into camera 0", pB, 0, 1, distB, inA},
      {"camera 0 into camera 1", pA, 1, 0, distA, inB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // UnProjectToPointLocal unprojects through the source camera and expresses the point in the
    // target camera's frame. The cross cases therefore swap inA and inB.
    ExpectNear(rig_.UnProjectToPointLocal(c.p, c.dist, c.target, c.source, false), c.expected,
               1e-8);
    // The ray is the point's direction, rotated only.
    const Vector3 fromSource = c.source == 0 ? inA : inB;
    const Matrix3x3<double> Rsource = c.source == 0 ? RA : RB, Rtarget = c.target == 0 ? RA : RB;
    // Between cameras the ray is only rotated: Rtargetᵀ·Rsource times the unit direction, with no
    // translation.
    ExpectNear(rig_.UnProjectLocal(c.p, c.target, c.source, false),
               Rtarget.Transpose() * (Rsource * fromSource) / fromSource.NormL2(), 1e-9);
  }
  // Same source and target: the camera's own result, untouched.
  const Vector3 own = rig_.GetParameters(1)->UnProjectLocal(pB, false);
  // Tolerance 0: the camera's own result must come back bit for bit.
  ExpectNear(rig_.UnProjectLocal(pB, 1, 1, false), own, 0);
}

TEST_F(TwoCameraRig, OperationsDefinedForCameraZeroOnly) {
  HomgPoint2D p;
  bool seen = true;
  // For camera 1 the check returns false and reports a message. p is not checked in that case.
  std::string report = ReportOf([&] { seen = rig_.DoesPointProjectIntoImage(X_, p, 1, false); });
  EXPECT_FALSE(seen);
  EXPECT_THAT(report, HasSubstr("Projection check only implemented for cam=0\n"));
  EXPECT_THAT(report, HasSubstr("TARV::Projection::DoesPointProjectIntoImage"));
  report = ReportOf([&] { seen = rig_.DoesPointProjectIntoImage(X_, p, 0, false); });
  EXPECT_TRUE(seen);
  EXPECT_EQ(report, "");
  // For camera 0 the projection is written to p.
  ExpectNear(p, camA_.Project(X_, false), 1e-9);

  // For camera 1, Project reports a message and returns zeros.
  report = ReportOf([&] { ExpectNear(rig_.Project(X_, 1, false), Vector3(0, 0, 0), 0); });
  EXPECT_THAT(report, HasSubstr("To be implemented"));
  EXPECT_THAT(report, HasSubstr("TARV::Projection::Project"));
  report = ReportOf([&] { rig_.GetCov(1); });
  EXPECT_THAT(report, HasSubstr("Not yet defined behaviour!"));
  EXPECT_THAT(report, HasSubstr("TARV::Projection::GetCov"));
  EXPECT_EQ(ReportOf([&] { rig_.GetCov(0); }), "");
}

TEST(RigTest, ZeroRayIsReported) {
  Projection rig;
  // A spherical camera with radius 200, centred at (320, 240).
  rig.AddSphericalCamera(Pose(), 640, 480, 320, 240, 200, 1.0);
  Vector3 point(7, 7, 7);
  // 300 pixels from the principal point: outside the image circle.
  const std::string report =
      ReportOf([&] { point = rig.UnProjectToPoint(HomgPoint2D(620, 240), 2.0, 0, false); });
  EXPECT_THAT(report, HasSubstr("returned ray has zero length!"));
  EXPECT_THAT(report, HasSubstr("TARV::Projection::UnProjectToPoint"));
  // After the report the point is the zero vector.
  ExpectNear(point, Vector3(0, 0, 0), 0);
}

TEST(RigTest, AddPerspectiveCameraTakesKAndTheDistortionByType) {
  // The diagonal entries 800 and 880 give a focal length of 800 and an aspect ratio of 880 / 800 =
  // 1.1.
  KMatrix K;
  K[0][0] = 800;
  K[1][1] = 880;
  K[0][2] = 320;
  K[1][2] = 240;
  const Pose pose = MakePose(Rotation(0.1, 0, 0), Vector3(1, 2, 3));
  const std::vector<double> values = {0.1, 0.2, 0.3, 0.4, 0.5};
  struct Case {
    int type;
    std::vector<double> given;
    double expected[5];  // k1, k2, p1, p2, r0
  } cases[] = {
      {DISTYPE_RADIAL, {0.1, 0.2}, {0.1, 0.2, 0, 0, 0}},
      {DISTYPE_DEF, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4, 0}},
      {DISTYPE_BROWN, values, {0.1, 0.2, 0.3, 0.4, 0.5}},
  };
  Projection rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // All cases add to the same rig, so the last camera is the one just added.
    ASSERT_EQ(rig.AddPerspectiveCamera(pose, K, 640, 480, c.type, c.given), 0);
    const auto* cam = dynamic_cast<const ProjectionParametersPerspective*>(
        rig.GetParameters(rig.GetNumCameras() - 1));
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->GetDistortionType(), c.type);
    double d[5];
    cam->GetDistortion(d[0], d[1], d[2], d[3], d[4]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d[i], c.expected[i]) << i;
    EXPECT_EQ(cam->GetFocalLength(), 800);
    EXPECT_DOUBLE_EQ(cam->GetAspectRatio(), 1.1);
    EXPECT_EQ(cam->GetPrincipalX(), 320);
    EXPECT_EQ(cam->GetPrincipalY(), 240);
    EXPECT_EQ(cam->GetImageWidth(), 640u);
    EXPECT_DOUBLE_EQ(cam->GetK()[1][1], 880);
    ExpectNear(cam->GetC(), Vector3(1, 2, 3), 0);
  }

  // A type the camera cannot project with, and too few values, add nothing.
  for (const auto& [type, given] :
       std::vector<std::pair<int, std::vector<double>>>{{7, values},
                                                        {-1, values},
                                                        {DISTYPE_BROWN, {0.1, 0.2, 0.3, 0.4}},
                                                        {DISTYPE_RADIAL, {}}}) {
    int result = 0;
    // Structured bindings are named explicitly in the capture list, because C++17 lambdas cannot
    // capture them implicitly.
    const std::string report = ReportOf([&, type = type, &given = given] {
      result = rig.AddPerspectiveCamera(pose, K, 640, 480, type, given);
    });
    EXPECT_EQ(result, -1) << type;
    EXPECT_THAT(report, HasSubstr("no camera added"));
  }
  // The refused additions leave the three cameras from the first loop.
  EXPECT_EQ(rig.GetNumCameras(), 3u);
}

TEST(RigTest, AddSphericalCameraIsEquidistant) {
  Projection rig;
  rig.AddSphericalCamera(MakePose(RMatrix(), Vector3(0, 0, 1)), 1600, 1200, 800, 600, 386, 1.0);
  const auto* cam = dynamic_cast<const ProjectionParametersSpherical*>(rig.GetParameters(0));
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->GetRadius(), 386);
  EXPECT_EQ(cam->GetMaxCamAngle(), kHalfPi);
  EXPECT_EQ(cam->GetImageWidth(), 1600u);
  std::vector<double> ray, deformed;
  cam->GetAngleTable(ray, deformed);
  // The table has two entries, 0 and π/2, and the deformed angles equal the ray angles. The image
  // radius is therefore proportional to the angle.
  EXPECT_EQ(ray, (std::vector<double>{0, kHalfPi}));
  EXPECT_EQ(deformed, ray);
  const HomgPoint2D p = cam->ProjectLocal(Vector3(std::sin(0.5), 0, std::cos(0.5)), false);
  // A ray 0.5 rad off the axis lands at x = 800 + 386·0.5/(π/2) ≈ 922.9.
  EXPECT_NEAR(p[0], 800 + 386 * 0.5 / kHalfPi, 0.01);
}

TEST(RigTest, ComparisonOfRigs) {
  Projection empty, other;
  // Two empty rigs count as different in both respects.
  EXPECT_TRUE(empty.DoExtrinsicsDiffer(other));
  EXPECT_TRUE(empty.DoIntrinsicsDiffer(other));

  Projection one, two;
  one.AddCamera(MakePerspective(Pose()));
  two.AddCamera(MakePerspective(Pose()));
  EXPECT_FALSE(one.DoExtrinsicsDiffer(two));
  EXPECT_FALSE(one.DoIntrinsicsDiffer(two));
  two.AddCamera(MakePerspective(Pose()));
  // Rigs with different camera counts differ in both respects.
  EXPECT_TRUE(one.DoExtrinsicsDiffer(two));
  EXPECT_TRUE(one.DoIntrinsicsDiffer(two));

  Projection moved = one, zoomed = one;
  // A shift of only 1e-9 in the centre already changes the extrinsics and leaves the intrinsics
  // equal.
  moved.GetParameters(0)->SetC(Vector3(0, 0, 1e-9));
  // Changing the focal length changes only the intrinsics.
  static_cast<ProjectionParametersPerspective*>(zoomed.GetParameters(0))->SetFocalLength(501);
  EXPECT_TRUE(one.DoExtrinsicsDiffer(moved));
  EXPECT_FALSE(one.DoIntrinsicsDiffer(moved));
  EXPECT_FALSE(one.DoExtrinsicsDiffer(zoomed));
  EXPECT_TRUE(one.DoIntrinsicsDiffer(zoomed));
}

TEST(RigTest, CopiesOwnClonesAndNotTheIdentifier) {
  Projection source;
  source.SetIdentifier("left");
  source.AddCamera(MakePerspective(Pose()));
  source.AddSphericalCamera(Pose(), 640, 480, 320, 240, 200, 1.0);

  // Copy construction clones every camera, keeping its dynamic type, and leaves the identifier
  // empty.
  Projection copy(source);
  EXPECT_EQ(copy.GetIdentifier(), "");
  ASSERT_EQ(copy.GetNumCameras(), 2u);
  EXPECT_NE(copy.GetParameters(0), source.GetParameters(0));
  EXPECT_NE(dynamic_cast<ProjectionParametersSpherical*>(copy.GetParameters(1)), nullptr);
  // Changing the copy's camera leaves the source's camera unchanged.
  copy.GetParameters(0)->SetPrincipalPoint(1, 1);
  EXPECT_EQ(source.GetParameters(0)->GetPrincipalX(), 320);

  Projection assigned;
  assigned.SetIdentifier("right");
  assigned.AddCamera(MakePerspective(Pose()));
  assigned.AddCamera(MakePerspective(Pose()));
  assigned.AddCamera(MakePerspective(Pose()));
  // Assignment keeps the target's own identifier and replaces its three cameras with clones of the
  // source's two.
  assigned = source;
  EXPECT_EQ(assigned.GetIdentifier(), "right");
  EXPECT_EQ(assigned.GetNumCameras(), 2u);
  EXPECT_FALSE(assigned.DoIntrinsicsDiffer(source));
  const Projection& self = assigned;
  // Self-assignment keeps the two cameras; index 2 then gives nullptr.
  assigned = self;
  EXPECT_EQ(assigned.GetNumCameras(), 2u);
  EXPECT_EQ(assigned.GetParameters(2), nullptr);
}

// A rig of a perspective camera and a fisheye camera whose numbers survive the file's ten
// significant digits exactly.
Projection MakeMixedRig() {
  Projection rig;
  rig.SetIdentifier("front rig");
  ProjectionParametersPerspective perspective;
  perspective.SetImageSize(640, 480);
  perspective.SetFocalLength(812.5);
  perspective.SetAspectRatio(1.25);
  perspective.SetPrincipalPoint(319.5, 241.25);
  perspective.SetDistortionBrown(-0.25, 0.125, 0.001, -0.002, 0.5);
  perspective.SetIdentifier("left");
  // (0, 0, 0.6, 0.8) has norm 1, since 0.36 + 0.64 = 1.
  perspective.SetQC(Quaternion(0, 0, 0.6, 0.8), Vector3(1, 2, 3));
  rig.AddCamera(perspective);

  ProjectionParametersSpherical fisheye;
  fisheye.SetImageSize(1000, 1000);
  fisheye.SetPrincipalPoint(500.5, 499.75);
  std::vector<double> ray, deformed;
  for (int k = 0; k <= 14; ++k) {
    ray.push_back(k * 0.125);
    // Deformed angle = k/8 − k²/256. At k = 14 the ray angle is 1.75 and the deformed angle is
    // 0.984375, which is where the MaxCamAngle of 1.75 comes from.
    deformed.push_back(k * 0.125 - k * k / 256.0);
  }
  fisheye.SetUndistortion(ray, deformed, 420.5);
  fisheye.SetQC(Quaternion(0.6, 0, 0, 0.8), Vector3(0.5, 0, 0));
  rig.AddCamera(fisheye);
  return rig;
}

TEST(RigFileTest, RigWithPerspectiveAndFisheyeCamerasComesBackEqual) {
  testsupport::TempDir dir;
  const std::string file = dir.file("rig.proj");
  Projection rig = MakeMixedRig();
  ASSERT_EQ(rig.XMLWrite(file), 0);

  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("<Projection Version=\"0.1\">"));
  EXPECT_THAT(text, HasSubstr("<ProjectionParametersPerspective Version=\"0.1\""));
  EXPECT_THAT(text, HasSubstr("<ProjectionParametersSpherical Version=\"0.1\" Radius=\"420.5\""));
  // The identifier is written before the cameras, and the cameras in rig order.
  EXPECT_LT(text.find("<Identifier>"), text.find("<ProjectionParametersPerspective"));
  EXPECT_LT(text.find("<ProjectionParametersPerspective"),
            text.find("<ProjectionParametersSpherical"));

  Projection back;
  // Reading replaces this camera with the two from the file.
  back.AddCamera(MakePerspective(Pose()));  // replaced by the file's cameras
  ASSERT_EQ(back.XMLRead(file), 0);
  EXPECT_EQ(back.GetIdentifier(), "front rig");
  ASSERT_EQ(back.GetNumCameras(), 2u);
  EXPECT_FALSE(back.DoIntrinsicsDiffer(rig));
  EXPECT_FALSE(back.DoExtrinsicsDiffer(rig));
  EXPECT_EQ(back.GetParameters(0)->GetIdentifier(), "left");
  const auto* fisheye = dynamic_cast<const ProjectionParametersSpherical*>(back.GetParameters(1));
  ASSERT_NE(fisheye, nullptr);
  EXPECT_EQ(fisheye->GetMaxCamAngle(), 1.75);
  // Both project a world point alike.
  const HomgPoint3D X(0.9, 0.4, 4, 1);
  // Tolerance 0: the numbers come back exactly from the file.
  ExpectNear(back.Project(X, 0, false), rig.Project(X, 0, false), 0);
  ExpectNear(back.UnProjectToRay(HomgPoint2D(600, 420), 1, false),
             rig.UnProjectToRay(HomgPoint2D(600, 420), 1, false), 0);
}

TEST(RigFileTest, IdentifierOnlyWhenSet) {
  Projection rig;
  std::string text;
  // An empty identifier writes no Identifier element at all.
  ASSERT_EQ(rig.XMLWriteToString(text), 0);
  EXPECT_EQ(text.find("Identifier"), std::string::npos);
  rig.SetIdentifier("a & b");
  ASSERT_EQ(rig.XMLWriteToString(text), 0);
  // The ampersand is escaped as an XML entity.
  EXPECT_THAT(text, HasSubstr("<Identifier>a &amp; b</Identifier>"));
}

// A minimal perspective camera: only a focal length and an image size.
const char kPerspective[] =
    R"(<ProjectionParametersPerspective Version="0.1" Focallength="500">)"
    R"(<ProjectionParametersBase Version="0.2"><ImageSize width="640" height="480"/>)"
    R"(</ProjectionParametersBase></ProjectionParametersPerspective>)";

TEST(RigFileTest, PartialFailuresKeepTheCamerasReadBefore) {
  // Each body sits inside the Projection root. The identifier text is read without its surrounding
  // whitespace. The rig's earlier cameras are dropped even when nothing is read. Cameras read
  // before a failure stay, and the identifier changes only when the file has one.
  struct Case {
    const char* what;
    std::string body;
    int result;
    unsigned cameras;
    const char* message;  // "" for none
    const char* identifier;
  } cases[] = {
      {"no children", "", 0, 0, "", "kept"},
      {"identifier without camera", "<Identifier>\n  only\n  </Identifier>", -1, 0, "", "only"},
      {"unknown class second", std::string(kPerspective) + "<CameraOfTheFuture/>" + kPerspective,
       -1, 1, "Invalid projection parameters class: CameraOfTheFuture", "kept"},
      {"unreadable spherical camera",
       std::string(kPerspective) + kPerspective +
           R"(<ProjectionParametersSpherical Version="0.1"><Distortion/>)"
           R"(</ProjectionParametersSpherical>)",
       -1, 2, "Error in xml, no tagProjectionParametersBase", "kept"},
      {"incomplete rotation first",
       R"(<ProjectionParametersPerspective><ProjectionParametersBase>)"
       R"(<Rotation>0 0 1</Rotation></ProjectionParametersBase></ProjectionParametersPerspective>)",
       -1, 0, "rotation matrix incomplete", "kept"},
      {"comments and text between cameras",
       std::string("<!-- a rig -->") + kPerspective + " text " + kPerspective +
           "<Identifier>x</Identifier>",
       0, 2, "", "x"},
  };
  testsupport::TempDir dir;
  const std::string file = dir.file("rig.proj");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<Projection Version=\"0.1\">" << c.body
                        << "</Projection>\n";
    // Starting from two mixed cameras and "kept" shows exactly what reading replaces.
    Projection rig = MakeMixedRig();
    rig.SetIdentifier("kept");
    int result = 0;
    const std::string report = ReportOf([&] { result = rig.XMLRead(file); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rig.GetNumCameras(), c.cameras);
    for (unsigned i = 0; i < rig.GetNumCameras(); ++i)
      EXPECT_NE(dynamic_cast<ProjectionParametersPerspective*>(rig.GetParameters(i)), nullptr);
    // An empty message means nothing may be reported at all.
    if (*c.message == 0)
      EXPECT_EQ(report, "");
    else
      EXPECT_THAT(report, HasSubstr(c.message));
    EXPECT_EQ(rig.GetIdentifier(), c.identifier);
  }
}

TEST(RigFileTest, WrongRootOrVersionIsRefusedBeforeReading) {
  testsupport::TempDir dir;
  const std::string file = dir.file("rig.proj");
  // A wrong root name gives −1, a wrong version −2, and an unterminated document −3.
  for (const auto& [root, result] :
       std::vector<std::pair<std::string, int>>{{R"(<projection Version="0.1"/>)", -1},
                                                {R"(<Projection Version="0.2"/>)", -2},
                                                {"<Projection Version=\"0.1\">", -3}}) {
    std::ofstream(file) << root;
    Projection rig = MakeMixedRig();
    ReportOf([&, &root = root, result = result] { EXPECT_EQ(rig.XMLRead(file), result) << root; });
    // Refusal happens before the old cameras are dropped, so both remain.
    EXPECT_EQ(rig.GetNumCameras(), 2u);
  }
}

}  // namespace
}  // namespace TARV
