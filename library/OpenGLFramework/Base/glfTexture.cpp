/*
 * Wraps GL texture names and turns images into 2-D textures. glfTexture holds the name, target,
 * unit and power-of-two flag. Its setters bind the texture before each GL call, so they act on
 * whichever unit is active at the time. glfTexture2D uploads an image by deriving the internal
 * format, the pixel format and the pixel type from the image through the free functions below.
 * Those functions throw for any combination they do not list. Allocate defines storage without
 * data, and uses GetOpenGLBaseFormat to find a pixel format that matches the internal format.
 */
#include "OpenGLFramework/Base/glfTexture.h"

#include <sstream>

#include "OpenGLFramework/Base/glfException.h"

namespace TARV {

// No GL name is generated here, so a texture can be built before a context exists; Create must
// come before any binding.
glfTexture::glfTexture(GLenum target) : target_(target) {}

glfTexture::~glfTexture() {
  // A texture that never had Create called holds name 0 and deletes nothing.
  if (name_ != 0) glDeleteTextures(1, &name_);
}

void glfTexture::Create() {
  // Repeated calls keep the first name, so Create can be called again safely.
  if (name_ == 0) glGenTextures(1, &name_);
}

void glfTexture::Bind() {
  glBindTexture(target_, name_);
}

void glfTexture::BindToUnit() {
  // The active unit stays changed after the call. Later binds on other textures then go to this
  // unit until someone resets it.
  glActiveTexture(unit_);
  Bind();
}

void glfTexture::SetTextureUnit(GLenum unit) {
  // The limit is queried on every call. For example, with a limit of 16, GL_TEXTURE0 + 15 is
  // accepted and GL_TEXTURE0 + 16 leaves unit_ as it was.
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &unitLimit_);
  if (unit >= GL_TEXTURE0 && unit < GL_TEXTURE0 + static_cast<GLenum>(unitLimit_)) unit_ = unit;
}

void glfTexture::SetMinFilter(GLenum value) {
  // Binding first makes the parameter apply to this texture. The texture stays bound on the active
  // unit afterwards.
  Bind();
  glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, value);
}

void glfTexture::SetMagFilter(GLenum value) {
  Bind();
  glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, value);
}

void glfTexture::SetWrapS(GLenum value) {
  Bind();
  glTexParameteri(target_, GL_TEXTURE_WRAP_S, value);
}

void glfTexture::SetWrapT(GLenum value) {
  Bind();
  glTexParameteri(target_, GL_TEXTURE_WRAP_T, value);
}

void glfTexture::SetParameters(GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT,
                               GLenum unit) {
  // The filters and wraps go to the texture bound on the currently active unit. The unit argument
  // is only recorded, last, and takes effect at the next BindToUnit.
  SetMinFilter(minFilter);
  SetMagFilter(magFilter);
  SetWrapS(wrapS);
  SetWrapT(wrapT);
  SetTextureUnit(unit);
}

void glfTexture::GenerateMipMap() {
  // The check happens before binding, so a context without the extension throws and leaves the
  // binding untouched.
  if (!glewIsSupported("GL_EXT_framebuffer_object")) {
    GLF_THROW(
        "GL_EXT_framebuffer_object is not supported but required for "
        "glfTexture::GenerateMipMap");
  }
  Bind();
  glGenerateMipmapEXT(target_);
}

void glfTexture2D::UploadImage(const ImageBase& image, GLenum internalFormat, GLint level) {
  unsigned powerWidth = 0, powerHeight = 0;
  if (powerOfTwo_ && !image.IsPowerOfTwoSize(powerWidth, powerHeight)) {
    ImageBase padded;
    // Both sides are raised separately, so 5x3 becomes 8x4. The padded image then has power-of-two
    // sizes, so the recursive call uploads it directly.
    if (image.Pad(padded, NextPowerOfTwo(image.GetWidth()), NextPowerOfTwo(image.GetHeight()), 0) !=
        0) {
      GLF_THROW("Could not pad image to a power of two size");
    }
    // The padded copy is given the source's colour model, so the format lookups in the recursive
    // call match the original image.
    padded.SetColorModel(image.GetColorModel());
    UploadImage(padded, internalFormat, level);
    return;
  }
  if (internalFormat == 0) {
    // The internal format is derived before the pixel format and type. A double grey image with
    // internal format 0 therefore fails here, naming both the storage type and the colour model.
    // With an explicit internal format, the same image fails in GetOpenGLType instead.
    internalFormat = GetOpenGLInternalFormat(image.GetStorageType(), image.GetColorModel());
  }
  const GLenum format = GetOpenGLFormat(image.GetColorModel());
  const GLenum type = GetOpenGLType(image.GetStorageType());
  // All lookups that can throw run before Bind, so a refused image leaves the current binding as
  // it was.
  Bind();
  // This unpack state is global to the context and stays at 1 after the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(target_, level, internalFormat, image.GetWidth(), image.GetHeight(), 0, format, type,
               image.GetImageData());
  GLF_CHECK_ERROR();
}

