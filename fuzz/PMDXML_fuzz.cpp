// Reads arbitrary bytes as a time-of-flight frame file. Any crash, leak, sanitizer report or
// hang is a fault of the reader; a loaded frame must also have images of the frame's size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "Tools/calibration/pmd/ImageIOPMDXML.h"

namespace {

fuzzinput::InputFile g_input;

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
  return fuzzinput::InitializeXmlFileHarness(g_input, "fuzz_pmd");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_input.Write(data, size)) return 0;
  TARV::Image<unsigned char> grey;
  TARV::Image<float> distance, amplitude;
  if (KOV::ImageIOPMDXML().LoadPMDImageXML(g_input.Path(), grey, distance, amplitude) == 0) {
    CheckShape(grey);
    CheckShape(distance);
    CheckShape(amplitude);
  }
  return 0;
}
