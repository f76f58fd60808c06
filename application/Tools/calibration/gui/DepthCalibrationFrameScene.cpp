// The OpenGL 3-D view of the main window: set up by the first approximation in place of the
// checkerboard canvas, and looking through the camera of an image chosen in the image list.

#include <wx/app.h>
#include <wx/sizer.h>

#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/project/RigScene.h"

namespace KOV {

namespace {

// The vertical field of view of the default view, in degrees.
constexpr double kDefaultFieldOfView = 60.0;

// The default view: the board's origin seen from 3 m in front of it, y pointing down.
int SetDefaultView(GLProjection& camera) {
  if (camera.SetSimplePerspectiveCam(kDefaultFieldOfView) != 0) return -1;
  return camera.SetExtrinsics(TARV::Vector3(0, 0, -3000), TARV::Vector3(0, 0, 0),
                              TARV::Vector3(0, -1, 0));
}

}  // namespace

void DepthCalibrationFrame::Refresh3DView() {
  glCanvas->MakeCurrent();
  // The canvas's own size: the window's client area also holds the sizer's border, and a
  // larger viewport would shift the view and leave bands of garbage along its edges.
  const wxSize size = glCanvas->GetClientSize();
  glCanvas->Reshape(size.GetWidth(), size.GetHeight());
  glCanvas->Refresh(true);
}

void DepthCalibrationFrame::On3DViewSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize size = glCanvas->GetClientSize();
  if (!viewCamera || !IsShown() || size.x <= 0 || size.y <= 0) return;
  glCanvas->MakeCurrent();
  // The camera kept the size it was set up at, and the view was drawn at that size in a corner
  // of the grown canvas: the default view takes the canvas's size and aspect, the camera of an
  // image keeps its image's aspect.
  if (!backgroundImage.IsVisible()) {
    viewCamera->SetSimplePerspectiveCam(kDefaultFieldOfView, size.x, size.y);
  }
  Refresh3DView();
}

void DepthCalibrationFrame::SwitchTo3DView() {
  if (checkerboardCanvas != nullptr) {
    checkerboardCanvas->Hide();
    GetSizer()->Detach(checkerboardCanvas);
    checkerboardCanvas->Destroy();
    checkerboardCanvas = nullptr;
  }
  wxSizer* sizer = GetSizer();
  if (sizer->GetItem(glCanvas) == nullptr) sizer->Add(glCanvas, 0, wxEXPAND | wxALL, 5);
  SetSizer(sizer, false);
  Show();
  glCanvas->Show();
  FitAroundToolBar(wxSize(850, 640));

  if (!sceneInitialized) {
    if (!scene) {
      TARV::ThreeDOutParameters parameters;
      parameters.PointSize = 3.0;
      parameters.CameraScale = 50.0;
      scene = std::make_unique<TARV::ThreeDOut>(parameters);
    }
    scene->Clear();
    sceneWrapper.threeDOut = scene.get();
    sceneWrapper.GetSplatRendering().AddThreeDOut(scene.get());
    sceneWrapper.AddDrawFlag(1);
    backgroundImage.SetVisible(false);
    glCanvas->AppendScene(&sceneWrapper);
    glCanvas->SetBackgroundScene(&backgroundImage);
    glCanvas->Redraw();
    // The toolkit creates the canvas's X window once the shown window is realised.
    for (int i = 0; i < 100 && glCanvas->GetXWindow() == 0; ++i) wxYieldIfNeeded();
    glCanvas->MakeCurrent();
    const wxSize size = glCanvas->GetClientSize();
    glCanvas->Reshape(size.GetWidth(), size.GetHeight());
    if (!viewCamera) viewCamera = std::make_unique<GLProjection>(false);
    glCanvas->SetGLProjection(viewCamera.get());
    SetDefaultView(*viewCamera);
    viewCamera->SetZNearZFar(0.1f, 20000.0f);
    viewCamera->matchingBehaviour = 1;
    trackball.SetPointOfInterest(TARV::Vector3(0, 0, 0));
    glCanvas->SetController(&trackball);
    glCanvas->SetClearColor(255, 255, 255, 255);
    glCanvas->Activate();
    glCanvas->SetAutoClipping(false);
    glCanvas->Bind(wxEVT_SIZE, &DepthCalibrationFrame::On3DViewSize, this);
  }
  glCanvas->Render();
  glCanvas->Redraw();
  glCanvas->Update();
}

void DepthCalibrationFrame::ShowImageInScene(std::string name, int row) {
  if (glCanvas == nullptr || !viewCamera) return;
  if (name == "NONE") {
    backgroundImage.SetVisible(false);
    glCanvas->MakeCurrent();
    SetDefaultView(*viewCamera);
    Refresh3DView();
    return;
  }
  TARV::Image<unsigned char> image;
  LoadRGBImage(name, image);
  glCanvas->MakeCurrent();
  backgroundImage.SetImage(image);
  backgroundImage.SetVisible(true);

  // Row 0 of the image list is "NONE"; the images follow in their order.
  ImageRef ref;
  ImageViewpoint viewpoint;
  if (row < 1 || !ImageAtOrderPosition(static_cast<unsigned>(row - 1), ref) ||
      !ViewpointOfImage(*this, ref, viewpoint)) {
    return;
  }
  switch (viewpoint.lens) {
    case ImageViewpoint::Lens::kPerspective:
      viewCamera->UpdateProjection(viewpoint.camera);
      break;
    case ImageViewpoint::Lens::kSpherical:
      viewCamera->SetSimplePerspectiveCam(kDefaultFieldOfView);
      viewCamera->SetC(viewpoint.C, 0);
      viewCamera->GetParameters(0)->SetR(viewpoint.R);
      break;
    case ImageViewpoint::Lens::kOther:
      break;
  }
  Refresh3DView();
}

}  // namespace KOV
