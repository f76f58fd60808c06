/*
 * Builds the demo's scene content and window. MakeDemoCollector fills a 3-D output collector with
 * three cameras, a checkered image quad per camera and a coloured point cloud. The frame owns the
 * collector, camera, trackball and scenes. ShowAndActivate must run after construction: it shows
 * the window, waits for the native window, then sets up camera, controller and scenes in the
 * canvas's OpenGL context.
 */
#include "GLviewer/ViewerDemo.h"

#include <wx/app.h>

#include <cmath>
#include <vector>

#include "Base/Geometry/KMatrix.h"
#include "Geometry/PMatrix.h"
#include "Geometry/RMatrix.h"

namespace KOV {

using TARV::Vector3;

std::unique_ptr<TARV::ThreeDOut> MakeDemoCollector(int points) {
  TARV::ThreeDOutParameters parameters;
  parameters.PointSize = 3.0;
  parameters.CameraScale = 50.0;
  parameters.WorldCoordinateSystemSize = 100.0;
  auto out = std::make_unique<TARV::ThreeDOut>(parameters);

  // Cameras 300 apart along x looking along +z, each with a 240 × 180 image 600 in front.
  TARV::KMatrix K;
  // Puts the principal point at the centre of the 640 × 480 image each camera is added with.
  K[0][0] = K[1][1] = 500;
  K[0][2] = 319.5;
  K[1][2] = 239.5;
  const TARV::ColorRGBA colours[3] = {{200, 0, 0, 255}, {0, 160, 0, 255}, {0, 0, 200, 255}};
  const unsigned w = 64, h = 48;
  for (int i = 0; i < 3; ++i) {
    const double x = 300.0 * (i - 1);
    TARV::PMatrix P;
    P.Compose(K, TARV::RMatrix(), Vector3(x, 0, 0));
    out->AddPMatrix(P, 640, 480, colours[i], 1.0, "camera" + std::to_string(i));
    std::vector<unsigned char> pixels(w * h * 3);
    for (unsigned r = 0; r < h; ++r)
      for (unsigned c = 0; c < w; ++c) {
        // A checkerboard of 8 × 8 pixel squares: dark squares take half the camera's colour, light
        // ones grey 230.
        const bool dark = ((r / 8) + (c / 8)) % 2 == 0;
        for (int k = 0; k < 3; ++k) pixels[(r * w + c) * 3 + k] = dark ? colours[i][k] / 2 : 230;
      }
    out->AddImage(Vector3(x - 120, -90, 600), Vector3(x + 120, -90, 600), Vector3(x - 120, 90, 600),
                  Vector3(x + 120, 90, 600), w, h, pixels.data(), 3, "image" + std::to_string(i),
                  false);
  }
  // A cloud on a sphere of radius 250 about (0, 0, 1400), coloured by height.
  for (int n = 0; n < points; ++n) {
    // z steps evenly through (−1, 1) and each point turns on by the golden angle, spreading the
    // points evenly over the sphere; level runs from 0 at the bottom to 255 at the top.
    const double z = 1.0 - 2.0 * (n + 0.5) / points, r = std::sqrt(1.0 - z * z);
    const double phi = n * 2.399963229728653;  // the golden angle
    const Vector3 p(250 * r * std::cos(phi), 250 * z, 1400 + 250 * r * std::sin(phi));
    const auto level = static_cast<unsigned char>(127.5 * (1.0 + z));
    out->AddPoint(p, {level, 40, static_cast<unsigned char>(255 - level), 255});
  }
  return out;
}

ViewerDemoFrame::ViewerDemoFrame(int points)
    : wxFrame(nullptr, wxID_ANY, wxT("KOV Trellan 3-D view")),
      collector_(MakeDemoCollector(points)) {
  context_ =
      new ContextWX(this, 8001, wxDefaultPosition, wxSize(kWidth, kHeight), 0, wxT("context"));
  SetClientSize(kWidth, kHeight);
  scene_.threeDOut = collector_.get();
  scene_.AddDrawFlag(1);
  scene_.GetSplatRendering().AddThreeDOut(collector_.get());
}

int ViewerDemoFrame::ShowAndActivate() {
  Show();
  Raise();
  // Yields to the event loop up to 100 times until the canvas has an X window.
  for (int i = 0; i < 100 && context_->GetXWindow() == 0; ++i) wxYield();
  context_->MakeCurrent();
  context_->Reshape(kWidth, kHeight);
  // Returns −1 when the simple perspective camera cannot be set up.
  if (camera_.SetSimplePerspectiveCam(60.0) != 0) return -1;
  camera_.SetZNearZFar(0.1f, 20000.0f);
  camera_.matchingBehaviour = 1;
  camera_.SetExtrinsics(Vector3(0, -600, -400), Vector3(0, 0, 900), Vector3(0, -1, 0));
  context_->SetClearColor(255, 255, 255, 255);
  context_->SetAutoClipping(false);
  context_->SetGLProjection(&camera_);
  context_->SetController(&trackball_);
  context_->AppendScene(&scene_);
  context_->SetBackgroundScene(&background_);
  // P is the second point given to SetExtrinsics.
  trackball_.SetPointOfInterest(Vector3(0, 0, 900));
  context_->Activate();
  context_->Redraw();
  return 0;
}

}  // namespace KOV
