// Reads arbitrary bytes through the last readers of the import chain: the Radiance header
// reader, the raw 4096 camera format and the raw float format. Any crash, sanitizer report,
// leak, hang or allocation the bytes cannot fill is a fault of a reader; so is a successful read
// whose image does not hold the pixels of its size, or a failed one that changed the image.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageIO.h"
#include "FuzzInput.h"

namespace {

fuzzinput::InputFile g_input;

// A read either fills the image with width x height x channels values or leaves it as it was.
void Check(int result, const TARV::ImageBase& image, unsigned channels, unsigned depth) {
  if (result != 0) {
    if (image.GetWidth() != 1 || image.GetHeight() != 1 || image.GetImageData()[0] != 42) {
      __builtin_trap();
    }
    return;
  }
  if (image.GetChannelCount() != channels || image.GetDepth() != depth ||
      image.GetSizeInBytes() !=
          static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * channels * depth) {
    __builtin_trap();
  }
}

TARV::ImageBase Marked() {
  TARV::ImageBase image(1, 1, 1, TARV::ImageBase::ST_unsignedchar);
  image.GetImageData()[0] = 42;
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  return g_input.Open("fuzz_fallback") ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_input.Write(data, size)) return 0;
  using TARV::ImageIO;
  TARV::ImageBase radiance = Marked();
  Check(ImageIO::ImportRADIANCE(g_input.Path(), radiance), radiance, 4, 1);
  TARV::ImageBase raw = Marked();
  Check(ImageIO::ImportRAW4096(g_input.Path(), raw), raw, 1, 1);
  std::ifstream file(g_input.Path(), std::ios::binary);
  TARV::ImageBase real = Marked();
  Check(ImageIO::ImportReal32_(file, real), real, 1, 4);
  return 0;
}
