#include "OpenGLFramework/RenderingContext/glfRenderingContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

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

// 40000 pixels is more than an X drawable can span: the server refuses the pbuffer, but only
// after glXCreatePbuffer has returned its id.
TEST(glfPBuffer, ABufferTheServerRefusesAfterItsIdCameIsAClearErrorAndTheNextOneDraws) {
  const testsupport::DroppedXErrors toolkitHandler;
  const testsupport::GLTestContext refused(40000, 40000);
  EXPECT_NE(
      refused.Error().find("The X server refused an off-screen buffer of 40000 × 40000 pixels"),
      std::string::npos)
      << refused.Error();
  testsupport::GLTestContext next(64, 32);
  ASSERT_TRUE(next.Valid()) << next.Error();
  next.MakeCurrent();
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(testsupport::ReadPixel(63, 31), (std::vector<unsigned char>{0, 255, 0, 255}));
}

}  // namespace
}  // namespace TARV
