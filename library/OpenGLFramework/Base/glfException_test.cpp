/*
 * Checks how the exception message is put together, and that GLF_CHECK_ERROR reports a pending
 * OpenGL error exactly once.
 */
#include "OpenGLFramework/Base/glfException.h"

#include <gtest/gtest.h>

#include "OpenGLFramework/Base/GLTestContext.h"

namespace TARV {
namespace {

TEST(glfException, ComposesFileLineAndText) {
  const glfException e("f", 7, "t");
  EXPECT_EQ(e.GetMessage(), "(f, 7): t");
  const glfException copy = e;
  EXPECT_EQ(copy.GetMessage(), "(f, 7): t");
  EXPECT_EQ(copy.GetLine(), 7);
}

using glfErrorCheck = testsupport::GLTest;

TEST_F(glfErrorCheck, TurnsAPendingErrorIntoAnException) {
  EXPECT_NO_THROW(GLF_CHECK_ERROR());
  glEnable(0xFFFF);  // GL_INVALID_ENUM
  // A valid call does not clear the error already pending, so the next check still sees the
  // invalid enum.
  glBindTexture(GL_TEXTURE_2D, 0);
  try {
    GLF_CHECK_ERROR();
    FAIL() << "no exception";
  } catch (const glfException& e) {
    // __LINE__ - 3 is the line of the GLF_CHECK_ERROR call, which is the line the macro records.
    EXPECT_EQ(e.GetMessage(), "(" + std::string(__FILE__) + ", " + std::to_string(__LINE__ - 3) +
                                  "): OpenGL Error: invalid enumerant");
  }
  // glGetError consumed the error inside the failed check, so nothing is left pending.
  EXPECT_NO_THROW(GLF_CHECK_ERROR());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 3);  // GL_INVALID_VALUE
  try {
    // The prefix goes before "OpenGL Error: " in the message.
    glfCheckError("g.cpp", 3, "[u] ");
    FAIL() << "no exception";
  } catch (const glfException& e) {
    EXPECT_EQ(e.GetMessage(), "(g.cpp, 3): [u] OpenGL Error: invalid value");
  }
  EXPECT_NO_THROW(GLF_CHECK_ERROR());
}

}  // namespace
}  // namespace TARV
