// Reads arbitrary bytes as a projection file (".proj") into a rig, then uses every camera it
// holds: projection and unprojection in both mappings, the rig's rays and points, comparison,
// and writing the rig again. Any crash, leak, sanitizer report or hang is a fault.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "Geometry/Projection.h"

namespace {

fuzzinput::InputFile g_input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  fuzzinput::SilenceLibXml();
  return g_input.Open("fuzz_projection") ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_input.Write(data, size)) return 0;
  using namespace TARV;
  Projection rig;
  rig.XMLRead(g_input.Path());

  const HomgPoint3D world(0.3, -0.2, 2.0, 1.0);
  const HomgPoint2D pixels[] = {HomgPoint2D(0, 0), HomgPoint2D(320.5, 240.25), HomgPoint2D(1e6, -3),
                                HomgPoint2D(5, 5, 0)};
  for (unsigned cam = 0; cam < rig.GetNumCameras(); ++cam) {
    ProjectionParametersBase* camera = rig.GetParameters(cam);
    for (bool linear : {false, true}) {
      HomgPoint2D p;
      camera->ProjectLocal(Vector3(0.1, 0.2, 1.0), p, linear);
      camera->ProjectLocal(Vector3(0.0, 0.0, -1.0), linear);
      camera->DoesPointProjectIntoImageLocal(Vector3(-0.4, 0.1, 0.5), p, linear);
      for (const HomgPoint2D& pixel : pixels) {
        camera->UnProjectLocal(pixel, linear);
        camera->UnProjectToPoint(pixel, 2.5, linear);
        rig.UnProjectLocal(pixel, 0, cam, linear);
        rig.UnProjectToPointLocal(pixel, 1.5, 0, cam, linear);
      }
    }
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
