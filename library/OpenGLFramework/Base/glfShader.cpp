/*
 * Compiles shaders and links them into programs, turning each compile or link failure into a
 * glfException that carries OpenGL's info log. A program owns the shaders made by AddShader and
 * deletes them with itself. It detaches every shader it attached before deleting its own name.
 * Every uniform setter makes the program current and looks up the location by name, so setting a
 * uniform leaves this program in use.
 */
#include "OpenGLFramework/Base/glfShader.h"

#include "OpenGLFramework/Base/glfException.h"

namespace TARV {

namespace {

// Works for shaders and programs alike by taking the length and log getters as parameters. The
// length counts the terminating null, while written does not, so the string holds only the text.
template <class GetLength, class GetLog>
std::string ReadInfoLog(GLuint name, GetLength getLength, GetLog getLog) {
  GLint length = 0;
  getLength(name, GL_INFO_LOG_LENGTH, &length);
  std::string log;
  // A zero length gives an empty log and no call to the log getter.
  if (length > 0) {
    std::vector<char> buffer(length);
    GLsizei written = 0;
    getLog(name, length, &written, buffer.data());
    log.assign(buffer.data(), written);
  }
  GLF_CHECK_ERROR();
  return log;
}

}  // namespace

glfShader::~glfShader() {
  if (name_ != 0) glDeleteShader(name_);
}

void glfShader::Create(GLenum type, const std::string& source) {
  // Without GLEW's entry points the shader functions are null pointers.
  if (glCreateShader == nullptr) GLF_THROW("Shaders are not supported");
  // A second Create reuses the name and recompiles the new source into it. The type stays the one
  // given first.
  if (name_ == 0) {
    name_ = glCreateShader(type);
    type_ = type;
  }
  const GLchar* text = source.c_str();
  glShaderSource(name_, 1, &text, nullptr);
  glCompileShader(name_);
  GLint compiled = GL_FALSE;
  glGetShaderiv(name_, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_FALSE) GLF_THROW("Failed to compile shader: \n" + GetInfoLog());
  GLF_CHECK_ERROR();
}

std::string glfShader::GetInfoLog() {
  return ReadInfoLog(name_, glGetShaderiv, glGetShaderInfoLog);
}

glfShaderProgram::~glfShaderProgram() {
  if (name_ != 0) {
    // Shaders are detached from the program before the owned ones are deleted and the program
    // itself is deleted.
    for (GLuint shader : attachedNames_) glDetachShader(name_, shader);
    for (glfShader* shader : ownShaders_) delete shader;
    glDeleteProgram(name_);
  } else {
    for (glfShader* shader : ownShaders_) delete shader;
  }
}

void glfShaderProgram::Create() {
  if (glCreateProgram == nullptr) GLF_THROW("Shaders are not supported");
  if (name_ == 0) name_ = glCreateProgram();
  GLF_CHECK_ERROR();
}

void glfShaderProgram::AddShader(GLenum type, const std::string& source) {
  auto* shader = new glfShader;
  try {
    shader->Create(type, source);
  } catch (...) {
    delete shader;
    throw;
  }
  ownShaders_.push_back(shader);
  AttachShader(*shader);
}

void glfShaderProgram::AttachShader(glfShader& shader) {
  glAttachShader(name_, shader.GetId());
  attachedNames_.push_back(shader.GetId());
  GLF_CHECK_ERROR();
}

void glfShaderProgram::Link() {
  glLinkProgram(name_);
  GLint linked = GL_FALSE;
  glGetProgramiv(name_, GL_LINK_STATUS, &linked);
  if (linked == GL_FALSE) GLF_THROW("Failed to link shader program: \n" + GetInfoLog());
  GLF_CHECK_ERROR();
}

std::string glfShaderProgram::GetInfoLog() {
  return ReadInfoLog(name_, glGetProgramiv, glGetProgramInfoLog);
}

void glfShaderProgram::Use() {
  glUseProgram(name_);
}

GLint glfShaderProgram::Location_(const std::string& name) {
  // glUniform calls act on the current program, so this program is made current before the
  // location is looked up.
  Use();
  return glGetUniformLocation(name_, name.c_str());
}

void glfShaderProgram::SetUniform(const std::string& name, float value) {
  glUniform1f(Location_(name), value);
  // The uniform's name is prefixed to any OpenGL error text, for example "[scale] OpenGL Error:
  // ...".
  glfCheckError(__FILE__, __LINE__, "[" + name + "] ");
}

void glfShaderProgram::SetUniform(const std::string& name, double value) {
  SetUniform(name, static_cast<float>(value));
}

void glfShaderProgram::SetUniform(const std::string& name, int value) {
  glUniform1i(Location_(name), value);
  glfCheckError(__FILE__, __LINE__, "[" + name + "] ");
}

void glfShaderProgram::SetUniform(const std::string& name, int count, const int* values) {
  glUniform1iv(Location_(name), count, values);
  glfCheckError(__FILE__, __LINE__, "[" + name + "] ");
}

void glfShaderProgram::SetUniform(const std::string& name, const Vector<float>& value) {
  if (value.size() < 1 || value.size() > 4) GLF_THROW("Invalid vector size for uniform");
  const GLint location = Location_(name);
  const float* v = value.begin();
  // The vector's size picks the call; for example, size 3 gives glUniform3fv with one vec3.
  switch (value.size()) {
    case 1:
      glUniform1fv(location, 1, v);
      break;
    case 2:
      glUniform2fv(location, 1, v);
      break;
    case 3:
      glUniform3fv(location, 1, v);
      break;
    default:
      glUniform4fv(location, 1, v);
      break;
  }
  GLF_CHECK_ERROR();
}

void glfShaderProgram::SetUniform(const std::string& name, const Vector<double>& value) {
  Vector<float> converted(value.size());
  // Narrows each element to float and then goes through the float overload, which also checks the
  // size.
  for (int i = 0; i < value.size(); ++i) converted[i] = static_cast<float>(value[i]);
  SetUniform(name, converted);
}

}  // namespace TARV
