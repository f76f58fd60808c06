// Reads arbitrary bytes as BBC free-d lens data, builds the camera of the record through the
// factory and uses it; then loads the same bytes as a rig file of any kind, the loader's whole
// chain of probes included. Any crash, leak, sanitizer report, hang or stop of the program is a
// fault.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "FuzzCameras.h"
#include "FuzzInput.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersFactory.h"
#include "Geometry/ProjectionParametersIO.h"

namespace {

fuzzinput::InputFile g_input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzinput::InitializeXmlFileHarness(g_input, "fuzz_freed");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace TARV;
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  CameraData record;
  if (ProjectionParametersIO::ReadFromBBCStream(text, record, 0.5, -0.5, false) == 0) {
    ProjectionParametersFactory factory;
    const std::unique_ptr<ProjectionParametersBase> camera(factory.Create(record));
    fuzzinput::UseCamera(*camera, [](const HomgPoint2D&, bool) {});
  }
  if (!g_input.Write(data, size)) return 0;
  Projection rig;
  rig.Load(g_input.Path());
  return 0;
}
