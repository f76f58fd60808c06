/*
 * Describes interleaved vertex layouts and binds them to the fixed-function client arrays or to
 * generic vertex attributes. Vertex and index data are stored either in GL buffer objects or in
 * client memory, and depth, stencil and blend states are applied. A glfBatch holds pointers to
 * these objects plus render target, viewport, textures, program and matrices. Bind applies them in
 * a fixed order, and Draw binds, issues one draw call and waits with glFinish. States that are not
 * set point at file-level defaults, which ResetState also uses to return the context to a known
 * state.
 */
#include "OpenGLFramework/Base/glfBatch.h"

#include <cstdint>
#include <cstring>

#include "OpenGLFramework/Base/glfException.h"

namespace TARV {

namespace {

// These shared default states are what every new batch points at; being const, they are only
// bound, never changed.
const glfDepthBufferMode defaultDepthMode;
const glfStencilBufferMode defaultStencilMode;
const glfBlendMode defaultBlendMode;
const glfMatrix defaultMatrix;

// Gives the bytes per component, and 0 for any other type, which CheckAttribute rejects before
// AddAttribute uses this.
int TypeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
      return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
      return 4;
    case GL_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

bool OneOf(GLenum type, std::initializer_list<GLenum> accepted) {
  for (GLenum a : accepted) {
    if (a == type) return true;
  }
  return false;
}

// Reads one integer limit or state value of the current context.
GLint GetInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

/// Every client array off: vertex, normal, colour, the coordinates of every unit, generic.
void DisableAllArrays(GLint coordinateUnits, GLint genericAttributes) {
  // Texture coordinate arrays belong to a client texture unit, so each unit is selected in turn;
  // the client active unit is left at the last one.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  for (GLint unit = 0; unit < coordinateUnits; ++unit) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  for (GLint index = 0; index < genericAttributes; ++index) glDisableVertexAttribArray(index);
}

}  // namespace

void glfVertexFormat::AddAttribute(int kind, int index, GLenum type, int size, bool normalized) {
  std::string text;
  if (!CheckAttribute(kind, index, type, size, text)) {
    GLF_THROW("Vertex attribute is not supported: " + text);
  }
  // Each attribute starts where the previous one ended. For example, position 3 x GL_FLOAT gets
  // offset 0 and stride 12, and a following colour 4 x GL_UNSIGNED_BYTE gets offset 12 and stride
  // 16. One stride serves all attributes, so the vertices are interleaved.
  attributes_.push_back({kind, index, stride_, type, size, normalized});
  stride_ += size * TypeBytes(type);
}

bool glfVertexFormat::CheckAttribute(int kind, int index, GLenum type, int size,
                                     std::string& text) const {
  const std::initializer_list<GLenum> eightTypes = {
      GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
      GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_DOUBLE};
  // Fills text and returns false on the first rule broken. Texture coordinate and generic indices
  // are checked against limits of the current context, so those kinds need one.
  switch (kind) {
    case ATTRIBUTE_POSITION:
      if (!OneOf(type, {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})) {
        text = "Type of ATTRIBUTE_POSITION must be GL_SHORT, GL_INT, GL_FLOAT, or GL_DOUBLE.";
        return false;
      }
      if (size < 2 || size > 4) {
        text = "Size of ATTRIBUTE_POSITION must be 2, 3, or 4.";
        return false;
      }
      return true;
    case ATTRIBUTE_NORMAL:
      // Normals accept only signed types.
      if (!OneOf(type, {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})) {
        text =
            "Type of ATTRIBUTE_NORMAL must be GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, or GL_DOUBLE.";
        return false;
      }
      if (size != 3) {
        text = "Size of ATTRIBUTE_NORMAL must be 3.";
        return false;
      }
      return true;
    case ATTRIBUTE_COLOR:
      if (!OneOf(type, eightTypes)) {
        text =
            "Type of ATTRIBUTE_COLOR must be GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, "
            "GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT, or GL_DOUBLE.";
        return false;
      }
      if (size != 3 && size != 4) {
        text = "Size of ATTRIBUTE_COLOR must be 3 or 4.";
        return false;
      }
      return true;
    case ATTRIBUTE_TEXCOORD: {
      if (!OneOf(type, {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})) {
        text = "Type of ATTRIBUTE_TEXCOORD must be GL_SHORT, GL_INT, GL_FLOAT, or GL_DOUBLE";
        return false;
      }
      if (size < 1 || size > 4) {
        text = "Size of ATTRIBUTE_TEXCOORD must be 1, 2, 3, or 4.";
        return false;
      }
      const GLint limit = GetInt(GL_MAX_TEXTURE_COORDS);
      if (index < 0 || index >= limit) {
        text = "Index of ATTRIBUTE_TEXCOORD must be < " + std::to_string(limit);
        return false;
      }
      return true;
    }
    case ATTRIBUTE_GENERIC: {
      if (!OneOf(type, eightTypes)) {
        text =
            "Type of ATTRIBUTE_GENERIC must be GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, "
            "GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT, or GL_DOUBLE.";
        return false;
      }
      if (size < 1 || size > 4) {
        text = "Size of ATTRIBUTE_GENERIC must be 1, 2, 3, or 4.";
        return false;
      }
      const GLint limit = GetInt(GL_MAX_VERTEX_ATTRIBS);
      if (index < 0 || index >= limit) {
        text = "Index of ATTRIBUTE_GENERIC must be < " + std::to_string(limit);
        return false;
      }
      return true;
    }
    default:
      text = "Invalid vertex attribute.";
      return false;
  }
}

void glfVertexFormat::Bind(const unsigned char* base) const {
  const GLint coordinateUnits = GetInt(GL_MAX_TEXTURE_COORDS);
  const GLint genericAttributes = GetInt(GL_MAX_VERTEX_ATTRIBS);
  // Every array is turned off first, so that arrays of a previously bound format do not stay
  // enabled.
  DisableAllArrays(coordinateUnits, genericAttributes);
  for (const Attribute& a : attributes_) {
    // With a buffer object bound, base is null and GL takes the pointer as an offset into it:
    // adding to a null pointer is undefined, so the offset is added as an integer.
    const void* p =
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + a.offset);
    switch (a.kind) {
      case ATTRIBUTE_POSITION:
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(a.size, a.type, stride_, p);
        break;
      case ATTRIBUTE_NORMAL:
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(a.type, stride_, p);
        break;
      case ATTRIBUTE_COLOR:
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(a.size, a.type, stride_, p);
        break;
      case ATTRIBUTE_TEXCOORD:
        glClientActiveTexture(GL_TEXTURE0 + a.index);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(a.size, a.type, stride_, p);
        break;
      // Only ATTRIBUTE_GENERIC reaches this branch, since CheckAttribute rejects every other kind;
      // normalized is used for this kind alone.
      default:
        glEnableVertexAttribArray(a.index);
        glVertexAttribPointer(a.index, a.size, a.type, a.normalized, stride_, p);
        break;
    }
  }
  GLF_CHECK_ERROR();
}

