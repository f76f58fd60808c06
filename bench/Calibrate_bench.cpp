// The whole "Calibrate" of the sample project without windows, from the corners of its images to
// the saved rig: every camera approximated from its corners, the rig's relative poses, the
// estimator fed as the main window feeds it, its worker run through every stage, and the rig
// written. Arguments: the renderer (software, or OpenGL: run under an X display, e.g.
// LIBGL_ALWAYS_SOFTWARE=1 xvfb-run), the threads of the software renderings and of the sums
// over pixels (0: every core the process may run on, so taskset -c 0,1 gives the figures on two
// cores), the widest vector unit the filters and conversions may use (1 AVX2,
// 2 AVX-512, so that the figures hold on a machine without AVX-512), and the shots: 12 is the
// sample as it ships (full-size colour images), 3 the small sample of the program's tests
// (colour images at half size). The corners are found once, before the timing, as the
// automatic mode finds them.
//
// Wall time is the figure (UseRealTime); the CPU time is the whole process's, every thread's.
// The counters give camera 1's distance to the truth after the run (mm, degrees) and the
// iterations the stages took. The OpenCV case calibrates the two colour cameras as a stereo
// pair (cv::stereoCalibrate from cv::calibrateCamera's start) on the same corners, the
// comparable work of a corner-only calibration, and reports its distance the same way.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertVector.h"
#include "GLviewer/ContextPBuffer.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Gui/CheckerboardDetection.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/ParallelTasks.h"
#include "Tools/calibration/sample/SampleProject.h"
#include "Tools/calibration/sample/SampleScene.h"

using namespace KOV;
using TARV::ImageConvertDetail::LimitVectorUnit;
using TARV::ImageConvertDetail::VectorUnit;

