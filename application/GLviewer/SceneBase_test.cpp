/*
 * Tests SceneBase through BoxScene, a minimal subclass that reports a fixed box and draws a white
 * square. The tests cover the defaults, box intersection, time to collision and collision
 * response, and none of these need a context. The last test uses the GL fixture and reads pixels
 * back. It checks that Render honours visibility, the colour mask and the bounding-box outline,
 * and that the write mask is restored afterwards.
 */
#include "GLviewer/SceneBase.h"

#include <gtest/gtest.h>

#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::Vector3;

// The box is fixed at construction, and draws counts the Draw calls so a test can tell whether
// Render reached Draw at all.
class BoxScene : public SceneBase {
 public:
  BoxScene(const Vector3& min, const Vector3& max) : min_(min), max_(max) {}
  void GetBoundingBox(Vector3& min, Vector3& max) override {
    min = min_;
    max = max_;
  }
  void Draw() override {
    ++draws;
    glColor3f(1, 1, 1);
    // The square spans -0.5 to 0.5 in x and y, which puts it under the centre pixel that the
    // rendering test reads.
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
  }
  int draws = 0;

 private:
  Vector3 min_, max_;
};

TEST(SceneBase, StartsVisibleUnmaskedWithoutBoxAndImmovable) {
  BoxScene scene(Vector3(0, 0, 0), Vector3(1, 1, 1));
  EXPECT_TRUE(scene.IsVisible());
  bool mask[4];
  scene.GetColorMask(mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  EXPECT_EQ(scene.GetMass(), -1.0);
  EXPECT_EQ(scene.GetName(), "unnamed control listener");
  Vector3 min(1, 2, 3), max(4, 5, 6);
  // Calls the base implementation explicitly, bypassing BoxScene's override; it must overwrite the
  // (1, 2, 3) and (4, 5, 6) inputs with the zero box.
  scene.SceneBase::GetBoundingBox(min, max);
  EXPECT_EQ(min.NormL2() + max.NormL2(), 0.0);
  // The scene is hidden and then given a null projection, and the test requires it to be visible
  // again afterwards.
  scene.SetVisible(false);
  scene.SetGLProjection(nullptr);
  EXPECT_TRUE(scene.IsVisible());
}

// Boxes that share a face count as intersecting, as in the first case at x = 1. A 0.01 gap in x
// does not intersect, and neither does a z range of [-3, -0.5], which stops short of 0.
TEST(SceneBase, BoxesIntersectWhenTheyTouch) {
  BoxScene a(Vector3(0, 0, 0), Vector3(1, 1, 1));
  const struct {
    Vector3 min, max;
    bool intersects;
  } cases[] = {{Vector3(1, 0, 0), Vector3(2, 1, 1), true},
               {Vector3(0.5, 0.5, 0.5), Vector3(3, 3, 3), true},
               {Vector3(1.01, 0, 0), Vector3(2, 1, 1), false},
               {Vector3(0, 0, -3), Vector3(1, 1, -0.5), false}};
  for (const auto& c : cases) {
    BoxScene b(c.min, c.max);
    // Streams min x and min z so a failure names its case.
    EXPECT_EQ(a.Intersects(&b), c.intersects) << c.min[0] << " " << c.min[2];
  }
}

TEST(SceneBase, TimeToCollisionOfApproachingBoxes) {
  BoxScene a(Vector3(0, 0, 0), Vector3(1, 1, 1));
  BoxScene b(Vector3(3, 0, 0), Vector3(4, 1, 1));
  Vector3 normal(7, 7, 7);
  EXPECT_EQ(a.TimeToCollision(&b, normal), 1e100);
  EXPECT_EQ(normal[0], 7);
  a.SetVelocity(Vector3(0.5, 0, 0));
  b.SetVelocity(Vector3(-0.5, 0, 0));
  EXPECT_NEAR(a.TimeToCollision(&b, normal), 2.0, 1e-12);
  EXPECT_EQ(normal[0], 1.0);
}

// The wall keeps the default mass -1 that the first test checks. With elasticity 1 the ball's
// normal component flips from -3 to 3, its tangential 1 is kept, and the wall stays at rest.
TEST(SceneBase, CollisionResponseAgainstAWallAndBetweenEqualMasses) {
  BoxScene wall(Vector3(0, 0, 0), Vector3(1, 1, 1));
  BoxScene ball(Vector3(2, 0, 0), Vector3(3, 1, 1));
  wall.SetElasticity(1.0);
  ball.SetElasticity(1.0);
  ball.SetMass(2.0);
  ball.SetVelocity(Vector3(-3, 1, 0));
  ball.CollisionResponse(&wall, Vector3(1, 0, 0));
  EXPECT_NEAR(ball.GetVelocity()[0], 3.0, 1e-12);
  EXPECT_NEAR(ball.GetVelocity()[1], 1.0, 1e-12);
  EXPECT_EQ(wall.GetVelocity().NormL2(), 0.0);

  // Equal masses with elasticity 0 share the momentum: a's 2 becomes 1 for both.
  BoxScene a(Vector3(0, 0, 0), Vector3(1, 1, 1)), b(Vector3(2, 0, 0), Vector3(3, 1, 1));
  a.SetMass(1);
  b.SetMass(1);
  a.SetElasticity(0.0);
  b.SetElasticity(0.0);
  a.SetVelocity(Vector3(2, 0, 0));
  a.CollisionResponse(&b, Vector3(-1e10, 0, 0));  // no normal: centres' difference
  EXPECT_NEAR(a.GetVelocity()[0], 1.0, 1e-12);
  EXPECT_NEAR(b.GetVelocity()[0], 1.0, 1e-12);

  const Vector3 before = a.GetVelocity();
  a.CollisionResponse(&b, Vector3(1, 0, 0));  // equal velocities: nothing
  EXPECT_EQ(a.GetVelocity()[0], before[0]);
  // Once b is excluded, the response leaves a's velocity of 5 untouched.
  b.SetExcludedFromCollisions(true);
  a.SetVelocity(Vector3(5, 0, 0));
  a.CollisionResponse(&b, Vector3(1, 0, 0));
  EXPECT_EQ(a.GetVelocity()[0], 5.0);
}

using SceneBaseGL = TARV::testsupport::GLTest;

TEST_F(SceneBaseGL, RendersWithItsColourMaskAndBoxOnlyWhenVisible) {
  BoxScene scene(Vector3(-0.9, -0.9, 0), Vector3(0.9, 0.9, 0));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  scene.SetVisible(false);
  scene.Render();
  EXPECT_EQ(scene.draws, 0);
  scene.SetVisible(true);
  // Only green and alpha may be written, so the white square reads as green.
  scene.SetColorMask(false, true, false, true);
  scene.SetDrawBoundingBox(true);
  scene.Render();
  EXPECT_EQ(scene.draws, 1);
  const int w = context_.Width(), h = context_.Height();
  EXPECT_EQ(TARV::testsupport::ReadPixel(w / 2, h / 2),
            (std::vector<unsigned char>{0, 255, 0, 255}));
  // The box's outline is pure red, but red was masked out.
  EXPECT_EQ(TARV::testsupport::ReadPixel(w * 5 / 100, h / 2)[0], 0);
  // Render must restore the full write mask it changed.
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  scene.SetColorMask(true, true, true, true);
  scene.Render();
  // With matrices mapping -1..1 onto the drawable, the box edge at x = -0.9 lies at 5 % of the
  // width. There the now unmasked red outline shows.
  EXPECT_EQ(TARV::testsupport::ReadPixel(static_cast<int>(w * 0.05), h / 2),
            (std::vector<unsigned char>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace KOV
