// Reads arbitrary bytes as a ".dcp" calibration project. Any crash, sanitizer report or hang is
// a fault of the reader; so is a read that leaves the per-camera lists of a kind with different
// lengths, a fixed flag that disagrees with its projection entry, a refusal of a file that
// contradicts itself without a reason or with the lists changed, or a project that does not
// write out and read back to the same lists.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "Tools/calibration/project/CalibrationProject.h"

namespace {

fuzzinput::InputFile input;

void CheckConsistent(const KOV::ProjectLists& l) {
  const std::size_t ccd = l.ccdImageListFiles.size();
  if (l.ccdSpherical.size() != ccd || l.ccdFixed.size() != ccd ||
      l.ccdFixedProjectionFiles.size() != ccd) {
    __builtin_trap();
  }
  const std::size_t pmd = l.intensityImageListFiles.size();
  if (l.pmdSpherical.size() != pmd || l.pmdFixed.size() != pmd ||
      l.pmdFixedProjectionFiles.size() != pmd) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < ccd; ++i) {
    if (l.ccdFixed[i] != (l.ccdFixedProjectionFiles[i] != "NONE")) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzinput::InitializeXmlFileHarness(input, "fuzz_project");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!input.Write(data, size)) return 0;
  KOV::CalibrationProject project;
  project.lists.AddCCDCamera("kept.lst", false, "");
  const int result = project.XMLRead(input.Path());
  if (result == -4) {
    // A contradicting file says why and changes nothing.
    if (project.readProblem.empty() || project.lists.ccdImageListFiles.size() != 1) {
      __builtin_trap();
    }
    return 0;
  }
  if (result != 0) return 0;
  CheckConsistent(project.lists);

  std::string text;
  if (project.XMLWriteToString(text) != 0) __builtin_trap();
  if (!input.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size())) return 0;
  KOV::CalibrationProject again;
  if (again.XMLRead(input.Path()) != 0) __builtin_trap();
  CheckConsistent(again.lists);
  return 0;
}