namespace {

constexpr int kShippedShots = 12;
constexpr int kSmallShots = 3;

/// Swallows the line-search lines of the iterations.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

/// The corners of an image as the automatic mode finds them: the image as the canvas shows it
/// (RGB, a time-of-flight frame stretched to 0 .. 255), the board's first corner at the end of
/// the project's colour.
bool FindCorners(const std::string& file, bool stretch, const SampleBoard& board,
                 std::vector<cv::Point2f>& points) {
  TARV::Image<unsigned char> loaded, shown;
  if (DepthCalibration::LoadImage(file, loaded) < 0) return false;
  if (loaded.GetColorModel() == TARV::ImageBase::CM_RGB)
    shown = loaded;
  else
    TARV::ImageConvert::ToRGB(loaded, shown);
  if (stretch) shown.ScaleShiftBetween(0, 255);
  if (TARV::DetectCheckerboardCorners(shown, board.cornersX, board.cornersY, points, false) != 0)
    return false;
  TARV::OrderCheckerboardCorners(loaded, board.cornersX, board.cornersY, board.topLeftBlack,
                                 points);
  return true;
}

/// A sample written to a scratch folder with its corners, removed at the program's end.
class Sample {
 public:
  explicit Sample(int shots)
      : scene_(shots, shots == kShippedShots ? 1.0 : 0.5),
        path_(std::filesystem::temp_directory_path() /
              ("kov-bench-calibrate-" + std::to_string(shots) + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    if (WriteSampleProject(scene_, path_.string()) != 0) {
      failure_ = "the sample could not be written";
      return;
    }
    const SampleBoard& board = scene_.Board();
    for (int c = 0; c < SampleScene::kNumCameras; ++c) {
      corners_.emplace_back();
      for (int s = 0; s < shots; ++s) {
        std::vector<cv::Point2f> points;
        if (!FindCorners(Directory() + "/" + SampleImageName(c, s),
                         c >= SampleScene::kNumCCDCameras, board, points)) {
          failure_ = "no corners found in " + SampleImageName(c, s);
          return;
        }
        CornerList& corners = corners_.back().emplace_back();
        for (const cv::Point2f& p : points) corners.emplace_back(p.x, p.y, 1.0);
      }
    }
  }
  ~Sample() { std::filesystem::remove_all(path_); }
  const SampleScene& Scene() const { return scene_; }
  std::string Directory() const { return path_.string(); }
  /// Per camera, per shot.
  const std::vector<std::vector<CornerList>>& Corners() const { return corners_; }
  /// Why the sample cannot be used; empty when it can.
  const std::string& Failure() const { return failure_; }

 private:
  SampleScene scene_;
  std::filesystem::path path_;
  std::vector<std::vector<CornerList>> corners_;
  std::string failure_;
};

const Sample& SampleOf(int shots) {
  static std::map<int, std::unique_ptr<Sample>> samples;
  std::unique_ptr<Sample>& sample = samples[shots];
  if (!sample) sample = std::make_unique<Sample>(shots);
  return *sample;
}

void DistanceToTheTruth(benchmark::State& state, const SampleScene& scene,
                        const TARV::Vector3& centre, const TARV::RMatrix& rotation) {
  const TARV::Projection truth = scene.Rig();
  state.counters["cam1_mm"] = (centre - truth.GetC(1)).NormL2();
  state.counters["cam1_deg"] = AngleBetween(rotation, truth.GetR(1));
}

bool OpenGLAvailable() {
  static const bool available = [] {
    ContextPBuffer context;
    return context.InitPBuffer(64, 64, 8, 8, 8, 0, 24) == 0;
  }();
  return available;
}

/// Process CPU time in seconds, every thread's.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// "Approximate" and "Calibrate" of the sample as the main window runs them, the cameras made as
/// its project set-up makes them (linear depth error, radial distortion k1 k2), then the rig as
/// "Save Rig" writes it, into the working folder. The rig's camera 1 comes back relative to
/// camera 0; false when a step fails.
bool CalibrateSample(const Sample& sample, bool software, unsigned threads,
                     TARV::Projection& saved) {
  const SampleScene& scene = sample.Scene();
  const SampleBoard& board = scene.Board();
  const auto& corners = sample.Corners();
  const int shots = scene.NumShots();
  const TARV::Projection truth = scene.Rig();

  // Cameras as the set-up builds them, approximated from their corners.
  std::vector<TARV::Projection> cameras(SampleScene::kNumCameras);
  std::vector<std::vector<TARV::RMatrix>> rotations(SampleScene::kNumCameras);
  std::vector<std::vector<TARV::Vector3>> centres(SampleScene::kNumCameras);
  for (int c = 0; c < SampleScene::kNumCameras; ++c) {
    const TARV::ProjectionParametersBase& trueCamera = *truth.GetParameters(c);
    if (c < SampleScene::kNumCCDCameras) {
      TARV::KMatrix K;
      K[0][0] = K[1][1] = 640.0;
      K[0][2] = 320.0;
      K[1][2] = 240.0;
      cameras[c].AddPerspectiveCamera(TARV::Pose(), K, 640, 480, TARV::DISTYPE_RADIAL, {0.0, 0.0});
    } else {
      TARV::ProjectionParametersPerspectiveDepth camera(TARV::DEPTH_MODEL_LINEAR);
      camera.SetDistortionType(TARV::DISTYPE_RADIAL);
      cameras[c].AddCameraGlobal(camera);
    }
    auto* model = dynamic_cast<TARV::ProjectionParametersPerspective*>(cameras[c].GetParameters(0));
    model->SetIdentifier(trueCamera.GetIdentifier());
    if (RigApproximation::CalibratePerspectiveFromCheckerboards(
            corners[c], board.cornersX, board.cornersY, board.squareSize,
            static_cast<int>(trueCamera.GetImageWidth()),
            static_cast<int>(trueCamera.GetImageHeight()), *model, rotations[c], centres[c],
            false) == DBL_MAX)
      return false;
  }
  std::vector<TARV::RMatrix> relativeRotations(SampleScene::kNumCameras - 1);
  std::vector<TARV::Vector3> relativeCentres(SampleScene::kNumCameras - 1);
  for (int c = 1; c < SampleScene::kNumCameras; ++c)
    if (RigApproximation::ComputeMeanRelativeTransform(
            rotations[0], centres[0], rotations[c], centres[c], std::vector<bool>(shots, true),
            relativeRotations[c - 1], relativeCentres[c - 1]) != 0)
      return false;

  // The feed: intrinsics, the shots' rig poses, the relative poses, every image with an
  // intensity block of its own, the time-of-flight camera's depth block and paired images.
  DepthCalibration dc;
  dc.SetSoftwareRendering(software);
  dc.SetRenderThreads(threads);
  dc.SetDepthErrorModel(TARV::DEPTH_MODEL_LINEAR);
  if (dc.SetRadialDistortionModel(0) != 0) return false;
  dc.whiteOnly = true;
  dc.SetIntensityCalibration(false);
  std::vector<int> intrinsics;
  for (const TARV::Projection& camera : cameras) intrinsics.push_back(dc.AddIntrinsics(camera));
  std::vector<int> rigPoses, relativePoses;
  for (int s = 0; s < shots; ++s) rigPoses.push_back(dc.AddPose(rotations[0][s], centres[0][s]));
  for (int c = 1; c < SampleScene::kNumCameras; ++c)
    relativePoses.push_back(dc.AddPose(relativeRotations[c - 1], relativeCentres[c - 1]));
  const std::string dir = sample.Directory() + "/";
  const auto add = [&](int c, int s, bool depth, int block) {
    const std::string file = dir + SampleImageName(c, s);
    const bool tof = c >= SampleScene::kNumCCDCameras;
    return c == 0 ? dc.AddImage(file, corners[c][s], depth, false, tof, intrinsics[c], rigPoses[s],
                                block, -1)
                  : dc.AddRigImage(file, corners[c][s], depth, false, tof, intrinsics[c],
                                   relativePoses[c - 1], rigPoses[s], block, -1);
  };
  std::vector<int> firstShot(SampleScene::kNumCameras);
  const int depthBlock = dc.AddDepthParameters(std::vector<double>(dc.depthCount, 0.0));
  for (int c = 0; c < SampleScene::kNumCameras; ++c)
    for (int s = 0; s < shots; ++s) {
      const int grey =
          add(c, s, false, dc.AddIntensityParameters(std::vector<double>(dc.intensityCount, 0.0)));
      int image = grey;
      if (c >= SampleScene::kNumCCDCameras) {
        image = add(c, s, true, depthBlock);
        dc.pairedImage[image] = grey;
      }
      if (s == 0) firstShot[c] = image;
    }
  dc.SetCheckerboard(board.cornersX, board.cornersY, board.squareSize, board.topLeftBlack);

  dc.Estimate();
  dc.workerThread.join();
  if (dc.GetLastResult() != 0 || !DepthCalibration::IsFinished()) return false;

  // The rig as "Save Rig" writes it: camera 0 at the origin, the others relative to it.
  std::vector<TARV::Projection> estimated(SampleScene::kNumCameras);
  for (int c = 0; c < SampleScene::kNumCameras; ++c)
    if (dc.GetProjection(firstShot[c], estimated[c]) != 0) return false;
  const TARV::Pose first = estimated[0].GetParameters(0)->GetPose();
  saved = TARV::Projection();
  for (int c = 0; c < SampleScene::kNumCameras; ++c) {
    std::unique_ptr<TARV::ProjectionParametersBase> camera(estimated[c].GetParameters(0)->Clone());
    camera->SetIdentifier(truth.GetParameters(c)->GetIdentifier());
    TARV::Pose relative;
    relative.SetRelativeTransform(camera->GetPose(), first);
    camera->SetPose(relative);
    if (c == 0)
      saved.AddCameraGlobal(*camera);
    else
      saved.AddCamera(*camera);
  }
  return saved.XMLWrite("calibrated.proj", 0, true) == 0;
}

/// Arguments: renderer (0 software, 1 OpenGL), threads, vector unit, shots.
void BM_Calibrate(benchmark::State& state) {
  const bool software = state.range(0) == 0;
  const unsigned threads = static_cast<unsigned>(state.range(1));
  const auto unit = static_cast<VectorUnit>(state.range(2));
  const int shots = static_cast<int>(state.range(3));
  if (!software && !OpenGLAvailable()) {
    state.SkipWithError("no OpenGL context (run under an X display)");
    return;
  }
  const Sample& sample = SampleOf(shots);
  if (!sample.Failure().empty()) {
    state.SkipWithError(sample.Failure().c_str());
    return;
  }
  // The rendering stage writes its covariance and residual tables into the working folder.
  const std::filesystem::path original = std::filesystem::current_path();
  std::filesystem::current_path(sample.Directory());
  LimitVectorUnit(unit);
  NullBuffer null;
  std::streambuf* console = std::cout.rdbuf(&null);
  TARV::Projection saved;
  double cpu = 0.0;
  bool ok = true;
  for (auto _ : state) {
    const double start = ProcessSeconds();
    ok = CalibrateSample(sample, software, threads, saved) && ok;
    cpu += ProcessSeconds() - start;
  }
  std::cout.rdbuf(console);
  LimitVectorUnit(VectorUnit::Avx512);
  std::filesystem::current_path(original);
  if (!ok) {
    state.SkipWithError("the calibration failed");
    return;
  }
  DistanceToTheTruth(state, sample.Scene(), saved.GetC(1), saved.GetR(1));
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["iterations"] = DepthCalibration::iterationCount.load();
}

void CalibrateArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"opengl", "threads", "unit", "shots"});
  for (const int shots : {kShippedShots, kSmallShots})
    for (const int opengl : {0, 1})
      for (const int threads : {1, 0})
        for (const int unit : {2, 1}) b->Args({opengl, threads, unit, shots});
}
BENCHMARK(BM_Calibrate)
    ->Apply(CalibrateArguments)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

