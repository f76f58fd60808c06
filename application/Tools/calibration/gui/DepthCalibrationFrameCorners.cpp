// Presenting images for corner selection and the corner workflow: the corners reported by the
// canvas, navigation, invalidation, automatic mode, rotation, display scale, selection mode
// and jumps from the image list.

#include <wx/msgdlg.h>

#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"
#include "Gui/wxMessageDialogCheckbox.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ImageListFrame.h"

namespace KOV {

using TARV::Image;

bool DepthCalibrationFrame::PresentImage(const std::string& name, ImageSize& size, bool stretch) {
  SetStatus(name, 0);
  if (imageListFrame != nullptr) imageListFrame->SelectImage(name);
  Image<unsigned char> loaded;
  if (DepthCalibration::LoadImage(name, loaded) < 0) return false;
  if (loaded.GetColorModel() != TARV::ImageBase::CM_RGB) {
    Image<unsigned char> rgb;
    TARV::ImageConvert::ToRGB(loaded, rgb);
    loaded = rgb;
  }
  size = ImageSize(loaded.GetWidth(), loaded.GetHeight());
  Image<unsigned char> display;
  const unsigned width = static_cast<unsigned>(loaded.GetWidth() * rescaleFactor);
  const unsigned height = static_cast<unsigned>(loaded.GetHeight() * rescaleFactor);
  if (rescaleFactor > 1.0) {
    rescaleFilter.Upsample(loaded, display, width, height);
  } else if (rescaleFactor < 1.0) {
    rescaleFilter.Downsample(loaded, display, width, height);
  } else {
    display = loaded;
  }
  if (stretch) display.ScaleShiftBetween(0, 255);
  checkerboardCanvas->Show(display, "Select");
  return true;
}

bool DepthCalibrationFrame::ApplyShotRule(CameraKind kind, unsigned camera, unsigned image) {
  if (ShotAdmitsCorners(kind, camera, image)) return true;

  if (!autoRunning && !dontShowInvalidationInfo) {
    TARV::wxMessageDialogCheckbox box(
        this, "Information!",
        dialogs::ToWx("This image has been invalidated because Image: " +
                      ShotFirstImageName({kind, camera, image}) +
                      " is invalid, select corners in that image to enable" +
                      " this image, otherwise this image" + " cannot be used."),
        wxDefaultPosition, wxSize(450, 250), wxOK);
    if (box.ShowModal() == wxID_OK) dontShowInvalidationInfo = box.IsChecked();
  }
  if (!autoInvalidate) return false;
  CornerList notFound = MarkerList(-1.0);
  CheckerboardSelected(notFound, false, false);
  return true;
}

void DepthCalibrationFrame::ExtractCorners() {
  checkerboardCanvas->ExtractCheckerboard(this, selectAllCorners, autoInvalidate);
  // Not found, and the canvas waits for clicks: the automatic mode cannot go on by itself.
  if (!autoRunning || !checkerboardCanvas->IsSelecting()) return;
  autoRunning = false;
  autoButton->SetLabel("Auto");
  const std::string name = ShownName(Current());
  SetStatus("Board not found in: " + name, 0);
  dialogs::ShowMessage(
      this,
      dialogs::ToWx("The automatic mode stopped: the board was not found in image " + name +
                    ".\n\nClick its four outer corners (all corners when \"All Corners\" is "
                    "checked), or press \"Invalidate\" if the board is not wholly visible, then "
                    "press \"Auto\" to go on. With \"Auto Invalidate Images\" checked, the "
                    "automatic mode invalidates such images itself."),
      "Board not found");
}

void DepthCalibrationFrame::Show2DImage(bool extract) {
  if (ccdImageFiles.empty() || currentCCDImage >= ccdImageFiles[currentCCDCamera].size()) {
    std::cout << "No CCD Images any more" << std::endl;
    return;
  }
  const unsigned c = currentCCDCamera, i = currentCCDImage;
  PresentImage(ccdImageFiles[c][i], ccdImageSizes[c][i], false);
  if (!ApplyShotRule(CameraKind::CCD, c, i)) return;
  const unsigned camera = currentCCDCamera, image = currentCCDImage;
  if (!ccdProcessed[camera][image] || extract) {
    ExtractCorners();
    return;
  }
  checkerboardCanvas->DisplayCheckerboardCorners(this, ccdCornerLists[camera][image],
                                                 rescaleFactor);
  if (autoRunning) {
    wxCommandEvent next(wxEVT_BUTTON, 0);
    OnNext(next);
  }
}

void DepthCalibrationFrame::Show3DImage(bool extract) {
  if (numPMDCameras < 1) {
    std::cout << "No depth images given" << std::endl;
    return;
  }
  if (currentPMDCamera >= pmdIntensityFiles.size() ||
      currentPMDImage >= pmdIntensityFiles[currentPMDCamera].size()) {
    return;
  }
  const unsigned c = currentPMDCamera, i = currentPMDImage;
  PresentImage(pmdIntensityFiles[c][i], pmdImageSizes[c][i], true);
  if (!ApplyShotRule(CameraKind::PMD, c, i)) return;
  const unsigned camera = currentPMDCamera, image = currentPMDImage;
  if (!pmdProcessed[camera][image] || extract) {
    ExtractCorners();
    return;
  }
  checkerboardCanvas->DisplayCheckerboardCorners(this, pmdCornerLists[camera][image],
                                                 rescaleFactor);
  if (autoRunning) {
    wxCommandEvent next(wxEVT_BUTTON, 0);
    OnNext(next);
  }
}

void DepthCalibrationFrame::MarkImage(const ImageRef& ref, bool done) {
  if (imageListFrame == nullptr) return;
  const std::string& name = ShownName(ref);
  if (done) {
    imageListFrame->MarkImageDone(name);
  } else {
    imageListFrame->MarkImageFailed(name);
  }
}

void DepthCalibrationFrame::CheckerboardSelected(TARV::CornerList& corners,
                                                 bool fourOuterCornersOnly, bool success) {
  // The canvas shows the image at the display scale.
  if (rescaleFactor != 1.0) {
    for (TARV::HomgPoint2D& p : corners) {
      p[0] /= rescaleFactor;
      p[1] /= rescaleFactor;
    }
  }
  const ImageRef ref = Current();
  MarkImage(ref, corners_.StoreCorners(corners, fourOuterCornersOnly, success));
  if (autoRunning) {
    wxCommandEvent next(wxEVT_BUTTON, 0);
    OnNext(next);
  }
}

void DepthCalibrationFrame::ShowLastImageReached() {
  SetStatus("Last image done", 0);
  dialogs::ShowMessage(this,
                       "Last image reached. Make sure you either selected the\ncorners in all "
                       "images or marked them invalid.\nIf you did so, you can now press button "
                       "\"Approximate\" the estimate the camera parameters.",
                       "Last image done");
  if (autoRunning) {
    autoButton->SetLabel("Auto");
    autoRunning = false;
  }
}

void DepthCalibrationFrame::ShowStep(CornerWorkflow::Shown shown) {
  switch (shown) {
    case CornerWorkflow::Shown::kCCD:
      Show2DImage(false);
      break;
    case CornerWorkflow::Shown::kPMD:
      Show3DImage(false);
      break;
    case CornerWorkflow::Shown::kLastImage:
      ShowLastImageReached();
      break;
    case CornerWorkflow::Shown::kNothing:
      break;
  }
}

void DepthCalibrationFrame::OnNext(wxCommandEvent&) {
  ShowStep(corners_.Next());
}

void DepthCalibrationFrame::OnPrevious(wxCommandEvent&) {
  ShowStep(corners_.Previous());
}

bool DepthCalibrationFrame::ShowCurrentImage(bool extract) {
  if (showingPMD && numPMDCameras > 0) {
    Show3DImage(extract);
  } else if (numCCDCameras > 0) {
    Show2DImage(extract);
  } else {
    return false;
  }
  return true;
}

void DepthCalibrationFrame::OnExtract(wxCommandEvent&) {
  ShowCurrentImage(true);
}

void DepthCalibrationFrame::OnInvalidate(wxCommandEvent&) {
  const bool firstCamera = corners_.CurrentIsFirstCamera();
  if (firstCamera && !dontAskInvalidate) {
    TARV::wxMessageDialogCheckbox box(this, "Continue?",
                                      "Disabling an image of the first camera in a rig will\n"
                                      "disable all images of this shot.\n\nContinue?",
                                      wxDefaultPosition, wxSize(350, 250),
                                      wxOK | wxCANCEL | wxICON_QUESTION);
    const int answer = box.ShowModal();
    dontAskInvalidate = box.IsChecked();
    if (answer != wxID_OK) return;
  }
  // "Do not bother me again!" means: do not ask, apply OK.
  for (const ImageRef& ref : corners_.Invalidate(firstCamera)) MarkImage(ref, false);
  wxCommandEvent next(wxEVT_BUTTON, 0);
  OnNext(next);
}

void DepthCalibrationFrame::OnAuto(wxCommandEvent&) {
  if (autoRunning) {
    autoButton->SetLabel("Auto");
    autoRunning = false;
    return;
  }
  autoButton->SetLabel("Pause");
  autoRunning = true;
  ShowCurrentImage(false);
}

void DepthCalibrationFrame::OnRotate(wxCommandEvent&) {
  if (showingPMD) {
    KOV_WARN("Corners rotation not implemented yet for 3D corners!");
    return;
  }
  CornerList& stored = ccdCornerLists[currentCCDCamera][currentCCDImage];
  stored = RotatedCorners(stored);
  checkerboardCanvas->DisplayCheckerboardCorners(this, stored, rescaleFactor);
}

void DepthCalibrationFrame::OnRescaleImage(wxSpinEvent& event) {
  rescaleFactor = event.GetPosition() / 10.0;
  if (!ShowCurrentImage(false)) KOV_ERR("No Images given!!");
}

void DepthCalibrationFrame::OnSelectAllCorners(wxCommandEvent& event) {
  selectAllCorners = event.IsChecked();
  if (checkerboardCanvas != nullptr) checkerboardCanvas->SetSelectAllCorners(selectAllCorners);
  if (!ShowCurrentImage(false)) KOV_ERR("No Images given!!");
}

void DepthCalibrationFrame::SelectImage(const std::string& name, int row) {
  autoButton->SetLabel("Auto");
  autoButton->Enable(true);
  autoRunning = false;
  ImageRef ref;
  if (row < 1 || !ImageAtOrderPosition(static_cast<unsigned>(row - 1), ref)) {
    SetStatus("Image not found!", 0);
    return;
  }
  showingPMD = ref.kind == CameraKind::PMD;
  if (showingPMD) {
    currentPMDCamera = ref.camera;
    currentPMDImage = ref.image;
    SetStatus(ShownName(ref), 0);
    Show3DImage(false);
  } else {
    currentCCDCamera = ref.camera;
    currentCCDImage = ref.image;
    SetStatus(name, 0);
    Show2DImage(false);
  }
}

}  // namespace KOV
