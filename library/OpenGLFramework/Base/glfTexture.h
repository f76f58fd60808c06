#pragma once
// OpenGL texture objects and the formats in which images become textures.
//
// A glfTexture wraps one texture name of one target. It is created without a GL name; Create
// generates one, and the destructor deletes it, so a texture must die while a context that
// shares it is current. glfTexture2D uploads the system's images: the GL internal format, the
// pixel format and the pixel type follow the image's storage type and colour model through the
// functions below. Images are uploaded with an unpack alignment of 1, so rows of any width
// (three bytes per pixel at an odd width included) arrive as they are stored.
//
// The unsigned integer images of all three widths get the unsized 8-bit-per-channel internal
// formats (OpenGL normalises their values), float images the 32-bit float formats of
// ARB_texture_float; luminance and intensity formats report GL_RED and GL_ALPHA as their base
// format.

#include <GL/glew.h>

#include "Base/Image/ImageBase.h"

namespace TARV {

class glfTexture {
 public:
  explicit glfTexture(GLenum target);
  ~glfTexture();
  glfTexture(const glfTexture&) = delete;
  glfTexture& operator=(const glfTexture&) = delete;

  /// Generates a GL name when there is none.
  void Create();
  /// Binds to the target on the active texture unit.
  void Bind();
  /// Makes the texture's unit active, then binds.
  void BindToUnit();
  /// Accepts GL_TEXTURE0 ≤ unit < GL_TEXTURE0 + GL_MAX_TEXTURE_IMAGE_UNITS; another unit is
  /// ignored without a message.
  void SetTextureUnit(GLenum unit);
  void SetMinFilter(GLenum value);
  void SetMagFilter(GLenum value);
  void SetWrapS(GLenum value);
  void SetWrapT(GLenum value);
  void SetParameters(GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT, GLenum unit);
  /// Regenerates the reduced detail levels from level 0 (needs EXT_framebuffer_object).
  void GenerateMipMap();

  /// Raise sizes to powers of two when storage is made.
  void SetPowerOfTwo(bool powerOfTwo) { powerOfTwo_ = powerOfTwo; }

  GLuint GetName() const { return name_; }
  GLenum GetTarget() const { return target_; }
  GLenum GetTextureUnit() const { return unit_; }

 protected:
  GLuint name_ = 0;
  GLenum target_;
  GLenum unit_ = GL_TEXTURE0;
  GLint unitLimit_ = 0;
  bool powerOfTwo_ = false;
};

class glfTexture2D : public glfTexture {
 public:
  glfTexture2D() : glfTexture(GL_TEXTURE_2D) {}

  /// Uploads the image as the level's 2-D image; internal format 0 takes the image's own
  /// (GetOpenGLInternalFormat). With the power-of-two flag, an image of other sizes is padded
  /// with zeros to the next powers of two first.
  void UploadImage(const ImageBase& image, GLenum internalFormat, GLint level);
  /// Defines the level's storage without data.
  void Allocate(int width, int height, GLenum internalFormat, GLint level);
  int GetWidth(GLint level);
  int GetHeight(GLint level);
};

/// The smallest power of two not below n, starting from 1.
unsigned NextPowerOfTwo(unsigned n);

GLenum GetOpenGLType(ImageBase::StorageType storageType);
GLenum GetOpenGLFormat(ImageBase::ColorModel colorModel);
GLenum GetOpenGLInternalFormat(ImageBase::StorageType storageType,
                               ImageBase::ColorModel colorModel);
/// The base format and channel count of an internal format.
void GetOpenGLBaseFormat(GLenum internalFormat, GLenum& baseFormat, int& channels);

}  // namespace TARV