glfVertexBuffer::~glfVertexBuffer() {
  if (name_ != 0) glDeleteBuffers(1, &name_);
}

void glfVertexBuffer::Create(int count, const glfVertexFormat& format, const void* vertices,
                             bool useBuffer) {
  format_ = format;
  count_ = count;
  // A GL buffer object is used only when asked for and GL 1.5 is available. Otherwise count times
  // the format's stride bytes are copied into vertices_.
  useBuffer_ = useBuffer && GLEW_VERSION_1_5;
  const size_t bytes = static_cast<size_t>(count) * format.GetStride();
  if (useBuffer_) {
    // An existing buffer name is reused and its contents are replaced.
    if (name_ == 0) glGenBuffers(1, &name_);
    glBindBuffer(GL_ARRAY_BUFFER, name_);
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STATIC_DRAW);
  } else {
    const auto* begin = static_cast<const unsigned char*>(vertices);
    vertices_.assign(begin, begin + bytes);
  }
  GLF_CHECK_ERROR();
}

void glfVertexBuffer::Bind() {
  if (useBuffer_) {
    glBindBuffer(GL_ARRAY_BUFFER, name_);
    format_.Bind(nullptr);
  } else {
    // Unbinding GL_ARRAY_BUFFER makes GL take the attribute pointers as client addresses into
    // vertices_, not as offsets into a buffer still bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    format_.Bind(vertices_.data());
  }
}

