// Reads arbitrary bytes as a time-of-flight frame file. Any crash, leak, sanitizer report or
// hang is a fault of the reader; a loaded frame must also have images of the frame's size.

#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "Tools/calibration/ImageIOPMDXML.h"

namespace {

// Reports are part of what runs, but their text would only flood the fuzzer's log.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

void IgnoreLibraryMessage(void*, const char*, ...) {}

int g_file = -1;
std::string g_path;

// A loaded image is empty or holds exactly one value per pixel of one channel.
void CheckShape(const TARV::ImageBase& image) {
  if (image.IsEmpty()) return;
  if (image.GetChannelCount() != 1 ||
      image.GetSizeInBytes() != image.GetPixelCount() * image.GetDepth()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static NullBuffer sink;
  std::cout.rdbuf(&sink);
  xmlSetGenericErrorFunc(nullptr, IgnoreLibraryMessage);
  // The reader takes file names: the input lives in an anonymous in-memory file.
  g_file = memfd_create("fuzz_pmd", 0);
  g_path = "/proc/self/fd/" + std::to_string(g_file);
  return g_file >= 0 ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(g_file, 0) != 0 || pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }
  TARV::Image<unsigned char> grey;
  TARV::Image<float> distance, amplitude;
  if (KOV::ImageIOPMDXML().LoadPMDImageXML(g_path, grey, distance, amplitude) == 0) {
    CheckShape(grey);
    CheckShape(distance);
    CheckShape(amplitude);
  }
  return 0;
}
