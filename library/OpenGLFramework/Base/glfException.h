#pragma once
// The one failure type of the OpenGL framework.
//
// Every framework class reports a failed check by throwing a glfException that names the source
// file and line of the check and a text; the message reads "(file, line): text". After its
// OpenGL calls a framework operation runs the error check (GLF_CHECK_ERROR): the first pending
// OpenGL error, if any, becomes a glfException with "OpenGL Error: " and GLU's text for the code.
// Only the first pending error is read, so an operation reports the error it caused unless an
// earlier one was left pending.

#include <string>

namespace TARV {

class glfException {
 public:
  glfException(const std::string& file, int line, const std::string& text);

  const std::string& GetMessage() const { return message_; }
  const std::string& GetFile() const { return file_; }
  int GetLine() const { return line_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
};

/// The text of an OpenGL error code as GLU spells it.
std::string glfErrorString(unsigned int error);

/// Throws "prefix" + "OpenGL Error: " + the error's text when glGetError reports an error.
void glfCheckError(const char* file, int line, const std::string& prefix = std::string());

}  // namespace TARV

#define GLF_THROW(text) throw ::TARV::glfException(__FILE__, __LINE__, (text))
#define GLF_CHECK_ERROR() ::TARV::glfCheckError(__FILE__, __LINE__)
