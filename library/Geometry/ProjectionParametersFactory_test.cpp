#include "Geometry/ProjectionParametersFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// Unknown names, and models that are not part of this build, give the report and null.
TEST(ProjectionParametersFactoryTest, ReportsOtherNames) {
  const char* names[] = {"ProjectionParametersSphericalSimple", "projectionparametersperspective",
                         "ProjectionParametersPerspective ", "ProjectionParametersBase", ""};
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
