// One frame of the 3-D view: the demo rig with a cloud of 100 000 points drawn through the
// window camera, rendered off-screen at the view's size (740 × 540) and finished. The view stays
// interactive at 20 frames per second, so a frame must take at most 50 ms on the software
// renderer. Run under an X display (xvfb-run).

#include <benchmark/benchmark.h>

#include "GLviewer/ContextPBuffer.h"
#include "GLviewer/SceneThreeDOutWrapper.h"
#include "GLviewer/ViewerDemo.h"

namespace {

void BM_ViewerFrame100kPoints(benchmark::State& state) {
  KOV::ContextPBuffer context;
  if (context.InitPBuffer(KOV::ViewerDemoFrame::kWidth, KOV::ViewerDemoFrame::kHeight, 8, 8, 8, 0,
                          24) != 0) {
    state.SkipWithError("no pbuffer (run under an X display)");
    return;
  }
  KOV::GLProjection camera;
  camera.SetSimplePerspectiveCam(60.0);
  camera.SetZNearZFar(0.1f, 20000.0f);
  camera.matchingBehaviour = 1;
  camera.SetExtrinsics(TARV::Vector3(0, -600, -400), TARV::Vector3(0, 0, 900),
                       TARV::Vector3(0, -1, 0));
  const auto collector = KOV::MakeDemoCollector(100000);
  KOV::SceneThreeDOutWrapper scene;
  scene.threeDOut = collector.get();
  scene.AddDrawFlag(1);
  context.SetClearColor(255, 255, 255, 255);
  context.SetGLProjection(&camera);
  context.AppendScene(&scene);
  for (auto _ : state) {
    if (context.Render() != 0) {
      state.SkipWithError("frame failed");
      return;
    }
  }
}
BENCHMARK(BM_ViewerFrame100kPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
