// Reads arbitrary bytes as a binary PNM (P5/P6 with meta data comments and the maximal values
// 255, 4095 and 65535) through ImageIO::ImportImagePnm_, once as grey and once as colour. Any
// crash, sanitizer report, leak or hang is a fault of the reader; so is a successful read whose
// image does not hold the pixels its header describes.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageIO.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (unsigned channels : {1u, 3u}) {
    std::istringstream file(bytes, std::ios::binary);
    TARV::ImageBase image;
    if (TARV::ImageIO::ImportImagePnm_(file, image, channels) != 0) continue;
    const std::size_t described = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() *
                                  channels * image.GetDepth();
    if (image.GetChannelCount() != channels || image.GetSizeInBytes() != described ||
        described == 0) {
      __builtin_trap();
    }
  }
  return 0;
}