glfElementBuffer::~glfElementBuffer() {
  if (name_ != 0) glDeleteBuffers(1, &name_);
}

void glfElementBuffer::Draw(int first, int count) {
  // A count of −1 draws every index, starting from the first.
  if (count == -1) {
    first = 0;
    count = count_;
  }
  // This is the byte offset of the first index: first 10 with 2-byte indices gives 20.
  const size_t offset = static_cast<size_t>(first) * bytesPerIndex_;
  if (useBuffer_) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    glDrawElements(primitiveType_, count, indexType_, reinterpret_cast<const void*>(offset));
  } else {
    // With no buffer object the indices come from client memory; an empty indices_ draws nothing.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (!indices_.empty()) glDrawElements(primitiveType_, count, indexType_, &indices_[offset]);
  }
  GLF_CHECK_ERROR();
}

void glfDepthBufferMode::Bind() const {
  if (depthTest_) {
    glEnable(GL_DEPTH_TEST);
    // With the test off, the mask, function and range keep whatever values were set before.
    glDepthMask(depthWrite_ ? GL_TRUE : GL_FALSE);
    glDepthFunc(function_);
    glDepthRange(near_, far_);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  GLF_CHECK_ERROR();
}

void glfStencilBufferMode::Bind() const {
  if (enabled_) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(function_, reference_, mask_);
    glStencilOp(stencilFail_, depthFail_, depthPass_);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  GLF_CHECK_ERROR();
}

void glfBlendMode::Bind() const {
  if (enabled_) {
    glEnable(GL_BLEND);
    glBlendEquation(equation_);
    glBlendFunc(source_, destination_);
  } else {
    glDisable(GL_BLEND);
  }
  GLF_CHECK_ERROR();
}

glfMatrix::glfMatrix() {
  std::memset(values_, 0, sizeof(values_));
  // Elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix in either row or column order, so
  // this is the identity.
  values_[0] = values_[5] = values_[10] = values_[15] = 1.0f;
}

void glfMatrix::Load() const {
  // Loads into whichever matrix mode is current, so the caller must select the mode first.
  glLoadMatrixf(values_);
}

// A new batch targets the screen with the default depth, stencil and blend states and identity
// modelview and projection.
glfBatch::glfBatch()
    : depthMode_(&defaultDepthMode),
      stencilMode_(&defaultStencilMode),
      blendMode_(&defaultBlendMode),
      renderTarget_(glfScreen::GetInstance()),
      modelview_(&defaultMatrix),
      projection_(&defaultMatrix) {}

void glfBatch::SetTexture(glfTexture* texture, int unit) {
  // Grows textures_ to hold unit. highestTexture_ bounds the binding loop in Bind: it rises to any
  // unit given a texture and drops by one when the highest unit is cleared; null units at or below
  // it are skipped.
  if (static_cast<int>(textures_.size()) < unit + 1) textures_.resize(unit + 1, nullptr);
  if (texture != nullptr && unit > highestTexture_) highestTexture_ = unit;
  if (texture == nullptr && unit == highestTexture_) --highestTexture_;
  textures_[unit] = texture;
}

void glfBatch::Prepare_() {
  // Runs once per batch, on the first Bind. It rejects more textures or texture matrices than the
  // context supports, then pads both lists with null up to those limits so Bind can index every
  // unit.
  unitLimit_ = GetInt(GL_MAX_TEXTURE_IMAGE_UNITS);
  coordinateLimit_ = GetInt(GL_MAX_TEXTURE_COORDS);
  if (static_cast<int>(textureMatrices_.size()) > coordinateLimit_) {
    GLF_THROW("Too many texture matrices assigned!");
  }
  if (static_cast<int>(textures_.size()) > unitLimit_) GLF_THROW("Too many textures assigned!");
  textureMatrices_.resize(coordinateLimit_, nullptr);
  textures_.resize(unitLimit_, nullptr);
  prepared_ = true;
}

void glfBatch::Bind() {
  if (!prepared_) Prepare_();
  if (renderTarget_ != nullptr) renderTarget_->Bind();
  if (viewport_ != nullptr) viewport_->Bind();
  // Each texture is bound on its own unit, which is selected with glActiveTexture first.
  for (int unit = 0; unit <= highestTexture_; ++unit) {
    if (textures_[unit] != nullptr) {
      glActiveTexture(GL_TEXTURE0 + unit);
      textures_[unit]->Bind();
    }
  }
  if (depthMode_ != nullptr) depthMode_->Bind();
  if (stencilMode_ != nullptr) stencilMode_->Bind();
  if (blendMode_ != nullptr) blendMode_->Bind();
  if (program_ != nullptr) {
    program_->Use();
  } else {
    // Without a program, fixed-function texturing is enabled only for the target of unit 0's
    // texture; with no texture there, all three targets are disabled.
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    if (!textures_.empty() && textures_[0] != nullptr) {
      glEnable(textures_[0]->GetTarget());
    } else {
      glDisable(GL_TEXTURE_1D);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_3D);
    }
  }
  if (vertexBuffer_ != nullptr) vertexBuffer_->Bind();
  if (modelview_ != nullptr) {
    glMatrixMode(GL_MODELVIEW);
    modelview_->Load();
  }
  if (projection_ != nullptr) {
    glMatrixMode(GL_PROJECTION);
    projection_->Load();
  }
  // Every coordinate unit gets its texture matrix or the identity, so matrices of an earlier batch
  // do not carry over; matrix mode is left at GL_TEXTURE on the last unit.
  for (int unit = 0; unit < coordinateLimit_; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glMatrixMode(GL_TEXTURE);
    if (textureMatrices_[unit] != nullptr) {
      textureMatrices_[unit]->Load();
    } else {
      glLoadIdentity();
    }
  }
}

