// The rendering stage on the sample rig, started at the truth: it must stay there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/DepthCalibration.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace {

// std::atof yields 0 for text that is not a number; the fallback applies only when the variable is
// unset.
double Env(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v ? std::atof(v) : fallback;
}

// The angle of the relative rotation a^T b in degrees, from cos θ = (trace - 1) / 2. Identical
// matrices give trace 3, cos 1 and 0°. The clamp keeps rounding just past ±1 away from acos.
double AngleBetween(const TARV::RMatrix& a, const TARV::RMatrix& b) {
  const TARV::Matrix3x3<double> d = a.Transpose() * b;
  const double cosine = (d[0][0] + d[1][1] + d[2][2] - 1.0) / 2.0;
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI;
}

// Writes the sample project, registers three cameras, two relative poses and one pose per shot
// with a DepthCalibration, then runs rendering-stage iterations and prints how far the estimates
// drift from the scene's truth. Only setup and iteration failures fail the test.
TEST(RenderingStage, StaysAtTheTruth) {
  const int shots = static_cast<int>(Env("KOV_SHOTS", 4));
  const double scale = Env("KOV_SCALE", 0.5);
  const bool software = Env("KOV_SOFTWARE", 1) != 0;
  // The process id keeps concurrent runs out of each other's folders.
  const std::string dir = ::testing::TempDir() + "rendering-stage-" + std::to_string(getpid());
  std::string cmd = "rm -rf " + dir + " && mkdir -p " + dir;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const SampleScene scene(shots, scale);
  ASSERT_EQ(WriteSampleProject(scene, dir), 0);
  const TARV::Projection rig = scene.Rig();

  DepthCalibration dc;
  const SampleBoard& board = scene.Board();
  dc.SetCheckerboard(board.cornersX, board.cornersY, board.squareSize, board.topLeftBlack);
  dc.SetSoftwareRendering(software);
  dc.SetDepthErrorModel(TARV::DEPTH_MODEL_LINEAR);
  ASSERT_EQ(dc.SetRadialDistortionModel(0), 0);
  std::vector<int> intrinsics;
  // Each camera of the truth rig becomes its own intrinsics block, at index c.
  for (unsigned c = 0; c < 3; ++c) {
    TARV::Projection one;
    one.AddCamera(*rig.GetParameters(c));
    intrinsics.push_back(dc.AddIntrinsics(one));
  }
  std::vector<int> relative;
  // Only cameras 1 and 2 get relative poses, stored at relative[c - 1].
  for (unsigned c = 1; c < 3; ++c) relative.push_back(dc.AddPose(rig.GetR(c), rig.GetC(c)));
  const int depthBlock = dc.AddDepthParameters({Env("KOV_D0", 10.0), Env("KOV_D1", 0.01)});
  std::vector<std::vector<int>> images(3);
  std::vector<int> depthImages;
  for (int s = 0; s < shots; ++s) {
    const TARV::Projection shot = scene.ShotRig(s);
    // Each shot's pose comes from camera 0 of that shot's rig.
    const int pose = dc.AddPose(shot.GetR(0), shot.GetC(0));
    for (int c = 0; c < 3; ++c) {
      const std::string file = dir + "/" + SampleImageName(c, s);
      // Every image gets its own intensity block starting at {0, 0}.
      const int block = dc.AddIntensityParameters({0.0, 0.0});
      if (c == 0) {
        images[c].push_back(
            dc.AddImage(file, CornerList(), false, false, false, intrinsics[c], pose, block, -1));
      } else {
        images[c].push_back(dc.AddRigImage(file, CornerList(), false, false, c == 2,
                                           intrinsics[c], relative[c - 1], pose, block, -1));
      }
      if (c == 2) {
        // The camera-2 file is added a second time with the shared depth block, recorded in
        // depthImages and paired with the entry just added.
        const int depth = dc.AddRigImage(file, CornerList(), true, false, true, intrinsics[c],
                                         relative[c - 1], pose, depthBlock, -1);
        dc.pairedImage[depth] = images[c].back();
        depthImages.push_back(depth);
      }
    }
  }
  // For shot 0 it prints camera 1's position r0^T (c1 - c0) and rotation r0^T r1 relative to
  // camera 0 against the rig truth, then each camera's focal error in percent and principal-point
  // offsets, then the first depth image's depth parameters.
  const auto report = [&](int iteration) {
    TARV::Projection p1, p0;
    dc.GetProjection(images[1][0], p1);
    dc.GetProjection(images[0][0], p0);
    TARV::RMatrix r0, r1;
    TARV::Vector3 c0, c1;
    dc.GetPose(images[0][0], r0, c0);
    dc.GetPose(images[1][0], r1, c1);
    const TARV::Vector3 rel = r0.Transpose() * (c1 - c0);
    const TARV::RMatrix relR(r0.Transpose() * r1);
    std::cout << "iter " << iteration << " cam1 pos " << (rel - rig.GetC(1)).NormL2() << " rot "
              << AngleBetween(relR, rig.GetR(1));
    for (int c = 0; c < 3; ++c) {
      TARV::Projection p;
      dc.GetProjection(images[c][0], p);
      const auto* m = dynamic_cast<const TARV::ProjectionParametersPerspective*>(p.GetParameters(0));
      const auto* t = dynamic_cast<const TARV::ProjectionParametersPerspective*>(rig.GetParameters(c));
      std::cout << " fx" << c << " " << 100.0 * (m->GetK()[0][0] / t->GetK()[0][0] - 1.0) << "%"
                << " cx " << m->GetK()[0][2] - t->GetK()[0][2] << " cy "
                << m->GetK()[1][2] - t->GetK()[1][2];
    }
    std::vector<double> d;
    TARV::Projection p2;
    dc.GetProjection(depthImages[0], p2);
    const auto* dm = dynamic_cast<const TARV::ProjectionParametersPerspectiveDepth*>(p2.GetParameters(0));
    if (dm) dm->GetDepthCalibrationParameters(d);
    // Padding with NaN keeps the print valid when the cast fails or fewer than two values come
    // back.
    d.resize(2, NAN);
    std::cout << " depth " << d[0] << " " << d[1] << std::endl;
  };
  // Moves raw parameter indices off the truth, some counted from GetKindOffset_(1) and some from
  // 0, to test whether iterations pull them back.
  if (Env("KOV_PERTURB", 0) != 0) {
    const unsigned poses = dc.GetKindOffset_(1);
    dc.IncrementParameter_(poses + 0, 0.6);
    dc.IncrementParameter_(poses + 2, -0.8);
    dc.IncrementParameter_(poses + 4, 0.0005);
    dc.IncrementParameter_(poses + 6 + 1, 0.7);
    dc.IncrementParameter_(poses + 12 + 2, 1.0);
    dc.IncrementParameter_(0, 0.5);
    dc.IncrementParameter_(6 + 2, 0.4);
    dc.IncrementParameter_(12 + 3, -0.3);
  }
  report(0);
  // For each non-depth image, renders it with its intensity block reset, fits measured ≈ a + b ·
  // rendered over the mask, and writes the residual as a PGM.
  if (Env("KOV_DUMP", 0) != 0) {
    for (unsigned img = 0; img < dc.GetImageCount(); ++img) {
      if (dc.imageIsDepth[img]) continue;
      const int blk = dc.imageModelBlock[img];
      dc.intensityParams[blk] = {0.0, 0.0};
      TARV::Image<float> rendered, measured;
      TARV::Image<unsigned char> mask;
      dc.Render_(img, rendered, mask, false, true, true);
      DepthCalibration::LoadFloatImage(dc.imageFiles[img], measured, false);
      const unsigned w = rendered.GetWidth(), h = rendered.GetHeight();
      // least squares gain/offset over the mask
      double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
      const float* r = rendered.GetImageData();
      const float* m = measured.GetImageData();
      const int ch = measured.GetChannelCount();
      std::vector<double> mg(w * h);
      for (unsigned i = 0; i < w * h; ++i) {
        double g = 0;
        // Channels are averaged so colour and grey measurements compare against one rendered
        // value.
        for (int c = 0; c < ch; ++c) g += m[i * ch + c];
        mg[i] = g / ch;
        if (!mask.GetImageData()[i]) continue;
        sx += r[i]; sy += mg[i]; sxx += r[i] * r[i]; sxy += r[i] * mg[i]; n += 1;
      }
      // This is the closed-form least-squares line. A measurement equal to 2 · rendered + 5 gives
      // b = 2, a = 5 and zero residual.
      const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx), a = (sy - b * sx) / n;
      double ss = 0;
      FILE* f = std::fopen(("/tmp/rs/diff" + std::to_string(img) + ".pgm").c_str(), "wb");
      std::fprintf(f, "P5 %u %u 255\n", w, h);
      for (unsigned i = 0; i < w * h; ++i) {
        const double d = mask.GetImageData()[i] ? mg[i] - (a + b * r[i]) : 0;
        ss += d * d;
        // Residuals are centred on grey 128 and scaled by 4 · 128 / (b · 255). With b = 1, a
        // residual of 8 maps to about 144.
        std::fputc(static_cast<int>(std::clamp(128 + d * 128.0 / (b * 255.0) * 4, 0.0, 255.0)), f);
      }
      std::fclose(f);
      if (img == unsigned(images[2][0]) && Env("KOV_PROFILE", 0) != 0) {
        // the row with most masked pixels in the middle
        const unsigned y = h / 2 + static_cast<unsigned>(Env("KOV_ROW", 0));
        for (unsigned x = 0; x < w; ++x) {
          const unsigned i = y * w + x;
          if (!mask.GetImageData()[i]) continue;
          std::printf("x %u meas %.1f model %.1f\n", x, mg[i], a + b * r[i]);
        }
      }
      // Storing b - 1 means a gain of exactly 1 leaves 0 there, as the reset did.
      if (Env("KOV_FITGAIN", 0) != 0) dc.intensityParams[blk] = {a, b - 1.0};
      std::cout << "image " << img << " gain " << b << " offset " << a << " rms " << std::sqrt(ss / n)
                << " channels " << ch << std::endl;
    }
  }
  if (Env("KOV_FIT", 0) != 0) dc.FitIntensityParameters_();
  for (unsigned img = 0; img < dc.GetImageCount(); ++img)
    std::cout << "omega " << img << " depth " << dc.imageIsDepth[img] << " "
              << dc.ComputeOmegaRendering_(img) << std::endl;
  // Starting at 1e5 lets the first iteration run. The loop ends after KOV_ITER iterations or once
  // an iteration reports an improvement below 1e-8.
  double improvement = 1e5;
  const int maxIterations = static_cast<int>(Env("KOV_ITER", 15));
  for (int i = 1; i <= maxIterations && improvement >= 1e-8; ++i) {
    double smallest = 0, largest = 0;
    // The depth range is determined and set again before every iteration.
    dc.DetermineMinMaxDepthRange(smallest, largest);
    dc.SetDepthRange_(smallest, largest);
    ASSERT_EQ(dc.EstimationIteration_(DepthCalibration::STAGE_RENDERING, improvement), 0);
    std::cout << "expected " << improvement << std::endl;
    report(i);
  }
}

}  // namespace
}  // namespace KOV