void glfTexture2D::Allocate(int width, int height, GLenum internalFormat, GLint level) {
  // Only the requested size is raised. For example, 640x3 becomes 1024x4.
  if (powerOfTwo_) {
    width = NextPowerOfTwo(width);
    height = NextPowerOfTwo(height);
  }
  GLenum baseFormat = 0;
  int channels = 0;
  // An unknown internal format throws here, before anything is bound or allocated. The channel
  // count is not used.
  GetOpenGLBaseFormat(internalFormat, baseFormat, channels);
  const GLenum type =
      internalFormat == GL_DEPTH24_STENCIL8_EXT ? GL_UNSIGNED_INT_24_8_EXT : GL_UNSIGNED_BYTE;
  Bind();
  glTexImage2D(target_, level, internalFormat, width, height, 0, baseFormat, type, nullptr);
  GLF_CHECK_ERROR();
}

int glfTexture2D::GetWidth(GLint level) {
  // Binding first makes the query read this texture's level, which stays bound afterwards.
  Bind();
  GLint width = 0;
  glGetTexLevelParameteriv(target_, level, GL_TEXTURE_WIDTH, &width);
  GLF_CHECK_ERROR();
  return width;
}

int glfTexture2D::GetHeight(GLint level) {
  Bind();
  GLint height = 0;
  glGetTexLevelParameteriv(target_, level, GL_TEXTURE_HEIGHT, &height);
  GLF_CHECK_ERROR();
  return height;
}

unsigned NextPowerOfTwo(unsigned n) {
  unsigned power = 1;
  while (power < n) power <<= 1;
  return power;
}

GLenum GetOpenGLType(ImageBase::StorageType storageType) {
  // Each listed type returns or throws inside the switch. A value outside the enumeration, such as
  // 42, falls through to the last throw.
  switch (storageType) {
    case ImageBase::ST_unsignedchar:
      return GL_UNSIGNED_BYTE;
    case ImageBase::ST_char:
      return GL_BYTE;
    case ImageBase::ST_unsignedshortint:
      return GL_UNSIGNED_SHORT;
    case ImageBase::ST_shortint:
      return GL_SHORT;
    case ImageBase::ST_unsignedint:
      return GL_UNSIGNED_INT;
    case ImageBase::ST_int:
      return GL_INT;
    case ImageBase::ST_float:
      return GL_FLOAT;
    case ImageBase::ST_double:
      GLF_THROW("Storage type 'double' is not supported by OpenGL");
    case ImageBase::ST_invalid:
      GLF_THROW("Invalid storage type");
  }
  GLF_THROW("Unknown storage type");
}

GLenum GetOpenGLFormat(ImageBase::ColorModel colorModel) {
  switch (colorModel) {
    case ImageBase::CM_Grey:
      return GL_LUMINANCE;
    case ImageBase::CM_RGB:
    // LUV and LAB images are uploaded as three unnamed channels in RGB order.
    case ImageBase::CM_LUV:
    case ImageBase::CM_LAB:
      return GL_RGB;
    case ImageBase::CM_BGR:
      return GL_BGR;
    case ImageBase::CM_RGBA:
      return GL_RGBA;
    case ImageBase::CM_Bayer_GreyA:
      return GL_LUMINANCE_ALPHA;
    case ImageBase::CM_BGRA:
      return GL_BGRA;
    default:
      break;
  }
  std::ostringstream text;
  // The model is streamed into the message by its name, for example CM_HSV.
  text << "Color model " << colorModel << " is not supported by OpenGL";
  GLF_THROW(text.str());
}

