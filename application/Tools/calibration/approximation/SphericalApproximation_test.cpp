// First estimates of fisheye cameras: the fisheye calibration steered by the measured image
// circle, and the poses alone when the intrinsics are known.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Tools/calibration/approximation/CalibrationTestScenes.h"
#include "Tools/calibration/approximation/RigApproximation.h"

namespace KOV {
namespace {

using namespace TARV;
using namespace testscenes;

constexpr double kDegree = M_PI / 180.0;

// A fisheye whose unprojection puts the rays of the marked pixels exactly into the image plane.
class FlatRayCamera : public ProjectionParametersSpherical {
 public:
  explicit FlatRayCamera(const ProjectionParametersSpherical& other)
      : ProjectionParametersSpherical(other) {}
  std::vector<HomgPoint2D> flat;
  Vector3 UnProjectToPointLocal(const HomgPoint2D& p, double depth,
                                bool IgnoreDistortion) const override {
    Vector3 ray = ProjectionParametersSpherical::UnProjectToPointLocal(p, depth, IgnoreDistortion);
    for (const HomgPoint2D& f : flat)
      if (f[0] == p[0] && f[1] == p[1]) ray[2] = 0.0;
    return ray;
  }
};

class SphericalApproximation : public testing::Test {
 protected:
  void SetUp() override {
    RigApproximation::SetImageCircle(0.0f, 0.0f, 0.0f);
    RigApproximation::SetMaxAngle(185.0f);
  }
  void TearDown() override {
    RigApproximation::SetImageCircle(0.0f, 0.0f, 0.0f);
    RigApproximation::SetMaxAngle(180.0f);
  }
};

TEST_F(SphericalApproximation, MeasuredCircleSkipsTheSearch) {
  ProjectionParametersSpherical truth =
      FisheyeCamera(640, 480, 322.0, 238.0, 92.5 * kDegree, 220.0);
  std::mt19937 rng(12);
  const Views views = FisheyeViews(truth, 4, 60 * kDegree, rng);
  struct Case {
    float x, y;
    size_t candidates;
  } cases[] = {{322.0f, 238.0f, 0}, {0.0f, 0.5f, 0}, {0.0f, 0.0f, 90}};
  for (const Case& c : cases) {
    RigApproximation::SetImageCircle(c.x, c.y, 0.0f);
    ProjectionParametersSpherical camera;
    camera.SetR(RMatrix());
    camera.SetC(Vector3(1, 2, 3));
    std::vector<RMatrix> rotations;
    std::vector<Vector3> centres;
    testing::internal::CaptureStdout();
    const double mean = RigApproximation::CalibrateSphericalFromCheckerboards(
        views.corners, kNx, kNy, kSize, 640, 480, camera, rotations, centres, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "Reprojection Error: "), c.candidates) << c.x << " " << c.y;
    EXPECT_EQ(rotations.size(), 4u);
    EXPECT_EQ(camera.GetC()[1], 2.0);
    EXPECT_NEAR(camera.GetMaxCamAngle(), 92.5 * kDegree, 1e-6);
    if (c.candidates == 0) {
      EXPECT_EQ(camera.GetPrincipalX(), c.x);
      EXPECT_EQ(camera.GetPrincipalY(), c.y);
    } else {
      EXPECT_LT(mean, 0.5);
      EXPECT_NEAR(camera.GetPrincipalX(), 322.0, 2.0);
    }
  }
}

TEST_F(SphericalApproximation, ProcessWideValues) {
  RigApproximation::SetMaxAngle(180.0f);
  EXPECT_EQ(RigApproximation::GetMaxAngle(), 180.0f);
  RigApproximation::SetImageCircle(1.0f, 2.0f, 3.0f);
  float x, y, r;
  RigApproximation::GetImageCircle(x, y, r);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(r, 3.0f);
}

// Known intrinsics of a 185° lens: every board pose is found from the corners' rays, also for
// boards reaching beyond 90° from the axis (whose rays there are left out), and the camera
// keeps the last.
TEST_F(SphericalApproximation, KnownIntrinsicsGiveThePoses) {
  ProjectionParametersSpherical camera =
      FisheyeCamera(640, 480, 322.0, 238.0, 92.5 * kDegree, 220.0);
  std::mt19937 rng(13);
  // Five views: the board reaching beyond 90° from the axis in the first two, within 60° of
  // it in the other three.
  const Views all = FisheyeViews(camera, 60, 95 * kDegree, rng);
  Views views;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < all.corners.size() && views.corners.size() < (pass ? 5u : 2u); ++i) {
      double widest = 0.0;
      for (const HomgPoint2D& p : all.corners[i]) {
        const Vector3 ray = camera.UnProjectToPointLocal(p, 1.0, false);
        widest = std::max(widest, std::acos(std::max(-1.0, std::min(1.0, ray[2]))));
      }
      if (pass == 0 ? widest <= 90 * kDegree : widest >= 60 * kDegree) continue;
      views.rotations.push_back(all.rotations[i]);
      views.centres.push_back(all.centres[i]);
      views.corners.push_back(all.corners[i]);
    }
  ASSERT_EQ(views.corners.size(), 5u);
  // The views and the approximation see the board in the same plane.
  const std::vector<Vector3>& expected = views.centres;

