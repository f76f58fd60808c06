#pragma once
// One draw call with everything it needs: vertex data, buffer modes, textures and batches.
//
// A glfBatch gathers pointers to the render target, viewport, textures per unit, depth,
// stencil and blend modes, shader program, vertex (or index) data, primitive type and range,
// and the modelview, projection and texture matrices; Draw applies all of it, draws and waits
// for OpenGL. The batch owns none of these objects. It reads the GL limits (texture image
// units, texture coordinate units) once, at its first Bind, and only then notices texture or
// matrix lists longer than those limits.
//
// ResetState puts OpenGL back into the framework's default state (screen bound, no textures,
// no program, no arrays, identity matrices, depth test, blending and stencil test off, depth
// writes on), whichever batch or renderer left it.
//
// A vertex format lists the attributes of one interleaved vertex; each attribute starts where
// the previous one ended, e.g. a position of 3 floats and a colour of 4 unsigned bytes give
// offsets 0 and 12 and a stride of 16.

#include <GL/glew.h>

#include <string>
#include <vector>

#include "OpenGLFramework/Base/glfFramebufferObject.h"
#include "OpenGLFramework/Base/glfShader.h"
#include "OpenGLFramework/Base/glfTexture.h"

namespace TARV {

enum glfAttributeKind {
  ATTRIBUTE_POSITION = 0,
  ATTRIBUTE_NORMAL = 1,
  ATTRIBUTE_COLOR = 2,
  ATTRIBUTE_TEXCOORD = 3,
  ATTRIBUTE_GENERIC = 4
};

class glfVertexFormat {
 public:
  struct Attribute {
    int kind;
    int index;
    int offset;
    GLenum type;
    int size;
    bool normalized;
  };

  /// Validates (CheckAttribute) and appends at the current stride; throws "Vertex attribute is
  /// not supported: " with the reason.
  void AddAttribute(int kind, int index, GLenum type, int size, bool normalized);
  /// Type first, then size, then index; fills `text` with the first failing rule.
  bool CheckAttribute(int kind, int index, GLenum type, int size, std::string& text) const;
  /// Disables every array, then enables and points the format's attributes at base + offset.
  void Bind(const unsigned char* base) const;
  int GetStride() const { return stride_; }
  const std::vector<Attribute>& GetAttributes() const { return attributes_; }

 private:
  std::vector<Attribute> attributes_;
  int stride_ = 0;
};

class glfVertexBuffer {
 public:
  glfVertexBuffer() = default;
  ~glfVertexBuffer();
  glfVertexBuffer(const glfVertexBuffer&) = delete;
  glfVertexBuffer& operator=(const glfVertexBuffer&) = delete;

  /// count × stride bytes, into a buffer object (when asked for and OpenGL 1.5 exists) or into
  /// a copy in memory.
  void Create(int count, const glfVertexFormat& format, const void* vertices, bool useBuffer);
  void Bind();
  int GetNumVertices() const { return count_; }
  bool UsesBufferObject() const { return useBuffer_; }

 private:
  glfVertexFormat format_;
  int count_ = 0;
  bool useBuffer_ = false;
  GLuint name_ = 0;
  std::vector<unsigned char> vertices_;
};

class glfElementBuffer {
 public:
  glfElementBuffer() = default;
  ~glfElementBuffer();
  glfElementBuffer(const glfElementBuffer&) = delete;
  glfElementBuffer& operator=(const glfElementBuffer&) = delete;

  /// Draws count indices from first (count -1: all, from 0).
  void Draw(int first, int count);

 private:
  GLenum primitiveType_ = GL_TRIANGLES;
  GLenum indexType_ = GL_UNSIGNED_INT;
  int bytesPerIndex_ = 0;
  int count_ = 0;
  bool useBuffer_ = false;
  GLuint name_ = 0;
  std::vector<unsigned char> indices_;
};

class glfDepthBufferMode {
 public:
  virtual ~glfDepthBufferMode() = default;
  void SetDepthTest(bool depthTest) { depthTest_ = depthTest; }
  void Bind() const;

 private:
  bool depthTest_ = false;
  bool depthWrite_ = true;
  GLenum function_ = GL_LESS;
  double near_ = 0.0;
  double far_ = 1.0;
};

/// A depth mode whose binding applies nothing.
class glfPassiveDepthBufferMode : public glfDepthBufferMode {
 public:
  virtual void BindPassive() const {}
};

class glfStencilBufferMode {
 public:
  virtual ~glfStencilBufferMode() = default;
  void Bind() const;

 private:
  bool enabled_ = false;
  GLuint mask_ = 0xFFFFFFFFu;
  GLenum function_ = GL_ALWAYS;
  GLint reference_ = 0;
  GLenum stencilFail_ = GL_KEEP;
  GLenum depthFail_ = GL_KEEP;
  GLenum depthPass_ = GL_KEEP;
};

class glfBlendMode {
 public:
  void Bind() const;

 private:
  bool enabled_ = false;
  GLenum equation_ = GL_FUNC_ADD;
  GLenum source_ = GL_ONE;
  GLenum destination_ = GL_ZERO;
};

/// Sixteen floats in OpenGL's column-major order; the identity at construction.
class glfMatrix {
 public:
  glfMatrix();
  virtual ~glfMatrix() = default;
  /// Loads the values into the current GL matrix.
  virtual void Load() const;
  float* GetData() { return values_; }

 private:
  float values_[16];
};

class glfBatch {
 public:
  /// Default modes and matrices, the screen as target, nothing else.
  glfBatch();

  void SetRenderTarget(glfRenderTarget* target) { renderTarget_ = target; }
  void SetViewport(glfViewport* viewport) { viewport_ = viewport; }
  void SetDepthBufferMode(glfDepthBufferMode* mode) { depthMode_ = mode; }
  void SetShaderProgram(glfShaderProgram* program) { program_ = program; }
  void SetVertexBuffer(glfVertexBuffer* buffer) { vertexBuffer_ = buffer; }
  void SetPrimitiveType(GLenum type) { primitiveType_ = type; }
  /// Grows the list as needed; tracks the highest unit that holds a texture.
  void SetTexture(glfTexture* texture, int unit);
  int GetHighestTextureIndex() const { return highestTexture_; }

  /// Applies everything the batch holds (Prepare_ first, once).
  void Bind();
  /// Bind, draw, glFinish, error check.
  void Draw();

  /// The framework's default OpenGL state.
  static void ResetState();

 private:
  void Prepare_();

  int unitLimit_ = -1;
  int coordinateLimit_ = -1;
  bool prepared_ = false;
  int highestTexture_ = -1;
  glfViewport* viewport_ = nullptr;
  std::vector<glfTexture*> textures_;
  const glfDepthBufferMode* depthMode_;
  const glfStencilBufferMode* stencilMode_;
  const glfBlendMode* blendMode_;
  glfShaderProgram* program_ = nullptr;
  glfRenderTarget* renderTarget_;
  glfVertexBuffer* vertexBuffer_ = nullptr;
  glfElementBuffer* elementBuffer_ = nullptr;
  GLenum primitiveType_ = static_cast<GLenum>(-1);
  int first_ = 0;
  int count_ = -1;
  const glfMatrix* modelview_;
  const glfMatrix* projection_;
  std::vector<const glfMatrix*> textureMatrices_;
};

}  // namespace TARV
