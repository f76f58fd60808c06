// Projection of 100 000 points through a fisheye camera with an angle table (the per-pixel path
// of the calibration's image comparison), beside OpenCV's cv::fisheye::projectPoints of the
// same points, unprojection of their pixels, and the set-up of a camera from its polynomial.

#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "CameraBench.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace {

using camerabench::kPoints;
using camerabench::TimeBatch;
using TARV::HomgPoint2D;
using TARV::HomgPoint3D;
using TARV::ProjectionParametersSpherical;
using TARV::Vector3;

struct Scene {
  ProjectionParametersSpherical camera;
  camerabench::Pose pose;
  cv::Mat K, distortion;
  std::vector<HomgPoint3D> world;
  std::vector<cv::Point3d> worldCv;
  std::vector<HomgPoint2D> pixels;

  Scene() {
    // An equisolid-angle lens seeing 95° off the axis on a circle of 750 pixels.
    const double maxAngle = 95.0 * M_PI / 180.0, radius = 750;
    std::vector<double> ray, deformed;
    for (int k = 0; k <= 14; ++k) {
      ray.push_back(k * maxAngle / 14);
      deformed.push_back(2.0 * std::sin(ray.back() / 2));
    }
    camera.SetImageSize(1600, 1600);
    camera.SetPrincipalPoint(800, 790);
    camera.SetUndistortion(ray, deformed, radius);
    camera.SetR(pose.R);
    camera.SetC(pose.c);

    // OpenCV's equidistant fisheye with a comparable polynomial of the angle.
    const double f = radius / maxAngle;
    K = (cv::Mat_<double>(3, 3) << f, 0, 800, 0, f, 790, 0, 0, 1);
    distortion = (cv::Mat_<double>(1, 4) << -0.03, 0.001, 0, 0);

    std::mt19937 rng(1);
    std::uniform_real_distribution<double> angle(0.0, maxAngle), azimuth(-M_PI, M_PI),
        distance(1.0, 20.0);
    for (int i = 0; i < kPoints; ++i) {
      const double theta = angle(rng), phi = azimuth(rng), d = distance(rng);
      const Vector3 local(d * std::sin(theta) * std::cos(phi), d * std::sin(theta) * std::sin(phi),
                          d * std::cos(theta));
      const Vector3 X = pose.R * local + pose.c;
      world.emplace_back(X[0], X[1], X[2], 1.0);
      worldCv.emplace_back(X[0], X[1], X[2]);
      pixels.push_back(camera.Project(world.back()));
    }
  }
};

const Scene& GetScene() {
  static const Scene scene;
  return scene;
}

void ProjectAll(benchmark::State& state, bool linear) {
  const Scene& scene = GetScene();
  TimeBatch<HomgPoint2D>(state, [&](std::vector<HomgPoint2D>& out) {
    for (int i = 0; i < kPoints; ++i) out[i] = scene.camera.Project(scene.world[i], linear);
  });
}

void BM_ProjectSphericalTable(benchmark::State& state) {
  ProjectAll(state, false);
}
BENCHMARK(BM_ProjectSphericalTable)->Unit(benchmark::kMillisecond);

void BM_ProjectSphericalLinear(benchmark::State& state) {
  ProjectAll(state, true);
}
BENCHMARK(BM_ProjectSphericalLinear)->Unit(benchmark::kMillisecond);

void BM_ProjectOpenCVFisheye(benchmark::State& state) {
  const Scene& scene = GetScene();
  TimeBatch<cv::Point2d>(state, [&](std::vector<cv::Point2d>& out) {
    cv::fisheye::projectPoints(scene.worldCv, out, scene.pose.rvec, scene.pose.tvec, scene.K,
                               scene.distortion);
  });
}
BENCHMARK(BM_ProjectOpenCVFisheye)->Unit(benchmark::kMillisecond);

void BM_UnprojectSpherical(benchmark::State& state) {
  const Scene& scene = GetScene();
  TimeBatch<Vector3>(state, [&](std::vector<Vector3>& out) {
    for (int i = 0; i < kPoints; ++i) out[i] = scene.camera.UnProjectLocal(scene.pixels[i], false);
  });
}
BENCHMARK(BM_UnprojectSpherical)->Unit(benchmark::kMillisecond);

// The camera the estimator builds from its polynomial for every evaluation of a fisheye image:
// 190°, image circle near 291 pixels.
void BM_SphericalFromPolynomial(benchmark::State& state) {
  ProjectionParametersSpherical camera;
  camera.SetImageSize(640, 480);
  camera.SetPrincipalPoint(320, 240);
  const std::vector<double> polynomial = {-230, 0, 3e-3, -1e-6};
  for (auto _ : state) {
    camera.SetRadius(291);
    double maxAngle = M_PI / 2;
    camera.SetAngleCalibPoly(maxAngle, polynomial, true);
    benchmark::DoNotOptimize(camera.GetRadius());
  }
}
BENCHMARK(BM_SphericalFromPolynomial)->Unit(benchmark::kMicrosecond);

}  // namespace
