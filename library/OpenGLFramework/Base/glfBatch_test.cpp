/*
 * Tests the batch, its vertex format and ResetState against a live GL context. The context comes
 * from testsupport::GLTest, pixels are read back with ReadPixel, and thrown messages are captured
 * with ThrownText. Drawing tests call glfBatch::ResetState at their end, or between loop passes,
 * so each draw starts from the framework's default state. Tests that change fixed-function state
 * that ResetState does not cover put it back themselves.
 */
#include "OpenGLFramework/Base/glfBatch.h"

#include <gtest/gtest.h>

#include "OpenGLFramework/Base/GLTestContext.h"
#include "OpenGLFramework/Base/glfException.h"

namespace TARV {
namespace {

using testsupport::ReadPixel;
using testsupport::ThrownText;
using glfBatchTest = testsupport::GLTest;

// Reads one integer GL limit or state value. The result is 0 if the query writes nothing.
GLint GetInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Each attribute starts where the previous one ended. Position is 3 floats, so 12 bytes. Colour is
// 4 unsigned bytes, ending at 16. The texcoord is 2 shorts, ending at 20. The generic attribute is
// 1 double, so the stride is 20 + 8 = 28.
TEST_F(glfBatchTest, VertexFormatPacksAttributesInOrder) {
  glfVertexFormat format;
  format.AddAttribute(ATTRIBUTE_POSITION, 0, GL_FLOAT, 3, false);
  format.AddAttribute(ATTRIBUTE_COLOR, 0, GL_UNSIGNED_BYTE, 4, false);
  format.AddAttribute(ATTRIBUTE_TEXCOORD, 1, GL_SHORT, 2, false);
  format.AddAttribute(ATTRIBUTE_GENERIC, 3, GL_DOUBLE, 1, true);
  ASSERT_EQ(format.GetAttributes().size(), 4u);
  EXPECT_EQ(format.GetAttributes()[0].offset, 0);
  EXPECT_EQ(format.GetAttributes()[1].offset, 12);
  EXPECT_EQ(format.GetAttributes()[2].offset, 16);
  EXPECT_EQ(format.GetAttributes()[3].offset, 20);
  EXPECT_EQ(format.GetStride(), 28);
}

// Each case breaks exactly one rule. An index equal to the GL limit already fails, because the
// rule is "<". For the position case with GL_UNSIGNED_BYTE and size 5, only the type is reported,
// because the type is checked first.
TEST_F(glfBatchTest, VertexFormatRefusesAttributesOpenGLCannotTake) {
  const int coordinates = GetInt(GL_MAX_TEXTURE_COORDS);
  const int generics = GetInt(GL_MAX_VERTEX_ATTRIBS);
  const struct {
    int kind, index;
    GLenum type;
    int size;
    std::string text;
  } cases[] = {
      {ATTRIBUTE_NORMAL, 0, GL_FLOAT, 2, "Size of ATTRIBUTE_NORMAL must be 3."},
      {ATTRIBUTE_POSITION, 0, GL_UNSIGNED_BYTE, 5,
       "Type of ATTRIBUTE_POSITION must be GL_SHORT, GL_INT, GL_FLOAT, or GL_DOUBLE."},
      {ATTRIBUTE_POSITION, 0, GL_FLOAT, 1, "Size of ATTRIBUTE_POSITION must be 2, 3, or 4."},
      {ATTRIBUTE_COLOR, 0, GL_FLOAT, 2, "Size of ATTRIBUTE_COLOR must be 3 or 4."},
      {ATTRIBUTE_TEXCOORD, 0, GL_UNSIGNED_BYTE, 2,
       "Type of ATTRIBUTE_TEXCOORD must be GL_SHORT, GL_INT, GL_FLOAT, or GL_DOUBLE"},
      {ATTRIBUTE_TEXCOORD, coordinates, GL_FLOAT, 2,
       "Index of ATTRIBUTE_TEXCOORD must be < " + std::to_string(coordinates)},
      {ATTRIBUTE_GENERIC, generics, GL_FLOAT, 4,
       "Index of ATTRIBUTE_GENERIC must be < " + std::to_string(generics)},
      {ATTRIBUTE_GENERIC, 0, GL_FLOAT, 0, "Size of ATTRIBUTE_GENERIC must be 1, 2, 3, or 4."},
      {7, 0, GL_FLOAT, 3, "Invalid vertex attribute."},
  };
  for (const auto& c : cases) {
    glfVertexFormat format;
    EXPECT_EQ(ThrownText([&] { format.AddAttribute(c.kind, c.index, c.type, c.size, false); }),
              "Vertex attribute is not supported: " + c.text);
    // A refused attribute is not appended, so the stride stays 0.
    EXPECT_EQ(format.GetStride(), 0);
  }
}

TEST_F(glfBatchTest, TracksTheHighestTextureUnit) {
  glfTexture2D a, b, c;
  glfBatch batch;
  batch.SetTexture(&a, 0);
  batch.SetTexture(&b, 1);
  batch.SetTexture(&c, 2);
  EXPECT_EQ(batch.GetHighestTextureIndex(), 2);
  // Clearing the top unit drops the highest index to the next unit that still holds a texture.
  batch.SetTexture(nullptr, 2);
  EXPECT_EQ(batch.GetHighestTextureIndex(), 1);

  glfBatch tooMany;
  // Unit numbers run from 0, so a unit equal to the limit is one past the last unit. The error
  // only appears at Draw, when the first Bind reads the limits.
  tooMany.SetTexture(&a, GetInt(GL_MAX_TEXTURE_IMAGE_UNITS));
  EXPECT_EQ(ThrownText([&] { tooMany.Draw(); }), "Too many textures assigned!");
}

// Matches QuadFormat's layout: position at offset 0 (8 bytes), colour at 8 (4 bytes), texcoord at
// 12 (8 bytes), for a stride of 20.
struct Vertex {
  float x, y;
  unsigned char rgba[4];
  float s, t;
};

// A full-screen quad with a red left and a green right edge.
const Vertex kQuad[4] = {{-1, -1, {255, 0, 0, 255}, 0, 0},
                         {1, -1, {0, 255, 0, 255}, 1, 0},
                         {1, 1, {0, 255, 0, 255}, 1, 1},
                         {-1, 1, {255, 0, 0, 255}, 0, 1}};

glfVertexFormat QuadFormat() {
  glfVertexFormat format;
  format.AddAttribute(ATTRIBUTE_POSITION, 0, GL_FLOAT, 2, false);
  format.AddAttribute(ATTRIBUTE_COLOR, 0, GL_UNSIGNED_BYTE, 4, false);
  format.AddAttribute(ATTRIBUTE_TEXCOORD, 0, GL_FLOAT, 2, false);
  return format;
}

TEST_F(glfBatchTest, DrawsVertexDataFromMemoryAndFromBufferObjects) {
  // The same quad is drawn once from a copy in memory and once from a buffer object, and both must
  // give the same pixels.
  for (bool useBuffer : {false, true}) {
    glfVertexBuffer quad;
    quad.Create(4, QuadFormat(), kQuad, useBuffer);
    EXPECT_EQ(quad.UsesBufferObject(), useBuffer);
    glfViewport viewport;
    viewport.SetSize(context_.Width(), context_.Height());
    glfBatch batch;
    batch.SetVertexBuffer(&quad);
    batch.SetViewport(&viewport);
    batch.SetPrimitiveType(GL_QUADS);
    // Clears to black, so every pixel that is read proves the quad covered it.
    glfScreen::GetInstance()->ClearColorBuffer(0, 0, 0, 0);
    batch.Draw();
    EXPECT_EQ(ReadPixel(0, 100), (std::vector<unsigned char>{255, 0, 0, 255})) << useBuffer;
    EXPECT_EQ(ReadPixel(context_.Width() - 1, 7), (std::vector<unsigned char>{0, 255, 0, 255}));
    // Puts the state back before the next pass creates a new vertex buffer and batch.
    glfBatch::ResetState();
  }
}

TEST_F(glfBatchTest, TexturesUnitZeroForFixedFunctionDrawing) {
  // A 2×1 RGB texture. With GL_NEAREST, the left half of the quad samples texel 0 and the right
  // half texel 1. Alpha reads 255 because the image has no alpha channel.
  ImageBase image(2, 1, 3, ImageBase::ST_unsignedchar);
  const unsigned char texels[6] = {10, 20, 30, 200, 150, 100};
  image.CopyIn(texels);
  glfTexture2D texture;
  texture.Create();
  texture.UploadImage(image, 0, 0);
  texture.SetParameters(GL_NEAREST, GL_NEAREST, GL_CLAMP, GL_CLAMP, GL_TEXTURE0);
  glfVertexBuffer quad;
  quad.Create(4, QuadFormat(), kQuad, true);
  glfBatch batch;
  batch.SetVertexBuffer(&quad);
  batch.SetTexture(&texture, 0);
  batch.SetPrimitiveType(GL_QUADS);
  // GL_REPLACE makes the fragment take the texel colour and ignore the red/green vertex colours.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  batch.Draw();
  EXPECT_EQ(ReadPixel(3, 3), (std::vector<unsigned char>{10, 20, 30, 255}));
  EXPECT_EQ(ReadPixel(context_.Width() - 3, 3), (std::vector<unsigned char>{200, 150, 100, 255}));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_TEXTURE);
  // Draw leaves the matrix mode on GL_TEXTURE and the active unit on the last texture coordinate
  // unit. The test records that state as it is.
  EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + GetInt(GL_MAX_TEXTURE_COORDS) - 1);
  // GL_TEXTURE_2D enabling is per unit, so unit 0 must be active before it is queried.
  glActiveTexture(GL_TEXTURE0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glfBatch::ResetState();
  // Restores the texture enable and the texture environment by hand, so later tests draw without
  // texturing.
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

TEST_F(glfBatchTest, ResetStateRestoresTheDefaults) {
  // Dirties every kind of state ResetState covers: the bound framebuffer, the enables, the
  // program, a texture on unit 3, the client and generic arrays, and the modelview matrix.
  glfFramebufferObject fbo;
  fbo.Create();
  fbo.Bind();
  glEnable(GL_BLEND);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  glfShaderProgram program;
  program.Create();
  program.AddShader(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }");
  program.Link();
  program.Use();
  glfTexture2D texture;
  texture.Create();
  glActiveTexture(GL_TEXTURE3);
  texture.Bind();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableVertexAttribArray(2);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(1, 2, 3);

  glfBatch::ResetState();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
  EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING_EXT), 0);
  EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  // The texture binding is per unit, so unit 3 is checked directly, and then unit 0 is made active
  // again.
  glActiveTexture(GL_TEXTURE3);
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  GLint enabled = 1;
  glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // In column-major order, element 12 is the x translation set by glTranslatef(1, 2, 3). Element 0
  // is the identity's first diagonal entry.
  EXPECT_EQ(modelview[12], 0.0f);
  EXPECT_EQ(modelview[0], 1.0f);
}

}  // namespace
}  // namespace TARV
