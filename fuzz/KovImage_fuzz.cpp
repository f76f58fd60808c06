// Reads arbitrary bytes as a native ".kov" image file (header of any accepted version, ROI,
// pixels, binary meta data) through the stream form of ImageIO::Read_. Whatever reads
// successfully must write and read back to the same image. Any crash, sanitizer report, leak,
// hang or round-trip difference is a fault of the reader.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageIO.h"
#include "FuzzInput.h"

namespace {

// Text entries do not belong in the native file; only the others are written back.
std::size_t BinaryEntries(const TARV::ImageBase& image) {
  std::size_t count = 0;
  for (const TARV::MetaDataEntry& entry : image.GetMetaData().GetEntries()) {
    if (!entry.IsText()) ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  TARV::ImageBase image;
  if (TARV::ImageIO::Read_(file, image) != 0) return 0;

  std::ostringstream written(std::ios::binary);
  written << image;
  image.GetMetaData().WriteBinary(written);
  std::istringstream again(written.str(), std::ios::binary);
  TARV::ImageBase back;
  if (TARV::ImageIO::Read_(again, back) != 0 || back.GetWidth() != image.GetWidth() ||
      back.GetHeight() != image.GetHeight() || back.GetSizeInBytes() != image.GetSizeInBytes() ||
      BinaryEntries(back) != BinaryEntries(image) ||
      (image.GetSizeInBytes() > 0 &&
       std::memcmp(back.GetImageData(), image.GetImageData(), image.GetSizeInBytes()) != 0)) {
    __builtin_trap();
  }
  return 0;
}
