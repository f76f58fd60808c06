#pragma once
// A window with the 3-D view as the main window sets it up: a white-cleared window context with
// a trackball, a scene of 3-D objects and a background image. It shows a rig of three cameras,
// one image quad in front of each and a point cloud. The demo program opens it; the window
// context's tests drive it.

#include <wx/frame.h>

#include <memory>

#include "GLviewer/ContextWX.h"
#include "GLviewer/GLProjection.h"
#include "GLviewer/SceneBGImage.h"
#include "GLviewer/SceneThreeDOutWrapper.h"
#include "GLviewer/TrackballControl.h"
#include "Utils/ThreeDOut.h"

namespace KOV {

class ViewerDemoFrame : public wxFrame {
 public:
  /// `points` points in the cloud.
  explicit ViewerDemoFrame(int points = 3000);
  /// The canvas goes first: it points to the camera and scenes below.
  ~ViewerDemoFrame() override { DestroyChildren(); }

  /// Shows the window, then sets up camera and scenes in its current OpenGL context; 0 or -1.
  int ShowAndActivate();

  ContextWX* GetContext() { return context_; }
  GLProjection& GetCamera() { return camera_; }
  TrackballControl& GetTrackball() { return trackball_; }
  SceneBGImage& GetBackground() { return background_; }
  TARV::ThreeDOut& GetCollector() { return *collector_; }

  static constexpr int kWidth = 740, kHeight = 540;

 private:
  std::unique_ptr<TARV::ThreeDOut> collector_;
  GLProjection camera_;
  TrackballControl trackball_;
  SceneThreeDOutWrapper scene_;
  SceneBGImage background_;
  ContextWX* context_;
};

/// The demo's collector: three cameras, their image quads and a cloud of `points` points.
std::unique_ptr<TARV::ThreeDOut> MakeDemoCollector(int points);

}  // namespace KOV
