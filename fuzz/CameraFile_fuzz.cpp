// Reads arbitrary bytes as a camera parameter file (versions 2.0, 1.0, 0.8), builds the camera
// of the record through the factory and uses it. Any crash, leak, sanitizer report, hang or
// stop of the program is a fault.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzCameras.h"
#include "FuzzInput.h"
#include "Geometry/ProjectionParametersFactory.h"
#include "Geometry/ProjectionParametersIO.h"

namespace {

fuzzinput::InputFile g_input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzinput::InitializeXmlFileHarness(g_input, "fuzz_camerafile");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_input.Write(data, size)) return 0;
  using namespace TARV;
  CameraData record;
  if (ProjectionParametersIO::ReadCameraData(g_input.Path(), record, false) != 0) return 0;
  ProjectionParametersFactory factory;
  const std::unique_ptr<ProjectionParametersBase> camera(factory.Create(record));
  fuzzinput::UseCamera(*camera, [](const HomgPoint2D&, bool) {});
  return 0;
}
