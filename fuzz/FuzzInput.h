#pragma once
// Scaffolding shared by the fuzz harnesses. The readers under test print their reports to
// std::cout and libxml2 prints its own to stderr: both are part of what runs, but their text
// would only flood the fuzzer's log, so they go to a sink. Readers that take file names get
// the input through an anonymous in-memory file, rewritten for every run, which costs no disk
// traffic and leaves nothing behind.

#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>

namespace fuzzinput {

/// Sends everything written to std::cout nowhere, for the life of the process.
inline void SilenceReports() {
  class NullBuffer : public std::streambuf {
   protected:
    int overflow(int c) override { return c; }
  };
  static NullBuffer sink;
  std::cout.rdbuf(&sink);
}

inline void IgnoreLibXmlMessage(void*, const char*, ...) {}

/// Drops libxml2's own parser messages.
inline void SilenceLibXml() {
  xmlSetGenericErrorFunc(nullptr, IgnoreLibXmlMessage);
}

/// The fuzz input as a file name: one memfd per process, refilled by Write().
class InputFile {
 public:
  /// False when no in-memory file could be made; LLVMFuzzerInitialize should then fail.
  bool Open(const char* name) {
    fd_ = memfd_create(name, 0);
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return fd_ >= 0;
  }

  /// Replaces the file's content by `data`; false when it could not be written whole.
  bool Write(const uint8_t* data, std::size_t size) const {
    return ftruncate(fd_, 0) == 0 && pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size);
  }

  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

/// LLVMFuzzerInitialize of a harness that hands an XML reader its input as a file: reports and
/// libxml2's messages silenced, `input` opened under `name`. 0 on success, -1 otherwise.
inline int InitializeXmlFileHarness(InputFile& input, const char* name) {
  SilenceReports();
  SilenceLibXml();
  return input.Open(name) ? 0 : -1;
}

}  // namespace fuzzinput
