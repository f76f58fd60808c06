#include "Geometry/ProjectionParametersFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersPerspective.h"

namespace TARV {
namespace {

TEST(ProjectionParametersFactoryTest, CreatesADefaultPerspectiveCamera) {
  ProjectionParametersFactory factory;
  std::unique_ptr<ProjectionParametersBase> cam(factory.Create("ProjectionParametersPerspective"));
  auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(cam.get());
  ASSERT_NE(perspective, nullptr);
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
  const char* names[] = {"projectionparametersperspective", "ProjectionParametersPerspective ",
                         "ProjectionParametersBase", "ProjectionParametersZOOM", ""};
  ProjectionParametersFactory factory;
  for (const char* name : names) {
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

}  // namespace
}  // namespace TARV
