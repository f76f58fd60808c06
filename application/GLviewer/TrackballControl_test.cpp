/*
 * Unit tests of TrackballControl on a GL test context. Each fixture builds a 256 × 256 perspective
 * camera at the origin with near distance 0.5, installs it in the trackball, then drives the mouse
 * and key handlers and the pose operations. The tests check the resulting camera centre, up
 * vector, point of interest and step, and match reported messages by capturing standard output.
 */
#include "GLviewer/TrackballControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "GLviewer/GLProjection.h"
#include "GLviewer/GLviewerTestScenes.h"
#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::Vector3;
using testing::HasSubstr;

// Runs call with standard output captured and returns what it printed, so tests can match the
// reported diagnostics.
std::string Captured(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

::testing::AssertionResult Near(const Vector3& a, const Vector3& b, double tol = 1e-9) {
  // Passes when the Euclidean distance of a and b is at most tol; the failure message prints both
  // vectors.
  if ((a - b).NormL2() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") vs ("
                                       << b[0] << ", " << b[1] << ", " << b[2] << ")";
}

/// A 256 × 256 camera at the origin looking along +z, with the trackball installed.
class TrackballTest : public TARV::testsupport::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    TARV::Projection rig;
    TARV::KMatrix K;
    // Focal length 200 and principal point 127.5, the centre of a 256-pixel image.
    K[0][0] = K[1][1] = 200;
    K[0][2] = K[1][2] = 127.5;
    rig.AddPerspectiveCamera(TARV::Pose(), K, 256, 256, TARV::DISTYPE_DEF, {0, 0, 0, 0});
    camera_.SetZNearZFar(0.5f, 100.0f);
    camera_.SetProjection(rig);
    // Installing the camera puts P at (0, 0, 10), so every test starts with the step 0.5.
    trackball_.SetGLProjection(&camera_);
  }
  double Distance() const { return (trackball_.GetPointOfInterest() - camera_.GetC()).NormL2(); }
  /// The camera looks at the point of interest.
  bool LooksAtPOI() const {
    const TARV::RMatrix R = camera_.GetR();
    Vector3 d = trackball_.GetPointOfInterest() - camera_.GetC();
    d.Normalize();
    return Near(d, Vector3(R[0][2], R[1][2], R[2][2]), 1e-9);
  }

  GLProjection camera_{true};
  TrackballControl trackball_;
};

TEST_F(TrackballTest, CameraPlacesThePointOfInterestTenUnitsAhead) {
  EXPECT_TRUE(Near(trackball_.GetPointOfInterest(), Vector3(0, 0, 10)));
  // 5 % of the distance 10.
  EXPECT_DOUBLE_EQ(trackball_.GetStep(), 0.5);
  EXPECT_EQ(trackball_.GetName(), "unnamed control listener");

  // A camera that was never given a rig reports an invalid pose, and the trackball still places P
  // ahead of the origin.
  GLProjection empty(true);
  TrackballControl other;
  EXPECT_THAT(Captured([&] { other.SetGLProjection(&empty); }),
              HasSubstr("KOV::TrackballControl::SetGLProjection\n"
                        "  TrackballControl: PoseInvalid, using identity!"));
  EXPECT_TRUE(Near(other.GetPointOfInterest(), Vector3(0, 0, 10)));
}

TEST_F(TrackballTest, StepsStopAtTheNearDistanceAndKeysScaleTheStep) {
  // Moving up steps away from P by s; no vertical movement is not handled.
  EXPECT_FALSE(trackball_.RightMouseMoved(10, 50, 100, 100));
  // y goes from 100 to 90, so the mouse moves up: one step of 0.5 away, from 10 to 10.5; the
  // reverse drag returns to 10.
  EXPECT_TRUE(trackball_.RightMouseMoved(0, 0, 100, 90));
  EXPECT_NEAR(Distance(), 10.5, 1e-9);
  EXPECT_TRUE(trackball_.RightMouseMoved(0, 0, 90, 100));
  EXPECT_NEAR(Distance(), 10.0, 1e-9);

  struct Case {
    double from, step, to;
  };
  // From 1, a step of 0.8 would leave 0.2, below the near distance 0.5, so it stops at 0.5; a step
  // of 0.4 leaves 0.6; from 3, a step of 5 would pass P and also stops at 0.5.
  for (const Case& c : {Case{1.0, 0.8, 0.5}, Case{1.0, 0.4, 0.6}, Case{3.0, 5.0, 0.5}}) {
    trackball_.SetPointOfInterest(camera_.GetC() + Vector3(0, 0, c.from));
    EXPECT_EQ(trackball_.MoveInViewingDirection(c.step), 0);
    EXPECT_NEAR(Distance(), c.to, 1e-9) << c.from << " " << c.step;
    EXPECT_TRUE(LooksAtPOI());
  }

  trackball_.SetPointOfInterest(camera_.GetC() + Vector3(0, 0, 10));
  // Key 13 scales the step by 1.1 (0.5 to 0.55) and key 14 by 0.9 (to 0.495); key 4 prints nothing
  // and leaves the step.
  EXPECT_THAT(Captured([&] { EXPECT_TRUE(trackball_.SpecialKeyPressed(13)); }),
              HasSubstr("[Trackball] stepsize = 0.55\n"));
  EXPECT_THAT(Captured([&] { EXPECT_TRUE(trackball_.SpecialKeyPressed(14)); }),
              HasSubstr("[Trackball] stepsize = 0.495\n"));
  EXPECT_EQ(Captured([&] { EXPECT_TRUE(trackball_.SpecialKeyPressed(4)); }), "");
  EXPECT_DOUBLE_EQ(trackball_.GetStep(), 0.5 * 1.1 * 0.9);
}

