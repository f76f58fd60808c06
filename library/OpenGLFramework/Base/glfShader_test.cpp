/*
 * Checks glfShaderProgram against a live GL context from the GLTest fixture. The tests create a
 * program, add or attach shaders, link it, and set uniforms by name. They then confirm the results
 * through raw GL queries and read-back pixels. They also check the exception texts for bad vector
 * sizes, type mismatches, compile failures and link failures, and which shaders survive the
 * program's destruction.
 */
#include "OpenGLFramework/Base/glfShader.h"

#include <gtest/gtest.h>

#include "OpenGLFramework/Base/GLTestContext.h"
#include "OpenGLFramework/Base/glfException.h"

namespace TARV {
namespace {

using testsupport::ThrownText;
using glfShaderTest = testsupport::GLTest;

// One fragment shader uses three kinds of uniform: a vec3, a float and an int array. One drawn
// pixel therefore shows all three. Blue is colour.b + alpha + header[2] / 255.
const char* const kColourShader =
    "uniform vec3 colour; uniform float alpha; uniform int header[4];\n"
    "void main() { gl_FragColor = vec4(colour.rg, colour.b + alpha + float(header[2]) / 255.0, 1); "
    "}\n";

// Covers the whole viewport in clip space, so every pixel read afterwards comes from the shader.
void DrawFullQuad() {
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
}

TEST_F(glfShaderTest, DrawsWithUniformsSetByName) {
  glfShaderProgram program;
  program.Create();
  const GLuint name = program.GetId();
  // A second Create keeps the existing program name.
  program.Create();
  EXPECT_EQ(program.GetId(), name);
  program.AddShader(GL_FRAGMENT_SHADER, kColourShader);
  program.Link();

  Vector<float> colour(3);
  colour[0] = 1.0f;
  colour[1] = 0.5f;
  colour[2] = 0.0f;
  // SetUniform makes the program current, so the glUseProgram(0) after these calls leaves later GL
  // calls with no program bound.
  program.SetUniform("colour", colour);
  program.SetUniform("alpha", 0.2);
  const int header[4] = {0, 0, 51, 0};
  program.SetUniform("header", 4, header);
  // glGetUniformLocation returns -1 for a name the shader lacks, and OpenGL ignores a uniform call
  // at -1, so nothing is thrown here.
  program.SetUniform("unknown", 3);  // location -1: ignored
  glUseProgram(0);

  GLfloat alpha = 0;
  // A double set through SetUniform reads back as the float 0.2f.
  glGetUniformfv(program.GetId(), glGetUniformLocation(program.GetId(), "alpha"), &alpha);
  EXPECT_EQ(alpha, 0.2f);
  GLint entry = 0;
  glGetUniformiv(program.GetId(), glGetUniformLocation(program.GetId(), "header[2]"), &entry);
  EXPECT_EQ(entry, 51);

  program.Use();
  DrawFullQuad();
  glUseProgram(0);
  // Red is 1.0, giving 255. Green is 0.5, and 127.5 rounds to 128. Blue is 0 + 0.2 + 51/255 = 0.4,
  // giving 102.
  EXPECT_EQ(testsupport::ReadPixel(10, 20), (std::vector<unsigned char>{255, 128, 102, 255}));

  Vector<double> wide(3);
  wide[2] = 1.0;
  // Blue is 1.0 + 0.2 + 0.2 = 1.4, which clamps to 255.
  program.SetUniform("colour", wide);
  program.Use();
  DrawFullQuad();
  glUseProgram(0);
  EXPECT_EQ(testsupport::ReadPixel(3, 3), (std::vector<unsigned char>{0, 0, 255, 255}));
}

TEST_F(glfShaderTest, ReportsVectorSizesAndTypeMismatches) {
  glfShaderProgram program;
  program.Create();
  program.AddShader(GL_FRAGMENT_SHADER, kColourShader);
  program.Link();
  EXPECT_EQ(ThrownText([&] { program.SetUniform("colour", Vector<float>(5)); }),
            "Invalid vector size for uniform");
  EXPECT_EQ(ThrownText([&] { program.SetUniform("colour", Vector<double>(0)); }),
            "Invalid vector size for uniform");
  // Setting an int into a float uniform is a GL invalid operation. Here the message carries the
  // uniform's name in brackets.
  EXPECT_EQ(ThrownText([&] { program.SetUniform("alpha", 1); }),
            "[alpha] OpenGL Error: invalid operation");
  // A two-element vector into a vec3 fails the same way, but this expected text has no name
  // prefix.
  EXPECT_EQ(ThrownText([&] { program.SetUniform("colour", Vector<float>(2)); }),
            "OpenGL Error: invalid operation");
  glUseProgram(0);
}

TEST_F(glfShaderTest, CompileAndLinkFailuresCarryTheDriversLog) {
  glfShaderProgram program;
  program.Create();
  const std::string compile =
      ThrownText([&] { program.AddShader(GL_FRAGMENT_SHADER, "void main() { syntax error }"); });
  // rfind with position 0 tests whether the text starts with the prefix. The size check below
  // requires the driver's log to follow it.
  EXPECT_EQ(compile.rfind("Failed to compile shader: \n", 0), 0u) << compile;
  EXPECT_GT(compile.size(), std::string("Failed to compile shader: \n").size());
  GLint attached = -1;
  glGetProgramiv(program.GetId(), GL_ATTACHED_SHADERS, &attached);
  // A shader that failed to compile is not left attached to the program.
  EXPECT_EQ(attached, 0);

  // This compiles, because a declared function is enough for the compiler. Linking then fails
  // because missing has no body.
  program.AddShader(GL_FRAGMENT_SHADER, "void missing(); void main() { missing(); }");
  const std::string link = ThrownText([&] { program.Link(); });
  EXPECT_EQ(link.rfind("Failed to link shader program: \n", 0), 0u) << link;
  EXPECT_FALSE(program.GetInfoLog().empty());
}

TEST_F(glfShaderTest, DestructionDeletesOnlyItsOwnShaders) {
  glfShader external;
  external.Create(GL_VERTEX_SHADER, "void main() { gl_Position = ftransform(); }");
  GLuint own = 0;
  {
    glfShaderProgram program;
    program.Create();
    program.AttachShader(external);
    program.AddShader(GL_FRAGMENT_SHADER, kColourShader);
    program.Link();
    GLuint shaders[2] = {0, 0};
    GLsizei count = 0;
    glGetAttachedShaders(program.GetId(), 2, &count, shaders);
    ASSERT_EQ(count, 2);
    // glGetAttachedShaders gives no fixed order, so the test picks whichever name is not the
    // external one.
    own = shaders[0] == external.GetId() ? shaders[1] : shaders[0];
    EXPECT_TRUE(glIsShader(own));
  }
  // The program deleted the shader it made, and the caller's shader is still alive.
  EXPECT_FALSE(glIsShader(own));
  EXPECT_TRUE(glIsShader(external.GetId()));
}

}  // namespace
}  // namespace TARV
