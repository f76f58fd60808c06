// Presenting images for corner selection and the corner workflow: the corners reported by the
// canvas, navigation, invalidation, automatic mode, rotation, display scale, selection mode
// and jumps from the image list.

#include <wx/msgdlg.h>

#include <algorithm>
#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"
#include "Gui/CheckerboardDetection.h"
#include "Gui/wxMessageDialogCheckbox.h"
#include "Tools/calibration/approximation/RigApproximation.h"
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
  std::string firstName;
  bool firstValid = true;
  if (kind == CameraKind::CCD) {
    if (camera == 0) return true;
    firstValid = ccdCornersValid[0][image];
    firstName = ccdImageFiles[0][image];
  } else if (numCCDCameras > 0) {
    firstValid = image < ccdCornersValid[0].size() && ccdCornersValid[0][image];
    firstName = image < ccdImageFiles[0].size() ? ccdImageFiles[0][image] : std::string();
  } else {
    if (numPMDCameras <= 1 || camera == 0) return true;
    firstValid = pmdCornersValid[0][image];
    firstName = pmdIntensityFiles[0][image];
  }
  if (firstValid) return true;

  if (!autoRunning && !dontShowInvalidationInfo) {
    TARV::wxMessageDialogCheckbox box(
        this, "Information!",
        dialogs::ToWx("This image has been invalidated because Image: " + firstName +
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

void DepthCalibrationFrame::OrderByBoardColour(const ImageRef& ref, CornerList& corners) {
  const std::size_t n = static_cast<std::size_t>(cornersX * cornersY);
  if (!TARV::CheckerboardEndsDiffer(cornersX, cornersY) || corners.size() != n) return;
  Image<unsigned char> image;
  if (DepthCalibration::LoadImage(ShownName(ref), image) < 0) return;
  std::vector<cv::Point2f> points;
  for (const TARV::HomgPoint2D& p : corners) {
    points.emplace_back(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
  }
  if (TARV::OrderCheckerboardCorners(image, cornersX, cornersY, topLeftBlack != 0, points) == 1) {
    std::reverse(corners.begin(), corners.end());
  }
}

void DepthCalibrationFrame::CheckerboardSelected(TARV::CornerList& corners,
                                                 bool fourOuterCornersOnly, bool success) {
  if (rescaleFactor != 1.0) {
    for (TARV::HomgPoint2D& p : corners) {
      p[0] /= rescaleFactor;
      p[1] /= rescaleFactor;
    }
  }
  const std::size_t n = static_cast<std::size_t>(cornersX * cornersY);
  CornerList found;
  if (fourOuterCornersOnly && corners.size() == n && n > 0) {
    RigApproximation::InterpolateCorners(corners[0], corners[cornersX - 1], corners[n - 1],
                                         corners[(cornersY - 1) * cornersX], cornersX, cornersY,
                                         found);
  } else {
    found = corners;
  }
  const ImageRef ref = Current();
  if (success) OrderByBoardColour(ref, found);
  const bool admitted = ShotAdmitsCorners(ref.kind, ref.camera, ref.image);
  CornerList& stored = CornerLists(ref.kind)[ref.camera][ref.image];
  Processed(ref.kind)[ref.camera][ref.image] = true;
  const bool valid = success && admitted;
  stored = valid ? found : CornerList(found.size(), TARV::HomgPoint2D(-1, -1, 1));
  CornersValid(ref.kind)[ref.camera][ref.image] = valid;
  MarkImage(ref, valid);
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

void DepthCalibrationFrame::OnNext(wxCommandEvent&) {
  if (!showingPMD && numCCDCameras > 0) {
    if (currentCCDImage + 1 < ccdImageFiles[currentCCDCamera].size()) {
      ++currentCCDImage;
      Show2DImage(false);
    } else if (currentCCDCamera + 1 < ccdImageFiles.size()) {
      ++currentCCDCamera;
      currentCCDImage = 0;
      Show2DImage(false);
    } else if (numPMDCameras > 0) {
      showingPMD = true;
      currentCCDImage = 0;
      currentPMDImage = 0;
      Show3DImage(false);
    } else {
      ShowLastImageReached();
    }
    return;
  }
  if (showingPMD && numPMDCameras > 0) {
    if (currentPMDImage + 1 < pmdIntensityFiles[currentPMDCamera].size()) {
      ++currentPMDImage;
      Show3DImage(false);
    } else if (currentPMDCamera + 1 < pmdIntensityFiles.size() &&
               currentPMDCamera + 1 < static_cast<unsigned>(numPMDCameras)) {
      ++currentPMDCamera;
      currentPMDImage = 0;
      Show3DImage(false);
    } else {
      ShowLastImageReached();
    }
    return;
  }
  ShowLastImageReached();
}

void DepthCalibrationFrame::OnPrevious(wxCommandEvent&) {
  if (!showingPMD && numCCDCameras > 0) {
    if (currentCCDImage == 0) {
      if (currentCCDCamera > 0) {
        --currentCCDCamera;
        currentCCDImage = static_cast<unsigned>(ccdImageFiles[currentCCDCamera].size()) - 1;
      }
      Show2DImage(false);
    } else if (currentCCDImage < ccdImageFiles[currentCCDCamera].size()) {
      --currentCCDImage;
      Show2DImage(false);
    } else {
      std::cout << "Unexpected current2DImageNumber:" << currentCCDImage << std::endl;
    }
    return;
  }
  if (showingPMD && numPMDCameras > 0) {
    if (currentPMDImage > 0) {
      --currentPMDImage;
      Show3DImage(false);
    } else if (currentPMDCamera > 0) {
      --currentPMDCamera;
      currentPMDImage = static_cast<unsigned>(pmdIntensityFiles[currentPMDCamera].size()) - 1;
      Show3DImage(false);
    } else if (numCCDCameras > 0) {
      showingPMD = false;
      currentCCDCamera = static_cast<unsigned>(ccdImageFiles.size()) - 1;
      currentCCDImage = static_cast<unsigned>(ccdImageFiles[currentCCDCamera].size()) - 1;
      Show2DImage(false);
    }
    return;
  }
  std::cout << "Hm... What did you do?? You bounced out of the image range.." << std::endl;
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

void DepthCalibrationFrame::InvalidateImage(const ImageRef& ref) {
  Processed(ref.kind)[ref.camera][ref.image] = true;
  CornersValid(ref.kind)[ref.camera][ref.image] = false;
  CornerLists(ref.kind)[ref.camera][ref.image] = MarkerList(-1.0);
  MarkImage(ref, false);
}

void DepthCalibrationFrame::OnInvalidate(wxCommandEvent&) {
  const ImageRef current = Current();
  const bool firstCamera =
      current.camera == 0 && (current.kind == CameraKind::CCD || numCCDCameras == 0);
  bool wholeShot = false;
  if (firstCamera && !dontAskInvalidate) {
    TARV::wxMessageDialogCheckbox box(this, "Continue?",
                                      "Disabling an image of the first camera in a rig will\n"
                                      "disable all images of this shot.\n\nContinue?",
                                      wxDefaultPosition, wxSize(350, 250),
                                      wxOK | wxCANCEL | wxICON_QUESTION);
    const int answer = box.ShowModal();
    dontAskInvalidate = box.IsChecked();
    if (answer != wxID_OK) return;
    wholeShot = true;
  } else if (firstCamera) {
    // "Do not bother me again!" means: do not ask, apply OK.
    wholeShot = true;
  }
  if (wholeShot) {
    const bool fromCCD = current.kind == CameraKind::CCD;
    for (unsigned c = 0; fromCCD && c < ccdImageFiles.size(); ++c) {
      if (current.image < ccdImageFiles[c].size()) {
        InvalidateImage({CameraKind::CCD, c, current.image});
      }
    }
    for (unsigned d = 0; d < pmdIntensityFiles.size() && d < pmdCornerLists.size(); ++d) {
      if (current.image < pmdCornerLists[d].size()) {
        InvalidateImage({CameraKind::PMD, d, current.image});
      }
    }
  } else {
    InvalidateImage(current);
  }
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
