/*
 * Tests both ways the factory builds cameras. By name, every model comes back in its default state
 * under the class name it writes itself with, and any other spelling gives null and a report on
 * stdout. By record, a perspective record sets intrinsics, distortion, centre and rotation, the
 * lens flags choose zoom or spherical, and cell sizes that disagree with the aspect ratio stop the
 * program.
 */
#include "Geometry/ProjectionParametersFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base/Math/MathTestHelpers.h"
#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/ProjectionParametersZoom.h"

namespace TARV {
namespace {

TEST(ProjectionParametersFactoryTest, CreatesADefaultPerspectiveCamera) {
  ProjectionParametersFactory factory;
  std::unique_ptr<ProjectionParametersBase> cam(factory.Create("ProjectionParametersPerspective"));
  auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(cam.get());
  ASSERT_NE(perspective, nullptr);
  // A default perspective camera has focal length 1 and no valid centre yet.
  EXPECT_EQ(perspective->GetFocalLength(), 1.0);
  EXPECT_FALSE(perspective->IsCenterValid());
}

// Every model is created under the name it writes itself with, in its default state.
TEST(ProjectionParametersFactoryTest, CreatesEveryModelByItsOwnName) {
  const char* names[] = {"ProjectionParametersPerspective", "ProjectionParametersPerspectiveDepth",
                         "ProjectionParametersProjective",  "ProjectionParametersSpherical",
                         "ProjectionParametersCylindric",   "ProjectionParametersGreatCircles",
                         "ProjectionParametersZoom",        "ProjectionParametersSphericalSimple"};
  ProjectionParametersFactory factory;
  for (const char* name : names) {
    std::unique_ptr<ProjectionParametersBase> cam(factory.Create(name));
    ASSERT_NE(cam, nullptr) << name;
    std::string className;
    double version = 0;
    cam->XMLGetClassName(className, version);
    EXPECT_EQ(className, name);
    // Every default model starts with width 0.
    EXPECT_EQ(cam->GetImageWidth(), 0u) << name;
  }
  std::unique_ptr<ProjectionParametersBase> cylinder(
      factory.Create("ProjectionParametersCylindric"));
  auto* cylindric = dynamic_cast<ProjectionParametersCylindric*>(cylinder.get());
  ASSERT_NE(cylindric, nullptr);
  EXPECT_EQ(cylindric->GetFocallengthX(), 1.0);
  EXPECT_EQ(cylindric->GetAxisMax(), 1.0);
}

// Any other name gives the report and null.
TEST(ProjectionParametersFactoryTest, ReportsOtherNames) {
  // Wrong case, a trailing space, the base class, an upper-case suffix and the empty name each
  // fail the exact comparison.
  const char* names[] = {"projectionparametersperspective", "ProjectionParametersPerspective ",
                         "ProjectionParametersBase", "ProjectionParametersZOOM", ""};
  ProjectionParametersFactory factory;
  for (const char* name : names) {
    // Reports go to stdout, so it is captured for each name.
    testing::internal::CaptureStdout();
    EXPECT_EQ(factory.Create(name), nullptr) << name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" : TARV::ProjectionParametersFactory::Create\n  Invalid projection "
                       "parameters class: " +
                       std::string(name) + "\n"),
              std::string::npos)
        << out;
  }
}

CameraData PerspectiveRecord() {
  CameraData data;
  data.Width = 640;
  data.Height = 480;
  data.PrincipalX = 330;
  data.PrincipalY = 250;
  data.FocalLength = 800;
  data.AspectRatio = 1.25;
  // The cell sizes give 0.01 / 0.008 = 1.25, matching the aspect ratio, so the check passes.
  data.CellSizeX = 0.01;
  data.CellSizeY = 0.008;
  data.k1 = -0.2;
  data.k2 = 0.1;
  data.p1 = 0.001;
  data.p2 = 0.002;
  data.PositionX = 1;
  data.PositionY = 2;
  data.PositionZ = 3;
  data.Pitch = 0.1;
  data.Yaw = -0.2;
  data.Roll = 0.3;
  return data;
}

