// Reads arbitrary bytes as a projection file (".proj") into a rig, then uses every camera it
// holds: projection and unprojection in both mappings, the rig's rays and points, comparison,
// and writing the rig again. Any crash, leak, sanitizer report or hang is a fault.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCameras.h"
#include "FuzzInput.h"
#include "Geometry/Projection.h"

namespace {

fuzzinput::InputFile g_input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzinput::InitializeXmlFileHarness(g_input, "fuzz_projection");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_input.Write(data, size)) return 0;
  using namespace TARV;
  Projection rig;
  rig.XMLRead(g_input.Path());

  const HomgPoint3D world(0.3, -0.2, 2.0, 1.0);
  for (unsigned cam = 0; cam < rig.GetNumCameras(); ++cam) {
    fuzzinput::UseCamera(*rig.GetParameters(cam), [&](const HomgPoint2D& pixel, bool linear) {
      fuzzinput::IgnoreBaseException([&] { rig.UnProjectLocal(pixel, 0, cam, linear); });
      fuzzinput::IgnoreBaseException(
          [&] { rig.UnProjectToPointLocal(pixel, 1.5, 0, cam, linear); });
    });
    rig.GetGlobalC(cam);
    rig.GetGlobalR(cam);
  }
  if (rig.GetNumCameras() > 0) {
    HomgPoint2D p;
    rig.Project(world, 0, false);
    rig.DoesPointProjectIntoImage(world, p, 0, false);
  }
  Projection copy(rig);
  copy.DoIntrinsicsDiffer(rig);
  copy.DoExtrinsicsDiffer(rig);
  std::string text;
  rig.XMLWriteToString(text);
  return 0;
}
