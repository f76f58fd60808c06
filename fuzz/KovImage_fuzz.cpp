// Reads arbitrary bytes as a native ".kov" image file (header of any accepted version, ROI,
// pixels, binary meta data) through the stream form of ImageIO::Read_, from a stream that knows
// its length and from one that does not (a pipe). Both must agree, and whatever reads
// successfully must write and read back to the same image. Any crash, sanitizer report, leak,
// hang, allocation the bytes cannot fill or difference is a fault of the reader.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageFileTestSupport.h"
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

// Same size, pixels and binary meta data.
bool SameImage(const TARV::ImageBase& a, const TARV::ImageBase& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         a.GetSizeInBytes() == b.GetSizeInBytes() && BinaryEntries(a) == BinaryEntries(b) &&
         (a.GetSizeInBytes() == 0 ||
          std::memcmp(a.GetImageData(), b.GetImageData(), a.GetSizeInBytes()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream file(bytes, std::ios::binary);
  TARV::ImageBase image;
  const int result = TARV::ImageIO::Read_(file, image);
  TARV::testsupport::PipeStream pipe(bytes);
  TARV::ImageBase piped;
  if (TARV::ImageIO::Read_(pipe, piped) != result || (result == 0 && !SameImage(piped, image))) {
    __builtin_trap();
  }
  if (result != 0) return 0;

  // A binary list whose first tag id has the low byte '#' (35) reads back as text: the file
  // format cannot tell the two apart, so such an image is not expected to survive a round trip.
  std::ostringstream meta(std::ios::binary);
  image.GetMetaData().WriteBinary(meta);
  if (!meta.str().empty() && meta.str()[0] == '#') return 0;
  std::ostringstream written(std::ios::binary);
  written << image << meta.str();
  std::istringstream again(written.str(), std::ios::binary);
  TARV::ImageBase back;
  if (TARV::ImageIO::Read_(again, back) != 0 || !SameImage(back, image)) __builtin_trap();
  return 0;
}
