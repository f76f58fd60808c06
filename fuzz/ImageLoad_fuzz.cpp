// Reads arbitrary bytes through the whole loading chain of ImageIO::Load: the native format,
// then the own PNM reader, ImageMagick's raster coders, OpenCV, the Radiance header, the raw
// 4096 camera and raw float formats in that order, and the identifier of a "#[UUID]" comment.
// Any crash, sanitizer report, leak, hang or allocation the bytes cannot fill is a fault of a
// reader; so is a successful load whose image does not hold the pixels of its size.

#include <cstddef>
#include <cstdint>

#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageIO.h"
#include "FuzzInput.h"

namespace {

fuzzinput::InputFile input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  return input.Open("fuzz_imageload") ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!input.Write(data, size)) return 0;
  TARV::ImageBase image;
  if (TARV::ImageIO::Load(input.Path(), image) != 0) return 0;
  const std::size_t described = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() *
                                image.GetChannelCount() * image.GetDepth();
  if (image.GetSizeInBytes() != described) __builtin_trap();
  return 0;
}
