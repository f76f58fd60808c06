/*
 * Builds the framework's exception message as "(file, line): text". It also turns the first
 * pending OpenGL error into a glfException carrying GLU's description.
 */
#include "OpenGLFramework/Base/glfException.h"

#include <GL/glew.h>
#include <GL/glu.h>

namespace TARV {

glfException::glfException(const std::string& file, int line, const std::string& text)
    : file_(file), line_(line), message_("(" + file + ", " + std::to_string(line) + "): " + text) {}

std::string glfErrorString(unsigned int error) {
  // gluErrorString returns null for codes it does not know. In that case the text is left empty.
  const GLubyte* text = gluErrorString(error);
  return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

void glfCheckError(const char* file, int line, const std::string& prefix) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    throw glfException(file, line, prefix + "OpenGL Error: " + glfErrorString(error));
  }
}

}  // namespace TARV
