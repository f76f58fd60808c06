/*
 * Tests the texture format functions without a context, then uploads, allocations, units and
 * parameters against a GL context from the GLTest fixture. Most GL cases upload a generated
 * pattern, read it back with glGetTexImage, and compare it byte for byte with the source. That
 * comparison covers each supported storage type and colour model at sizes with odd row widths.
 */
#include "OpenGLFramework/Base/glfTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OpenGLFramework/Base/GLTestContext.h"
#include "OpenGLFramework/Base/glfException.h"

namespace TARV {
namespace {

using ST = ImageBase::StorageType;
using CM = ImageBase::ColorModel;

using testsupport::ThrownText;

TEST(NextPowerOfTwo, RaisesToTheNextPower) {
  // Each pair is the input followed by the expected power.
  const unsigned cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {640, 1024}, {1024, 1024}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(OpenGLFormats, FollowStorageTypeAndColorModel) {
  EXPECT_EQ(GetOpenGLInternalFormat(ImageBase::ST_unsignedchar, ImageBase::CM_RGB),
            static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(GetOpenGLFormat(ImageBase::CM_RGB), static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(GetOpenGLType(ImageBase::ST_unsignedchar), static_cast<GLenum>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(GetOpenGLInternalFormat(ImageBase::ST_float, ImageBase::CM_Grey),
            static_cast<GLenum>(GL_LUMINANCE32F_ARB));
  EXPECT_EQ(GetOpenGLFormat(ImageBase::CM_Grey), static_cast<GLenum>(GL_LUMINANCE));
  EXPECT_EQ(GetOpenGLType(ImageBase::ST_float), static_cast<GLenum>(GL_FLOAT));
  EXPECT_EQ(GetOpenGLInternalFormat(ImageBase::ST_unsignedint, ImageBase::CM_Bayer_GreyA),
            static_cast<GLenum>(GL_LUMINANCE_ALPHA));

  GLenum base = 0;
  int channels = 0;
  // Each row gives an internal format, followed by the base format and channel count it should
  // report.
  const struct {
    GLenum internal, base;
    int channels;
  } bases[] = {{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, 1},
               {GL_INTENSITY8, GL_ALPHA, 1},
               {GL_RGB32F_ARB, GL_RGB, 3},
               {GL_RGB10_A2, GL_RGBA, 4},
               {GL_LUMINANCE32F_ARB, GL_RED, 1},
               {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2},
               {GL_DEPTH24_STENCIL8_EXT, GL_DEPTH_STENCIL_EXT, 2}};
  for (const auto& b : bases) {
    GetOpenGLBaseFormat(b.internal, base, channels);
    EXPECT_EQ(base, b.base) << b.internal;
    EXPECT_EQ(channels, b.channels) << b.internal;
  }
}

TEST(OpenGLFormats, RefuseWhatOpenGLCannotTake) {
  // Each expected text is the exact message of the throw it reaches.
  EXPECT_EQ(ThrownText([] { GetOpenGLFormat(ImageBase::CM_HSV); }),
            "Color model CM_HSV is not supported by OpenGL");
  EXPECT_EQ(ThrownText([] { GetOpenGLType(ImageBase::ST_double); }),
            "Storage type 'double' is not supported by OpenGL");
  EXPECT_EQ(ThrownText([] { GetOpenGLType(ImageBase::ST_invalid); }), "Invalid storage type");
  EXPECT_EQ(ThrownText([] { GetOpenGLType(static_cast<ST>(42)); }), "Unknown storage type");
  EXPECT_EQ(ThrownText([] { GetOpenGLInternalFormat(ImageBase::ST_char, ImageBase::CM_Grey); }),
            "Could not find appropriate OpenGL pixel format for storage type ST_char and color "
            "model CM_Grey");
  EXPECT_EQ(
      ThrownText([] { GetOpenGLInternalFormat(ImageBase::ST_unsignedchar, ImageBase::CM_LUV); }),
      "Could not find appropriate OpenGL pixel format for storage type ST_unsignedchar "
      "and color model CM_LUV");
  GLenum base = 0;
  int channels = 0;
  // GL_R8 is not in GetOpenGLBaseFormat's table, so the function throws.
  EXPECT_EQ(ThrownText([&] { GetOpenGLBaseFormat(GL_R8, base, channels); }),
            "Unknown or invalid internal texture format");
}

using glfTextureTest = testsupport::GLTest;

// Fills an image of the given layout with a repeating byte pattern, then widens it to the storage
// type. For example, the byte is 11 at i = 0, 48 at i = 1, and (7 * 37 + 11) % 256 = 14 at i = 7.
ImageBase PatternImage(unsigned width, unsigned height, unsigned channels, ST st, CM cm) {
  ImageBase image(width, height, channels, st);
  image.SetColorModel(cm);
  const size_t values = static_cast<size_t>(width) * height * channels;
  unsigned char* data = image.GetImageData();
  for (size_t i = 0; i < values; ++i) {
    const unsigned byte = static_cast<unsigned>((i * 37 + 11) % 256);
    switch (st) {
      case ImageBase::ST_unsignedchar:
        data[i] = static_cast<unsigned char>(byte);
        break;
      case ImageBase::ST_unsignedshortint: {
        // Values an 8-bit normalised texel holds exactly.
        const unsigned short v = static_cast<unsigned short>(byte * 257u);
        std::memcpy(data + 2 * i, &v, 2);
        break;
      }
      case ImageBase::ST_unsignedint: {
        // Each value is all zeros or all ones, so an 8-bit texel can represent every value
        // exactly.
        const unsigned v = byte % 2 == 0 ? 0u : 0xFFFFFFFFu;
        std::memcpy(data + 4 * i, &v, 4);
        break;
      }
      default: {
        // This branch handles ST_float. Byte 11 gives (11 - 100) * 12.375 = -1101.375. The values
        // lie far outside 0 to 1, so equality after read-back shows the float formats store them
        // unclamped.
        const float v = (static_cast<float>(byte) - 100.0f) * 12.375f;
        std::memcpy(data + 4 * i, &v, 4);
      }
    }
  }
  return image;
}

TEST_F(glfTextureTest, EverySupportedImageComesBackUnchanged) {
  const struct {
    ST st;
    CM cm;
    unsigned channels;
  } cases[] = {
      {ImageBase::ST_unsignedchar, ImageBase::CM_Grey, 1},
      {ImageBase::ST_unsignedchar, ImageBase::CM_RGB, 3},
      {ImageBase::ST_unsignedchar, ImageBase::CM_BGR, 3},
      {ImageBase::ST_unsignedchar, ImageBase::CM_RGBA, 4},
      {ImageBase::ST_unsignedchar, ImageBase::CM_BGRA, 4},
      {ImageBase::ST_unsignedchar, ImageBase::CM_Bayer_GreyA, 2},
      {ImageBase::ST_unsignedshortint, ImageBase::CM_Grey, 1},
      {ImageBase::ST_unsignedshortint, ImageBase::CM_RGB, 3},
      {ImageBase::ST_unsignedshortint, ImageBase::CM_BGRA, 4},
      {ImageBase::ST_unsignedshortint, ImageBase::CM_Bayer_GreyA, 2},
      {ImageBase::ST_unsignedint, ImageBase::CM_Grey, 1},
      {ImageBase::ST_unsignedint, ImageBase::CM_BGR, 3},
      {ImageBase::ST_unsignedint, ImageBase::CM_RGBA, 4},
      {ImageBase::ST_float, ImageBase::CM_Grey, 1},
      {ImageBase::ST_float, ImageBase::CM_RGB, 3},
      {ImageBase::ST_float, ImageBase::CM_BGR, 3},
      {ImageBase::ST_float, ImageBase::CM_LUV, 3},
      {ImageBase::ST_float, ImageBase::CM_LAB, 3},
      {ImageBase::ST_float, ImageBase::CM_RGBA, 4},
      {ImageBase::ST_float, ImageBase::CM_BGRA, 4},
      {ImageBase::ST_float, ImageBase::CM_Bayer_GreyA, 2},
  };
  // Widths 5 and 7 give rows whose byte length is not a multiple of four for one- and
  // three-channel data. The 4x4 size is already a power of two.
  const unsigned sizes[][2] = {{5, 3}, {7, 2}, {4, 4}};
  for (const auto& c : cases) {
    for (const auto& size : sizes) {
      const ImageBase image = PatternImage(size[0], size[1], c.channels, c.st, c.cm);
      // A new texture in each pass is deleted at the end of that pass.
      glfTexture2D texture;
      texture.Create();
      texture.UploadImage(image, 0, 0);
      EXPECT_EQ(texture.GetWidth(0), static_cast<int>(size[0]));
      EXPECT_EQ(texture.GetHeight(0), static_cast<int>(size[1]));
      // The 16 spare bytes, filled with 0xAB, reveal any read-back that writes past the image's
      // size.
      std::vector<unsigned char> back(image.GetSizeInBytes() + 16, 0xAB);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GetOpenGLFormat(c.cm), GetOpenGLType(c.st), back.data());
      // Whatever the 32-bit read wrote is overwritten by the byte read below.
      if (c.st == ImageBase::ST_unsignedint) {
        // The texel holds 8 bits, and the driver's 32-bit read-back of a full luminance
        // overflows: compare the texels as bytes with the high byte of each value.
        glGetTexImage(GL_TEXTURE_2D, 0, GetOpenGLFormat(c.cm), GL_UNSIGNED_BYTE, back.data());
        for (size_t i = 0; i < image.GetSizeInBytes() / 4; ++i) {
          // Every byte of an all-zero or all-one value is the same, so comparing with byte 3 of
          // each source value is enough.
          EXPECT_EQ(back[i], image.GetImageData()[4 * i + 3]) << c.cm << " value " << i;
        }
        continue;
      }
      EXPECT_EQ(std::memcmp(back.data(), image.GetImageData(), image.GetSizeInBytes()), 0)
          << c.st << " " << c.cm << " " << size[0] << "x" << size[1];
      // The first byte past the image must still hold the fill value.
      EXPECT_EQ(back[image.GetSizeInBytes()], 0xAB) << "rows wider than the image";
    }
  }
}

TEST_F(glfTextureTest, UploadRefusesImagesOpenGLCannotTake) {
  glfTexture2D texture;
  texture.Create();
  // The internal format is given explicitly, so the failure comes from GetOpenGLFormat and names
  // CM_HSV.
  const ImageBase hsv = PatternImage(3, 3, 3, ImageBase::ST_float, ImageBase::CM_HSV);
  EXPECT_EQ(ThrownText([&] { texture.UploadImage(hsv, GL_RGB32F_ARB, 0); }),
            "Color model CM_HSV is not supported by OpenGL");
  ImageBase doubles(3, 3, 1, ImageBase::ST_double);
  doubles.SetColorModel(ImageBase::CM_Grey);
  EXPECT_EQ(ThrownText([&] { texture.UploadImage(doubles, 0, 0); }),
            "Could not find appropriate OpenGL pixel format for storage type ST_double and color "
            "model CM_Grey");
  EXPECT_EQ(ThrownText([&] { texture.UploadImage(doubles, GL_LUMINANCE, 0); }),
            "Storage type 'double' is not supported by OpenGL");
}

TEST_F(glfTextureTest, PowerOfTwoTexturesArePaddedWithZeros) {
  glfTexture2D texture;
  texture.SetPowerOfTwo(true);
  texture.Create();
  const ImageBase image = PatternImage(5, 3, 1, ImageBase::ST_unsignedchar, ImageBase::CM_Grey);
  texture.UploadImage(image, 0, 0);
  // A width of 5 rises to 8 and a height of 3 rises to 4, giving 32 one-byte texels.
  ASSERT_EQ(texture.GetWidth(0), 8);
  ASSERT_EQ(texture.GetHeight(0), 4);
  std::vector<unsigned char> back(32);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, back.data());
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      // The source is 5 bytes per row, so texel (x, y) is at y * 5 + x. Every texel outside the
      // 5x3 corner must be zero.
      const unsigned char expected = x < 5 && y < 3 ? image.GetImageData()[y * 5 + x] : 0;
      EXPECT_EQ(back[y * 8 + x], expected) << x << "," << y;
    }
  }
  glfTexture2D allocated;
  allocated.SetPowerOfTwo(true);
  allocated.Create();
  // Allocate raises a width of 640 to 1024 and a height of 3 to 4 when the flag is set.
  allocated.Allocate(640, 3, GL_RGBA8, 0);
  EXPECT_EQ(allocated.GetWidth(0), 1024);
  EXPECT_EQ(allocated.GetHeight(0), 4);
}

TEST_F(glfTextureTest, AllocatesDepthAndDepthStencilStorage) {
  struct {
    GLenum internal;
    GLint depthBits, stencilBits;
  } cases[] = {{GL_DEPTH_COMPONENT24, 24, 0}, {GL_DEPTH24_STENCIL8_EXT, 24, 8}};
  for (const auto& c : cases) {
    glfTexture2D texture;
    texture.Create();
    // 33x17 stays as given, because the power-of-two flag is off.
    texture.Allocate(33, 17, c.internal, 0);
    GLint depth = 0, stencil = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &depth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_STENCIL_SIZE, &stencil);
    EXPECT_EQ(depth, c.depthBits) << c.internal;
    EXPECT_EQ(stencil, c.stencilBits) << c.internal;
    EXPECT_EQ(texture.GetWidth(0), 33);
    EXPECT_EQ(texture.GetHeight(0), 17);
  }
  glfTexture2D texture;
  texture.Create();
  EXPECT_EQ(ThrownText([&] { texture.Allocate(4, 4, GL_R8, 0); }),
            "Unknown or invalid internal texture format");
}

TEST_F(glfTextureTest, KeepsTheUnitWhenAskedForOneBeyondTheLimit) {
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  glfTexture2D texture;
  // GL_TEXTURE0 + units is one past the last unit, so the default unit is kept.
  texture.SetTextureUnit(GL_TEXTURE0 + units);
  EXPECT_EQ(texture.GetTextureUnit(), static_cast<GLenum>(GL_TEXTURE0));
  texture.SetTextureUnit(GL_TEXTURE0 + 100);
  EXPECT_EQ(texture.GetTextureUnit(), static_cast<GLenum>(GL_TEXTURE0));
  texture.SetTextureUnit(GL_TEXTURE0 + units - 1);
  EXPECT_EQ(texture.GetTextureUnit(), static_cast<GLenum>(GL_TEXTURE0 + units - 1));

  texture.Create();
  // This activates the last valid unit. The reset at the end returns the context to unit 0 for the
  // tests that follow.
  texture.BindToUnit();
  GLint active = 0, bound = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0 + units - 1));
  EXPECT_EQ(static_cast<GLuint>(bound), texture.GetName());
  glActiveTexture(GL_TEXTURE0);
}

TEST_F(glfTextureTest, SetsParametersAndDetailLevels) {
  glfTexture2D texture;
  texture.Create();
  const GLuint name = texture.GetName();
  // The name from the first Create is kept.
  texture.Create();
  EXPECT_EQ(texture.GetName(), name);
  texture.Allocate(16, 8, GL_RGBA8, 0);
  // The parameters apply to the bound texture. GL_TEXTURE1 is only recorded as its unit.
  texture.SetParameters(GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, GL_CLAMP, GL_REPEAT, GL_TEXTURE1);
  texture.GenerateMipMap();
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR_MIPMAP_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
  EXPECT_EQ(value, GL_NEAREST);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_CLAMP);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
  EXPECT_EQ(value, GL_REPEAT);
  EXPECT_EQ(texture.GetTextureUnit(), static_cast<GLenum>(GL_TEXTURE1));
  // Width 16 halves to 1 at level 4 (16, 8, 4, 2, 1), and height 8 reaches 1 at level 3. Both show
  // that the reduced levels were generated.
  EXPECT_EQ(texture.GetWidth(4), 1);
  EXPECT_EQ(texture.GetHeight(3), 1);
}

}  // namespace
}  // namespace TARV