TEST(ProjectionParametersFactoryTest, CreatesAPerspectiveCameraFromARecord) {
  ProjectionParametersFactory factory;
  std::unique_ptr<ProjectionParametersBase> cam(factory.Create(PerspectiveRecord()));
  auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(cam.get());
  ASSERT_NE(perspective, nullptr);
  EXPECT_EQ(perspective->GetImageWidth(), 640u);
  EXPECT_EQ(perspective->GetImageHeight(), 480u);
  EXPECT_EQ(perspective->GetPrincipalX(), 330);
  EXPECT_EQ(perspective->GetFocalLength(), 800);
  EXPECT_EQ(perspective->GetAspectRatio(), 1.25);
  // K[1][1] is focal length × aspect, 800 · 1.25 = 1000, and K[1][2] is the principal y, 250.
  EXPECT_EQ(perspective->GetK()[1][1], 1000);
  EXPECT_EQ(perspective->GetK()[1][2], 250);
  EXPECT_EQ(perspective->GetDistortionType(), DISTYPE_DEF);
  double k1, k2, p1, p2, r0;
  perspective->GetDistortion(k1, k2, p1, p2, r0);
  EXPECT_EQ(k1, -0.2);
  EXPECT_EQ(p2, 0.002);
  EXPECT_EQ(perspective->GetC()[2], 3);
  RMatrix R;
  // The expected rotation comes from the same Euler-angle call the factory makes.
  R.SetFromEulerAnglesXYZ(0.1, -0.2, 0.3);
  const RMatrix got = perspective->GetR();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], R[i][j], 1e-12);

  CameraData still = PerspectiveRecord();
  still.Pitch = still.Yaw = still.Roll = 0;
  // Equal cell sizes match aspect ratio 1, and zero angles must give the identity matrix.
  still.AspectRatio = 1;
  still.CellSizeX = still.CellSizeY = 0.0074;
  std::unique_ptr<ProjectionParametersBase> upright(factory.Create(still));
  EXPECT_TRUE(upright->GetR() == RMatrix());
}

TEST(ProjectionParametersFactoryTest, LensFlagsChooseTheModel) {
  ProjectionParametersFactory factory;
  CameraData data = PerspectiveRecord();
  data.ZoomLens = true;
  // The steps run in descending zoom. K follows the first step: 1000, and 1000 · 1.25 = 1250 for
  // the second row.
  data.ZoomSteps = {ZoomStep{10, 1000, -0.1, 0, 0, 0}, ZoomStep{5, 500, 0, 0, 0, 0}};
  std::unique_ptr<ProjectionParametersBase> cam(factory.Create(data));
  auto* zoom = dynamic_cast<ProjectionParametersZoom*>(cam.get());
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->GetZoomSteps().size(), 2u);
  EXPECT_EQ(zoom->GetK()[0][0], 1000);
  EXPECT_EQ(zoom->GetK()[1][1], 1250);
  EXPECT_EQ(zoom->GetK()[0][2], 330);

  // A step out of order is refused by the camera, which is returned as far as it got.
  data.ZoomSteps.push_back(ZoomStep{8, 800, 0, 0, 0, 0});
  testing::internal::CaptureStdout();
  cam.reset(factory.Create(data));
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("Zoom parameters only in descending order."));
  EXPECT_EQ(static_cast<ProjectionParametersZoom*>(cam.get())->GetZoomSteps().size(), 2u);

  // Both flags: the fisheye wins.
  data.SphericalLens = true;
  data.SphereRadius = 300;
  data.AngRay = {0, 1.5};
  data.AngDeformed = {0, 1.4};
  cam.reset(factory.Create(data));
  auto* spherical = dynamic_cast<ProjectionParametersSpherical*>(cam.get());
  ASSERT_NE(spherical, nullptr);
  EXPECT_EQ(spherical->GetRadius(), 300);
  // The maximum camera angle comes out as the last entry of the ray angles, 1.5.
  EXPECT_EQ(spherical->GetMaxCamAngle(), 1.5);
  EXPECT_EQ(spherical->GetPrincipalY(), 250);
}

TEST(ProjectionParametersFactoryDeathTest, InconsistentCellSizesStop) {
  CameraData data = PerspectiveRecord();
  // 0.01 / 0.01 = 1 against aspect ratio 1.25 exceeds the 1e-8 tolerance.
  data.CellSizeY = 0.01;
  ProjectionParametersFactory factory;
  KOV_EXPECT_DEATH_REPORT(
      factory.Create(data),
      "TARV::ProjectionParametersFactory::Create\n  Aspect ratio and cellsizes do not match!");
}

}  // namespace
}  // namespace TARV
