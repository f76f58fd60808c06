// One iteration of the rendering stage on the sample rig (three shots, colour images at half
// size, software rendering), started near the truth as the corner stages leave it; its
// renderings on one thread and on every thread of the machine (argument 0).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>

#include <unistd.h>

#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/sample/SampleEstimator.h"
#include "Tools/calibration/sample/SampleProject.h"

using namespace KOV;

namespace {

constexpr int kShots = 3;
constexpr double kColourScale = 0.5;

/// Swallows the line-search lines of the iterations.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

/// The sample's files, written once for every benchmark of the program and removed at its end.
class SampleFiles {
 public:
  explicit SampleFiles(const SampleScene& scene)
      : path_(std::filesystem::temp_directory_path() /
              ("kov-bench-sample-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    WriteSampleProject(scene, path_.string());
  }
  ~SampleFiles() { std::filesystem::remove_all(path_); }
  std::string Directory() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void BM_SampleRenderingIteration(benchmark::State& state) {
  static const SampleScene scene(kShots, kColourScale);
  static const SampleFiles files(scene);
  const std::string dir = files.Directory();
  NullBuffer null;
  std::streambuf* console = std::cout.rdbuf(&null);
  for (auto _ : state) {
    state.PauseTiming();
    DepthCalibration dc;
    SampleEstimatorImages images;
    FeedSampleEstimator(scene, kShots, dir, dc, images);
    dc.SetSoftwareRendering(true);
    dc.SetRenderThreads(static_cast<unsigned>(state.range(0)));
    MoveSampleEstimatorOffTheTruth(dc);
    dc.FitIntensityParameters_();
    double smallest = 0.0, largest = 0.0;
    dc.DetermineMinMaxDepthRange(smallest, largest);
    dc.SetDepthRange_(smallest, largest);
    state.ResumeTiming();
    double improvement = 0.0;
    if (dc.EstimationIteration_(DepthCalibration::STAGE_RENDERING, improvement) != 0)
      state.SkipWithError("the iteration failed");
  }
  std::cout.rdbuf(console);
}
BENCHMARK(BM_SampleRenderingIteration)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
