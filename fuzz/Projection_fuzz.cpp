// Reads arbitrary bytes as a projection file (".proj") into a rig, then uses every camera it
// holds: projection and unprojection in both mappings, the rig's rays and points, comparison,
// and writing the rig again. Any crash, leak, sanitizer report or hang is a fault.

#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>

#include "Geometry/Projection.h"

namespace {

// Reports are part of what runs, but their text would only flood the fuzzer's log.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

void IgnoreLibraryMessage(void*, const char*, ...) {}

int g_file = -1;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static NullBuffer sink;
  std::cout.rdbuf(&sink);
  xmlSetGenericErrorFunc(nullptr, IgnoreLibraryMessage);
  // The reader takes file names: the input lives in an anonymous in-memory file.
  g_file = memfd_create("fuzz_projection", 0);
  g_path = "/proc/self/fd/" + std::to_string(g_file);
  return g_file >= 0 ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(g_file, 0) != 0 || pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }
  using namespace TARV;
  Projection rig;
  rig.XMLRead(g_path);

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
