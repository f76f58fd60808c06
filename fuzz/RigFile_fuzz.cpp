// Reads arbitrary bytes as a rig parameter file (or a camera file as a rig of one camera) with
// its sensor descriptions, builds the rig's cameras from the records and uses them. Any crash,
// leak, sanitizer report, hang or stop of the program is a fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCameras.h"
#include "FuzzInput.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersIO.h"

namespace {

fuzzinput::InputFile g_input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzinput::InitializeXmlFileHarness(g_input, "fuzz_rigfile");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_input.Write(data, size)) return 0;
  using namespace TARV;
  std::vector<CameraData> records;
  std::vector<SensorData> sensors;
  if (ProjectionParametersIO::ReadRigData(g_input.Path(), records, sensors, false) != 0) return 0;
  Projection rig;
  rig.CreateFromCameraData(records);
  for (unsigned cam = 0; cam < rig.GetNumCameras(); ++cam) {
    fuzzinput::UseCamera(*rig.GetParameters(cam), [&](const HomgPoint2D& pixel, bool linear) {
      fuzzinput::IgnoreBaseException([&] { rig.UnProjectToRay(pixel, cam, linear); });
    });
  }
  return 0;
}
