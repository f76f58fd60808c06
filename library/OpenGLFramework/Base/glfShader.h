#pragma once
// OpenGL 2.0 shader and program objects.
//
// A program is built once and used for many frames:
//
//   glfShaderProgram program;
//   program.Create();
//   program.AddShader(GL_VERTEX_SHADER, vertexSource);
//   program.AddShader(GL_FRAGMENT_SHADER, fragmentSource);
//   program.Link();
//   program.SetUniform("tex", 0);   // makes the program current, looks the name up, sets it
//
// Compile and link failures throw glfException with the driver's info log. Shaders that the
// program made itself (AddShader) die with it; shaders attached from outside (AttachShader)
// belong to the caller and are only detached. Uniform locations are looked up on every call; a
// name the program does not have is ignored by OpenGL, as documented there.

#include <GL/glew.h>

#include <string>
#include <vector>

#include "Base/Math/Vector.h"

namespace TARV {

class glfShader {
 public:
  glfShader() = default;
  ~glfShader();
  glfShader(const glfShader&) = delete;
  glfShader& operator=(const glfShader&) = delete;

  /// Creates the GL shader when there is none (an existing one keeps its type), sets the source
  /// and compiles; throws "Failed to compile shader: " with the log on failure.
  void Create(GLenum type, const std::string& source);
  std::string GetInfoLog();
  GLuint GetId() const { return name_; }

 private:
  GLuint name_ = 0;
  GLenum type_ = 0;
};

class glfShaderProgram {
 public:
  glfShaderProgram() = default;
  ~glfShaderProgram();
  glfShaderProgram(const glfShaderProgram&) = delete;
  glfShaderProgram& operator=(const glfShaderProgram&) = delete;

  void Create();
  void AddShader(GLenum type, const std::string& source);
  void AttachShader(glfShader& shader);
  /// Throws "Failed to link shader program: " with the log on failure.
  void Link();
  std::string GetInfoLog();
  void Use();
  GLuint GetId() const { return name_; }

  void SetUniform(const std::string& name, float value);
  void SetUniform(const std::string& name, double value);
  void SetUniform(const std::string& name, int value);
  void SetUniform(const std::string& name, int count, const int* values);
  /// A vector of 1 to 4 elements; another size throws "Invalid vector size for uniform".
  void SetUniform(const std::string& name, const Vector<float>& value);
  void SetUniform(const std::string& name, const Vector<double>& value);

 private:
  GLint Location_(const std::string& name);

  GLuint name_ = 0;
  std::vector<glfShader*> ownShaders_;
  std::vector<GLuint> attachedNames_;
};

}  // namespace TARV
