#pragma once
// Scratch directories, whole-file helpers and a little-endian byte builder for the tests of the
// image file readers and writers.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace TARV {
namespace testsupport {

/// A fresh directory that is removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kov_imageio_XXXXXX").string();
    Dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!Dir_.empty()) std::filesystem::remove_all(Dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const { return Dir_ + "/" + name; }

 private:
  std::string Dir_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

}  // namespace testsupport
}  // namespace TARV