TEST_F(TrackballTest, LeftDragRotatesAboutThePointOfInterest) {
  // Corners lie outside the trackball sphere.
  EXPECT_FALSE(trackball_.LeftMouseMoved(0, 128, 0, 128));
  EXPECT_FALSE(trackball_.LeftMouseMoved(128, 255, 128, 255));
  EXPECT_TRUE(Near(camera_.GetC(), Vector3(0, 0, 0)));

  EXPECT_TRUE(trackball_.LeftMouseMoved(128, 160, 128, 128));
  EXPECT_NEAR(Distance(), 10.0, 1e-9);
  EXPECT_TRUE(LooksAtPOI());
  EXPECT_GT(std::fabs(camera_.GetC()[0]), 1.0);
  EXPECT_NEAR(camera_.GetC()[1], 0.0, 1e-9);  // a horizontal drag turns about the vertical
  // A drag that starts and ends at one place rounds to an angle of 0, never to NaN.
  const Vector3 before = camera_.GetC();
  EXPECT_TRUE(trackball_.LeftMouseMoved(100, 100, 90, 90));
  EXPECT_TRUE(Near(camera_.GetC(), before));
}

TEST_F(TrackballTest, RollTurnsTheUpVectorAndIgnoresTheCentre) {
  Vector3 E, up;
  camera_.GetCAndUp(E, up);
  // Through the exact centre: nothing happens, nothing is thrown.
  EXPECT_FALSE(trackball_.LeftAndRightMouseMoved(128, 200, 128, 128));
  EXPECT_FALSE(trackball_.LeftAndRightMouseMoved(200, 128, 128, 128));
  Vector3 E2, up2;
  camera_.GetCAndUp(E2, up2);
  EXPECT_TRUE(Near(up2, up));

  // Seen from the centre, the drag goes from offset (72, 0) to (0, 72), a quarter turn.
  EXPECT_TRUE(trackball_.LeftAndRightMouseMoved(200, 128, 128, 200));
  camera_.GetCAndUp(E2, up2);
  EXPECT_TRUE(Near(E2, E));
  EXPECT_NEAR(up2.ScalarProduct(up), 0.0, 1e-9);  // a quarter turn
  EXPECT_NEAR(up2[2], 0.0, 1e-9);
  EXPECT_TRUE(LooksAtPOI());

  // With P at the camera centre the roll cannot look at P and reports it.
  trackball_.SetPointOfInterest(camera_.GetC());  // refused by the look-at
  EXPECT_THAT(Captured([&] { trackball_.RotateAroundViewingDirection(0.1); }),
              HasSubstr("point of interest equals camera center\n"));
}

TEST_F(TrackballTest, PanningMovesCameraAndPointTogether) {
  const Vector3 offset = trackball_.GetPointOfInterest() - camera_.GetC();
  // A drag of 10 pixels to the left along one row.
  EXPECT_TRUE(trackball_.MiddleMouseMoved(100, 90, 100, 100));
  const Vector3 moved = trackball_.GetPointOfInterest() - camera_.GetC();
  // The camera follows P, so their offset stays within 1e-6.
  EXPECT_TRUE(Near(moved, offset, 1e-6));
  EXPECT_GT(std::fabs(camera_.GetC()[0]), 0.1);
  EXPECT_NEAR(camera_.GetC()[1], 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(trackball_.GetStep(), 0.5);  // panning keeps the step
}

TEST_F(TrackballTest, DoubleClickPicksTheDrawnSurface) {
  // Draws the plane scene once so a depth under the mouse is available for picking.
  testsupport::PlaneScene plane(4.0, 1.0);
  plane.SetGLProjection(&camera_);
  ASSERT_EQ(camera_.Draw({&plane}, nullptr), 0);

  // Background: the point and the step stay.
  EXPECT_TRUE(trackball_.LeftMouseDoubleClicked(2, 2, 0));
  EXPECT_TRUE(Near(trackball_.GetPointOfInterest(), Vector3(0, 0, 10)));
  // A position outside the viewport is refused with a message.
  EXPECT_THAT(Captured([&] { EXPECT_FALSE(trackball_.LeftMouseDoubleClicked(-5, 300, 0)); }),
              HasSubstr("outside used viewport!"));

  // The centre pixel hits the plane near z = 4, so the step becomes about 5 % of 4, which is 0.2.
  EXPECT_TRUE(trackball_.LeftMouseDoubleClicked(128, 128, 0));
  EXPECT_NEAR(trackball_.GetPointOfInterest()[2], 4.0, 0.05);
  EXPECT_NEAR(trackball_.GetStep(), 0.2, 0.01);
}

}  // namespace
}  // namespace KOV
