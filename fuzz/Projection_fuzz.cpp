// Reads arbitrary bytes as a projection file (".proj") into a rig, then uses every camera it
// holds: projection and unprojection in both mappings, the rig's rays and points, comparison,
// and writing the rig again. Any crash, leak, sanitizer report or hang is a fault. Operations a
// model does not provide stop the program by design and are left out; BaseException is the
// documented answer of the unprojections to pixels they cannot map.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Base/Common/BaseException.h"
#include "FuzzInput.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersGreatCircles.h"
#include "Geometry/ProjectionParametersProjective.h"
#include "Geometry/ProjectionParametersZoom.h"

namespace {

fuzzinput::InputFile g_input;

// Models whose status form of ProjectLocal stops the program.
bool StatusProjectionStops(const TARV::ProjectionParametersBase* camera) {
  return dynamic_cast<const TARV::ProjectionParametersCylindric*>(camera) != nullptr ||
         dynamic_cast<const TARV::ProjectionParametersProjective*>(camera) != nullptr ||
         dynamic_cast<const TARV::ProjectionParametersGreatCircles*>(camera) != nullptr ||
         dynamic_cast<const TARV::ProjectionParametersZoom*>(camera) != nullptr;
}

template <class Action>
void Try(Action action) {
  try {
    action();
  } catch (const TARV::BaseException&) {
  }
}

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
      if (!StatusProjectionStops(camera)) camera->ProjectLocal(Vector3(0.1, 0.2, 1.0), p, linear);
      camera->ProjectLocal(Vector3(0.0, 0.0, -1.0), linear);
      camera->DoesPointProjectIntoImageLocal(Vector3(-0.4, 0.1, 0.5), p, linear);
      for (const HomgPoint2D& pixel : pixels) {
        Try([&] { camera->UnProjectLocal(pixel, linear); });
        Try([&] { camera->UnProjectToPoint(pixel, 2.5, linear); });
        Try([&] { rig.UnProjectLocal(pixel, 0, cam, linear); });
        Try([&] { rig.UnProjectToPointLocal(pixel, 1.5, 0, cam, linear); });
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