  std::vector<RMatrix> rotations;
  std::vector<Vector3> centres;
  const double mean = RigApproximation::CalibrateSphericalFromCheckerboards(
      views.corners, kNx, kNy, kSize, 640, 480, camera, rotations, centres, true);
  std::cout << "known fisheye intrinsics: mean error " << mean << " px\n";
  EXPECT_LT(mean, 0.5);
  ASSERT_EQ(centres.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // Rays near 90° have far-off normalised points, which the pinhole refinement weighs
    // poorly: the views near the rim are first estimates within a few millimetres.
    const double tolerance = i < 2 ? 5.0 : 0.1;
    std::cout << "view " << i << " centre error " << (centres[i] - expected[i]).NormL2() << " mm\n";
    EXPECT_LT((centres[i] - expected[i]).NormL2(), tolerance) << i;
    for (int e = 0; e < 9; ++e)
      EXPECT_NEAR(rotations[i].begin()[e], views.rotations[i].begin()[e], tolerance / 100) << i;
  }
  EXPECT_LT((camera.GetC() - centres.back()).NormL2(), 1e-12);
  EXPECT_EQ(camera.GetPrincipalX(), 322.0);
}

// A ray in the image plane has no normalised image point: that corner is left out. An image
// left with fewer than four rays fails, is reported, and keeps the pose before it.
TEST_F(SphericalApproximation, RaysInTheImagePlaneAreLeftOut) {
  FlatRayCamera camera(FisheyeCamera(640, 480, 322.0, 238.0, 92.5 * kDegree, 220.0));
  std::mt19937 rng(14);
  const Views views = FisheyeViews(camera, 2, 60 * kDegree, rng);
  camera.flat = {views.corners[0][5]};
  for (size_t k = 0; k < views.corners[1].size(); ++k) camera.flat.push_back(views.corners[1][k]);
  std::vector<RMatrix> rotations;
  std::vector<Vector3> centres;
  testing::internal::CaptureStdout();
  RigApproximation::CalibrateSphericalFromCheckerboards(views.corners, kNx, kNy, kSize, 640, 480,
                                                        camera, rotations, centres, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Too few 2D/3D correspondences (0/4) for pose estimation!"),
            std::string::npos);
  EXPECT_NE(out.find("Error in pose Estimation for image:1"), std::string::npos) << out;
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_LT((centres[0] - views.centres[0]).NormL2(), 0.1);
  EXPECT_EQ((centres[1] - centres[0]).NormL2(), 0.0);
}

}  // namespace
}  // namespace KOV
