// Projection and unprojection of 100 000 points through a distorted perspective camera, beside
// OpenCV's cv::projectPoints and cv::undistortPoints on the same points. Our undistortion
// iterates until the change is negligible; OpenCV's matches it when run to a reprojection error
// of 1e-9 px, and stops after five rounds (tenths of a pixel off at strong distortions) by
// default.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "CameraBench.h"
#include "Geometry/ProjectionParametersPerspective.h"

namespace {

using camerabench::kPoints;
using camerabench::TimeBatch;
using TARV::HomgPoint2D;
using TARV::HomgPoint3D;
using TARV::ProjectionParametersPerspective;
using TARV::Vector3;

// Holds one camera in two forms from the same constants: ours, and OpenCV's K and distortion. It
// also holds the world points and their pixels in both types, so each pair of benchmarks works on
// identical data.
struct Scene {
  ProjectionParametersPerspective camera;
  camerabench::Pose pose;
  cv::Mat K, distortion;
  std::vector<HomgPoint3D> world;
  std::vector<cv::Point3d> worldCv;
  std::vector<HomgPoint2D> pixels;
  std::vector<cv::Point2d> pixelsCv;

  Scene() {
    const double f = 800, aspect = 1.05, cx = 330, cy = 245;
    const double k1 = -0.25, k2 = 0.08, p1 = 0.001, p2 = -0.0015;
    camera.SetImageSize(640, 480);
    camera.SetFocalLength(f);
    camera.SetAspectRatio(aspect);
    camera.SetPrincipalPoint(cx, cy);
    camera.SetDistortionDefault(k1, k2, p1, p2);
    camera.SetR(pose.R);
    camera.SetC(pose.c);

    // K takes f * aspect as its vertical focal length, so with f = 800 and aspect = 1.05 the y
    // focal length is 840.
    K = (cv::Mat_<double>(3, 3) << f, 0, cx, 0, f * aspect, cy, 0, 0, 1);
    // A 1 x 4 distortion row is read by OpenCV as k1, k2, p1, p2, with no higher radial terms.
    distortion = (cv::Mat_<double>(1, 4) << k1, k2, p1, p2);

    // A fixed seed gives the same points on every run, so timings compare across runs.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < kPoints; ++i) {
      // u lies in [-1, 1), so z lies in [2, 22); for example, u = 0 gives z = 12.
      const double z = 2 + 10 * (u(rng) + 1);
      // The spread grows with z (±0.4 z across, ±0.3 z up), keeping the points within a similar
      // angle at every depth before the pose's R and c place them.
      const Vector3 X = pose.R * Vector3(0.4 * z * u(rng), 0.3 * z * u(rng), z) + pose.c;
      world.emplace_back(X[0], X[1], X[2], 1.0);
      worldCv.emplace_back(X[0], X[1], X[2]);
      // The pixels come from our camera's own projection, so both undistortions start from the
      // same distorted pixels.
      const HomgPoint2D p = camera.Project(world.back());
      pixels.push_back(p);
      pixelsCv.emplace_back(p[0], p[1]);
    }
  }
};

const Scene& GetScene() {
  // Built once on first use and shared by all five benchmarks, so the set-up stays outside every
  // timed loop.
  static const Scene scene;
  return scene;
}

void BM_ProjectPerspective(benchmark::State& state) {
  const Scene& scene = GetScene();
  TimeBatch<HomgPoint2D>(state, [&](std::vector<HomgPoint2D>& out) {
    for (int i = 0; i < kPoints; ++i) out[i] = scene.camera.Project(scene.world[i]);
  });
}
BENCHMARK(BM_ProjectPerspective)->Unit(benchmark::kMillisecond);

void BM_ProjectOpenCV(benchmark::State& state) {
  const Scene& scene = GetScene();
  TimeBatch<cv::Point2d>(state, [&](std::vector<cv::Point2d>& out) {
    cv::projectPoints(scene.worldCv, scene.pose.rvec, scene.pose.tvec, scene.K, scene.distortion,
                      out);
  });
}
BENCHMARK(BM_ProjectOpenCV)->Unit(benchmark::kMillisecond);

void BM_UnprojectPerspective(benchmark::State& state) {
  const Scene& scene = GetScene();
  TimeBatch<Vector3>(state, [&](std::vector<Vector3>& out) {
    for (int i = 0; i < kPoints; ++i) out[i] = scene.camera.UnProjectLocal(scene.pixels[i], false);
  });
}
BENCHMARK(BM_UnprojectPerspective)->Unit(benchmark::kMillisecond);

void BM_UnprojectOpenCV(benchmark::State& state) {
  const Scene& scene = GetScene();
  TimeBatch<cv::Point2d>(state, [&](std::vector<cv::Point2d>& out) {
    cv::undistortPoints(scene.pixelsCv, out, scene.K, scene.distortion);
  });
}
BENCHMARK(BM_UnprojectOpenCV)->Unit(benchmark::kMillisecond);

void BM_UnprojectOpenCVConverged(benchmark::State& state) {
  const Scene& scene = GetScene();
  TimeBatch<cv::Point2d>(state, [&](std::vector<cv::Point2d>& out) {
    // COUNT | EPS stops at whichever comes first: 1000 rounds, or a change below 1e-9.
    cv::undistortPoints(
        scene.pixelsCv, out, scene.K, scene.distortion, cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 1000, 1e-9));
  });
}
BENCHMARK(BM_UnprojectOpenCVConverged)->Unit(benchmark::kMillisecond);

}  // namespace