/// OpenCV's stereo calibration of the two colour cameras on the same corners, k1 k2 only.
/// Arguments: threads (0: every thread of the machine), shots.
void BM_OpenCVStereoCalibrate(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<int>(state.range(1)));
  if (!sample.Failure().empty()) {
    state.SkipWithError(sample.Failure().c_str());
    return;
  }
  const SampleScene& scene = sample.Scene();
  const SampleBoard& board = scene.Board();
  const TARV::Projection truth = scene.Rig();
  std::vector<cv::Point3f> boardPoints;
  for (int r = 0; r < board.cornersY; ++r)
    for (int c = 0; c < board.cornersX; ++c)
      boardPoints.emplace_back(static_cast<float>(c * board.squareSize),
                               static_cast<float>(r * board.squareSize), 0.0f);
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images[2];
  for (int s = 0; s < scene.NumShots(); ++s) {
    objects.push_back(boardPoints);
    for (int c = 0; c < 2; ++c) {
      images[c].emplace_back();
      for (const TARV::HomgPoint2D& p : sample.Corners()[c][s])
        images[c].back().emplace_back(static_cast<float>(p[0] / p[2]),
                                      static_cast<float>(p[1] / p[2]));
    }
  }
  const cv::Size size(static_cast<int>(truth.GetParameters(0)->GetImageWidth()),
                      static_cast<int>(truth.GetParameters(0)->GetImageHeight()));
  const int flags = cv::CALIB_FIX_K3 | cv::CALIB_ZERO_TANGENT_DIST;
  const int previous = cv::getNumThreads();
  cv::setNumThreads(state.range(0) == 0 ? static_cast<int>(MachineThreads()) : 1);
  cv::Mat R, T;
  for (auto _ : state) {
    cv::Mat K[2], distortion[2], E, F;
    std::vector<cv::Mat> rvecs, tvecs;
    for (int c = 0; c < 2; ++c)
      cv::calibrateCamera(objects, images[c], size, K[c], distortion[c], rvecs, tvecs, flags);
    cv::stereoCalibrate(objects, images[0], images[1], K[0], distortion[0], K[1], distortion[1],
                        size, R, T, E, F, flags | cv::CALIB_USE_INTRINSIC_GUESS);
  }
  cv::setNumThreads(previous);
  // X1 = R X0 + T: camera 1's centre in camera 0's frame is -Rᵀ T, its orientation Rᵀ.
  TARV::RMatrix rotation;
  TARV::Vector3 centre(0, 0, 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      rotation[i][j] = R.at<double>(j, i);
      centre[i] -= R.at<double>(j, i) * T.at<double>(j);
    }
  DistanceToTheTruth(state, scene, centre, rotation);
}
BENCHMARK(BM_OpenCVStereoCalibrate)
    ->ArgNames({"threads", "shots"})
    ->ArgsProduct({{1, 0}, {kShippedShots, kSmallShots}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