void glfBatch::Draw() {
  Bind();
  // The element buffer resolves a count of −1 itself. Without indices, −1 means all vertices of
  // the vertex buffer, starting from first_.
  if (elementBuffer_ != nullptr) {
    elementBuffer_->Draw(first_, count_);
  } else {
    int count = count_;
    if (count == -1) {
      if (vertexBuffer_ == nullptr) GLF_THROW("A batch without indices needs a vertex buffer");
      count = vertexBuffer_->GetNumVertices();
    }
    glDrawArrays(primitiveType_, first_, count);
  }
  // glFinish waits until drawing completes before errors are checked.
  glFinish();
  GLF_CHECK_ERROR();
}

void glfBatch::ResetState() {
  const GLint units = GetInt(GL_MAX_TEXTURE_IMAGE_UNITS);
  const GLint coordinateUnits = GetInt(GL_MAX_TEXTURE_COORDS);
  // Returns the current context to the defaults without needing a batch: screen target, no
  // textures on any unit, and default depth, blend and stencil states. It also leaves no program,
  // no buffers or arrays, identity matrices and texture unit 0 active.
  glfScreen::GetInstance()->Bind();
  GLF_CHECK_ERROR();
  for (GLint unit = 0; unit < units; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  defaultDepthMode.Bind();
  defaultBlendMode.Bind();
  defaultStencilMode.Bind();
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  DisableAllArrays(coordinateUnits, GetInt(GL_MAX_VERTEX_ATTRIBS));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  for (GLint unit = 0; unit < coordinateUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
  }
  glActiveTexture(GL_TEXTURE0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  GLF_CHECK_ERROR();
}

}  // namespace TARV
