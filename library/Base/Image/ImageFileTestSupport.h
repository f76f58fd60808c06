#pragma once
// Scratch directories and a little-endian byte builder for the tests of the image file readers
// and writers; the whole-file helpers come from the common test support.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <sstream>
#include <string>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace testsupport {

/// A fresh directory that is removed with everything in it at the end of the test.
class ScratchDir : public TempDir {
 public:
  std::string Path(const std::string& name) const { return file(name); }
};

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

/// Builds binary file contents field by field, integers 32-bit little-endian.
class Bytes {
 public:
  Bytes& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Data_ += static_cast<char>((v >> (8 * i)) & 0xff);
    return *this;
  }
  Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  Bytes& U8(unsigned v) {
    Data_ += static_cast<char>(v);
    return *this;
  }
  Bytes& Text(const std::string& text) {
    Data_ += text;
    return *this;
  }
  Bytes& Zeros(std::size_t n) {
    Data_.append(n, '\0');
    return *this;
  }
  const std::string& str() const { return Data_; }

 private:
  std::string Data_;
};

/// An input stream over fixed bytes that can neither seek nor tell its length, as a pipe is.
class PipeStream : public std::istream {
 public:
  explicit PipeStream(const std::string& bytes) : std::istream(nullptr), buffer_(bytes) {
    rdbuf(&buffer_);
  }

 private:
  class Buffer : public std::stringbuf {
   public:
    explicit Buffer(const std::string& bytes) : std::stringbuf(bytes, std::ios::in) {}

   protected:
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override {
      return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(off_type(-1)); }
  };
  Buffer buffer_;
};

}  // namespace testsupport
}  // namespace TARV