GLenum GetOpenGLInternalFormat(ImageBase::StorageType storageType,
                               ImageBase::ColorModel colorModel) {
  // Float images get 32-bit float internal formats. The three unsigned widths get the unsized
  // formats. Signed types, double, and LUV or LAB with non-float storage all reach the throw
  // below.
  if (storageType == ImageBase::ST_float) {
    switch (colorModel) {
      case ImageBase::CM_Grey:
        return GL_LUMINANCE32F_ARB;
      case ImageBase::CM_RGB:
      case ImageBase::CM_BGR:
      case ImageBase::CM_LUV:
      case ImageBase::CM_LAB:
        return GL_RGB32F_ARB;
      case ImageBase::CM_RGBA:
      case ImageBase::CM_BGRA:
        return GL_RGBA32F_ARB;
      case ImageBase::CM_Bayer_GreyA:
        return GL_LUMINANCE_ALPHA32F_ARB;
      default:
        break;
    }
  } else if (storageType == ImageBase::ST_unsignedchar ||
             storageType == ImageBase::ST_unsignedshortint ||
             storageType == ImageBase::ST_unsignedint) {
    switch (colorModel) {
      case ImageBase::CM_Grey:
        return GL_LUMINANCE;
      case ImageBase::CM_RGB:
      // BGR and BGRA keep the RGB and RGBA internal formats, because channel order only matters in
      // the pixel format used for transfers.
      case ImageBase::CM_BGR:
        return GL_RGB;
      case ImageBase::CM_RGBA:
      case ImageBase::CM_BGRA:
        return GL_RGBA;
      case ImageBase::CM_Bayer_GreyA:
        return GL_LUMINANCE_ALPHA;
      default:
        break;
    }
  }
  std::ostringstream text;
  text << "Could not find appropriate OpenGL pixel format for storage type " << storageType
       << " and color model " << colorModel;
  GLF_THROW(text.str());
}

void GetOpenGLBaseFormat(GLenum internalFormat, GLenum& baseFormat, int& channels) {
  // On a throw, baseFormat and channels keep whatever the caller passed in.
  switch (internalFormat) {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
      baseFormat = GL_DEPTH_COMPONENT;
      channels = 1;
      return;
    case GL_ALPHA:
    case GL_ALPHA4:
    case GL_ALPHA8:
    case GL_ALPHA12:
    case GL_ALPHA16:
    case GL_INTENSITY:
    case GL_INTENSITY4:
    case GL_INTENSITY8:
    case GL_INTENSITY12:
    case GL_INTENSITY16:
    case GL_COMPRESSED_ALPHA:
    case GL_COMPRESSED_INTENSITY:
      baseFormat = GL_ALPHA;
      channels = 1;
      return;
    case GL_RGB:
    case GL_R3_G3_B2:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGB8:
    case GL_RGB10:
    case GL_RGB12:
    case GL_RGB16:
    case GL_COMPRESSED_RGB:
    case GL_RGB32F_ARB:
    case GL_RGB16F_ARB:
      baseFormat = GL_RGB;
      channels = 3;
      return;
    case GL_RGBA:
    case GL_RGBA2:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_RGBA12:
    case GL_RGBA16:
    case GL_COMPRESSED_RGBA:
    case GL_RGBA32F_ARB:
    case GL_RGBA16F_ARB:
      baseFormat = GL_RGBA;
      channels = 4;
      return;
    case GL_LUMINANCE:
    case GL_LUMINANCE4:
    case GL_LUMINANCE8:
    case GL_LUMINANCE12:
    case GL_LUMINANCE16:
    case GL_COMPRESSED_LUMINANCE:
    case GL_LUMINANCE32F_ARB:
    case GL_LUMINANCE16F_ARB:
      baseFormat = GL_RED;
      channels = 1;
      return;
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE4_ALPHA4:
    case GL_LUMINANCE6_ALPHA2:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4:
    case GL_LUMINANCE12_ALPHA12:
    case GL_LUMINANCE16_ALPHA16:
    case GL_COMPRESSED_LUMINANCE_ALPHA:
    case GL_LUMINANCE_ALPHA32F_ARB:
    case GL_LUMINANCE_ALPHA16F_ARB:
      baseFormat = GL_LUMINANCE_ALPHA;
      channels = 2;
      return;
    case GL_DEPTH24_STENCIL8_EXT:
      // Depth and stencil are counted as two channels.
      baseFormat = GL_DEPTH_STENCIL_EXT;
      channels = 2;
      return;
    default:
      break;
  }
  // Sized single-channel formats such as GL_R8 are not listed, so they end here.
  GLF_THROW("Unknown or invalid internal texture format");
}

}  // namespace TARV
