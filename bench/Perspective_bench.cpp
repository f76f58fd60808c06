// Projection and unprojection of 100 000 points through a distorted perspective camera, beside
// OpenCV's cv::projectPoints and cv::undistortPoints on the same points (five undistortion
// rounds in both).

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "Geometry/ProjectionParametersPerspective.h"

namespace {

using TARV::HomgPoint2D;
using TARV::HomgPoint3D;
using TARV::ProjectionParametersPerspective;
using TARV::RMatrix;
using TARV::Vector3;

constexpr int kPoints = 100000;

struct Scene {
  ProjectionParametersPerspective camera;
  cv::Mat K, distortion, rvec, tvec;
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
    RMatrix R;
    R.SetFromEulerAnglesXYZ(0.3, -0.2, 0.1);
    const Vector3 c(1, -2, 0.5);
    camera.SetR(R);
    camera.SetC(c);

    K = (cv::Mat_<double>(3, 3) << f, 0, cx, 0, f * aspect, cy, 0, 0, 1);
    distortion = (cv::Mat_<double>(1, 4) << k1, k2, p1, p2);
    cv::Mat Rcv(3, 3, CV_64F);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Rcv.at<double>(i, j) = R[j][i];
    cv::Rodrigues(Rcv, rvec);
    const Vector3 t = R.Transpose() * c;
    tvec = (cv::Mat_<double>(3, 1) << -t[0], -t[1], -t[2]);

    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < kPoints; ++i) {
      const double z = 2 + 10 * (u(rng) + 1);
      const Vector3 X = R * Vector3(0.4 * z * u(rng), 0.3 * z * u(rng), z) + c;
      world.emplace_back(X[0], X[1], X[2], 1.0);
      worldCv.emplace_back(X[0], X[1], X[2]);
      const HomgPoint2D p = camera.Project(world.back());
      pixels.push_back(p);
      pixelsCv.emplace_back(p[0], p[1]);
    }
  }
};

const Scene& GetScene() {
  static const Scene scene;
  return scene;
}

void BM_ProjectPerspective(benchmark::State& state) {
  const Scene& scene = GetScene();
  std::vector<HomgPoint2D> out(kPoints);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[i] = scene.camera.Project(scene.world[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ProjectPerspective)->Unit(benchmark::kMillisecond);

void BM_ProjectOpenCV(benchmark::State& state) {
  const Scene& scene = GetScene();
  std::vector<cv::Point2d> out(kPoints);
  for (auto _ : state) {
    cv::projectPoints(scene.worldCv, scene.rvec, scene.tvec, scene.K, scene.distortion, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ProjectOpenCV)->Unit(benchmark::kMillisecond);

void BM_UnprojectPerspective(benchmark::State& state) {
  const Scene& scene = GetScene();
  std::vector<Vector3> out(kPoints);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[i] = scene.camera.UnProjectLocal(scene.pixels[i], false);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_UnprojectPerspective)->Unit(benchmark::kMillisecond);

void BM_UnprojectOpenCV(benchmark::State& state) {
  const Scene& scene = GetScene();
  std::vector<cv::Point2d> out(kPoints);
  for (auto _ : state) {
    cv::undistortPoints(scene.pixelsCv, out, scene.K, scene.distortion);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_UnprojectOpenCV)->Unit(benchmark::kMillisecond);

}  // namespace
