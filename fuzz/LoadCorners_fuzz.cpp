// Reads arbitrary bytes as the ".corners" file of the sample project (a 9 x 6 board, two CCD
// cameras of 640 x 480 and one time-of-flight camera of 176 x 144, twelve shots each) the way
// the main window loads one: the file is read whole, then the sizes of its records are
// compared with the cameras' images. Any crash, sanitizer report or hang is a fault; so is an
// accepted file with a record whose corners are not those of a board inside its camera's image.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "Tools/calibration/project/CornersFile.h"

namespace {

fuzzinput::InputFile input;
KOV::CalibrationState state;

KOV::ImageSize CameraSize(KOV::CameraKind kind) {
  return kind == KOV::CameraKind::CCD ? KOV::ImageSize(640, 480) : KOV::ImageSize(176, 144);
}

bool FitsItsCamera(const KOV::CornersFileImage& record, KOV::CameraKind kind) {
  if (record.corners.size() != 54) return false;
  const double first = record.corners[0][0];
  if (first == -1.0 || first == -2.0) return true;
  const KOV::ImageSize size = CameraSize(kind);
  if (record.size != size) return false;
  bool allSame = true;
  for (const auto& p : record.corners) {
    if (!(p[0] >= 0.0 && p[0] <= size.first && p[1] >= 0.0 && p[1] <= size.second)) return false;
    allSame = allSame && p[0] == first && p[1] == record.corners[0][1];
  }
  return !allSame;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  for (const char* stem : {"left-", "right-"}) {
    state.ccdImageFiles.emplace_back();
    for (int s = 0; s < 12; ++s) {
      state.ccdImageFiles.back().push_back(stem + std::string(s < 10 ? "0" : "") +
                                           std::to_string(s) + ".png");
    }
  }
  state.pmdDepthFiles.emplace_back();
  for (int s = 0; s < 12; ++s) {
    state.pmdDepthFiles[0].push_back("tof-" + std::string(s < 10 ? "0" : "") + std::to_string(s) +
                                     ".pmd");
  }
  state.pmdIntensityFiles = state.pmdDepthFiles;
  state.cornersX = 9;
  state.cornersY = 6;
  state.ShapeImageState();
  return input.Open("fuzz_loadcorners") ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!input.Write(data, size)) return 0;
  KOV::CornersFileContent content;
  std::string message;
  if (KOV::ReadCornersFile(input.Path(), state, content, message) != 0) return 0;
  const auto sizeOf = [](KOV::CameraKind kind, std::size_t, std::size_t, KOV::ImageSize& size) {
    size = CameraSize(kind);
    return true;
  };
  if (!KOV::CornersSizeProblem(input.Path(), content, sizeOf).empty()) return 0;
  if (content.ccd.size() != 2 || content.pmd.size() != 1) __builtin_trap();
  for (const KOV::CameraKind kind : {KOV::CameraKind::CCD, KOV::CameraKind::PMD}) {
    for (const auto& camera : kind == KOV::CameraKind::CCD ? content.ccd : content.pmd) {
      if (camera.size() != 12) __builtin_trap();
      for (const auto& record : camera) {
        if (!FitsItsCamera(record, kind)) __builtin_trap();
      }
    }
  }
  return 0;
}
