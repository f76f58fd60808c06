// Reads arbitrary bytes as a ".corners" file of a project with two CCD cameras and one PMD
// camera. Any crash, sanitizer report or hang is a fault of the reader; so is a read that
// succeeds with a content of another shape than the project's, or a failed read that changed
// the content it was given or gives no reason.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "Tools/calibration/project/CornersFile.h"

namespace {

fuzzinput::InputFile input;
KOV::CalibrationState state;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  state.ccdImageFiles = {{"a0.png", "a1.png"}, {"b0.png", "b1.png"}};
  state.pmdDepthFiles = {{"d0.pmd", "d1.pmd"}};
  state.pmdIntensityFiles = state.pmdDepthFiles;
  state.cornersX = 3;
  state.cornersY = 2;
  state.ShapeImageState();
  return input.Open("fuzz_corners") ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!input.Write(data, size)) return 0;
  KOV::CornersFileContent content;
  std::string message;
  if (KOV::ReadCornersFile(input.Path(), state, content, message) != 0) {
    // A refused file is left untouched and every refusal says why.
    if (!content.ccd.empty() || !content.pmd.empty() || message.empty()) __builtin_trap();
    return 0;
  }
  if (content.ccd.size() != 2 || content.pmd.size() != 1) __builtin_trap();
  for (const auto* kind : {&content.ccd, &content.pmd}) {
    for (const auto& camera : *kind) {
      if (camera.size() != 2) __builtin_trap();
      for (const auto& image : camera) {
        if (image.corners.size() != 6) __builtin_trap();
      }
    }
  }
  return 0;
}
