#include "OpenGLFramework/RenderingContext/glfRenderingContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "OpenGLFramework/Base/GLTestContext.h"

namespace TARV {
namespace {

// The display connection is process-wide, so the case runs in a fresh process of its own.
TEST(glfRenderingContextDeathTest, DisplayRefusedOnceIsOpenedByTheNextContext) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const char* display = std::getenv("DISPLAY");
        const std::string name = display != nullptr ? display : "";
        setenv("DISPLAY", "", 1);
        const testsupport::GLTestContext refused(64, 32);
        setenv("DISPLAY", name.c_str(), 1);
        const testsupport::GLTestContext opened(64, 32);
        std::cerr << "refused: " << refused.Error() << "\nopened: " << opened.Error() << "\n";
        const bool ok =
            refused.Error().find("Failed to get OpenGL device context") != std::string::npos &&
            opened.Valid();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace TARV
