// Presenting images for corner selection and the corner workflow: the corners reported by the
// canvas, navigation, invalidation, automatic mode, rotation, display scale, selection mode
// and jumps from the image list.

#include <wx/msgdlg.h>

#include <iostream>
#include <utility>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageConvert.h"
#include "Gui/wxMessageDialogCheckbox.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ImageListFrame.h"

namespace KOV {

using TARV::Image;

// The load's result is returned unchanged. Any image not in the RGB colour model is replaced by an
// RGB copy, so the canvas is given RGB data.
int DepthCalibrationFrame::LoadRGBImage(const std::string& name, Image<unsigned char>& image) {
  const int result = DepthCalibration::LoadImage(name, image);
  if (image.GetColorModel() != TARV::ImageBase::CM_RGB) {
    Image<unsigned char> rgb;
    TARV::ImageConvert::ToRGB(image, rgb);
    image = std::move(rgb);
  }
  return result;
}

// Returns false only when loading fails. The size stored is that of the file, not of the display.
// For example, rescaleFactor 0.5 on a 640x480 image records 640x480 but shows a 320x240
// downsampled copy. With stretch, which ShowImage sets for ToF images, the shown values are spread
// over 0 to 255.
bool DepthCalibrationFrame::PresentImage(const std::string& name, ImageSize& size, bool stretch) {
  SetStatus(name, 0);
  if (imageListFrame != nullptr) imageListFrame->SelectImage(name);
  Image<unsigned char> loaded;
  if (LoadRGBImage(name, loaded) < 0) return false;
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

// Returns true when the image may go on to corner extraction or display, including after it was
// invalidated here. Returns false when the caller must stop for this image.
bool DepthCalibrationFrame::ApplyShotRule(CameraKind kind, unsigned camera, unsigned image) {
  if (ShotAdmitsCorners(kind, camera, image)) return true;

  // The explanation box is skipped in the automatic mode and for good once its checkbox was ticked
  // and confirmed with OK.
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
  if (autoInvalidate) {
    // A marker list with success false stores the image as failed. In the automatic mode,
    // CheckerboardSelected then moves on to the next image.
    CornerList notFound = MarkerList(-1.0);
    CheckerboardSelected(notFound, false, false);
    return true;
  }
  if (!autoRunning) return false;
  // Invalidating the shot's first image marked this one processed: the automatic mode steps
  // over it to the next image it can use.
  if (Processed(kind)[camera][image]) return true;
  // Nothing marks the image, so the automatic mode cannot go on by itself.
  StopAuto();
  const std::string name = ShownName({kind, camera, image});
  const std::string first = ShotFirstImageName({kind, camera, image});
  SetStatus("Image cannot be used: " + name, 0);
  dialogs::ShowMessage(
      this,
      dialogs::ToWx("The automatic mode stopped: image " + name +
                    " cannot be used, as its shot has no corners in image " + first +
                    " of the rig's first camera.\n\nSelect the corners in " + first +
                    " to enable it, or press \"Invalidate\", then press \"Auto\" to go on. With "
                    "\"Auto Invalidate Images\" checked, the automatic mode invalidates such "
                    "images itself."),
      "Image cannot be used");
  return false;
}

void DepthCalibrationFrame::ExtractCorners() {
  // The canvas is asked to find the board. Whether the automatic mode can continue is judged
  // afterwards from whether the canvas now waits for clicks.
  checkerboardCanvas->ExtractCheckerboard(this, selectAllCorners, autoInvalidate);
  // Not found, and the canvas waits for clicks: the automatic mode cannot go on by itself.
  if (!autoRunning || !checkerboardCanvas->IsSelecting()) return;
  StopAuto();
  const std::string name = ShownName(Current());
  SetStatus("Board not found in: " + name, 0);
  dialogs::ShowMessage(
      this,
      dialogs::ToWx("The automatic mode stopped: the board was not found in image " +
                    TARV::FileHandling::Quoted(name) +
                    ".\n\nClick its four outer corners (all corners when \"All Corners\" is "
                    "checked), or press \"Invalidate\" if the board is not wholly visible, then "
                    "press \"Auto\" to go on. With \"Auto Invalidate Images\" checked, the "
                    "automatic mode invalidates such images itself."),
      "Board not found");
}

void DepthCalibrationFrame::ShowImage(CameraKind kind, bool extract) {
  // Showing a ToF image needs at least one ToF camera; the request is dropped with a console line
  // otherwise.
  if (kind == CameraKind::PMD && numPMDCameras < 1) {
    std::cout << "No depth images given" << std::endl;
    return;
  }
  const ImageRef shown = CurrentOf(kind);
  const auto& files = ShownFiles(kind);
  // A current position past the file lists means there is nothing left to show. It returns without
  // changing the canvas.
  if (shown.camera >= files.size() || shown.image >= files[shown.camera].size()) {
    if (kind == CameraKind::CCD) std::cout << "No CCD Images any more" << std::endl;
    return;
  }
  // An image that cannot be loaded has said why; the canvas still shows the one before, whose
  // board must not become this image's corners.
  if (!PresentImage(ShownName(shown), ImageSizes(kind)[shown.camera][shown.image],
                    kind == CameraKind::PMD)) {
    StopAuto();
    return;
  }
  // A non-empty text means this image's size differs from what its camera expects.
  const std::string sizeProblem = corners_.SizeProblem(shown);
  if (!sizeProblem.empty()) {
    // Its corners would calibrate the camera at a size it does not have: the image takes none.
    StopAuto();
    // Every image reported by Invalidate is marked failed in the image list.
    for (const ImageRef& ref : corners_.Invalidate(false)) MarkImage(ref, false);
    SetStatus("Image of another size: " + ShownName(shown), 0);
    KOV_ERR(sizeProblem);
    dialogs::ShowMessage(this, dialogs::ToWx(sizeProblem + "\nThe image is used without corners."),
                         "Error");
    return;
  }
  // A shot whose first-camera image has no corners stops here unless the rule invalidated this
  // image or let it through.
  if (!ApplyShotRule(kind, shown.camera, shown.image)) return;
  // In the automatic mode the rule may have invalidated the image and stepped on.
  const ImageRef ref = CurrentOf(kind);
  // An image not yet processed, or an explicit "Extract", goes to corner extraction. A processed
  // image shows its stored corners and, in the automatic mode, the next image follows at once.
  if (!Processed(kind)[ref.camera][ref.image] || extract) {
    ExtractCorners();
    return;
  }
  checkerboardCanvas->DisplayCheckerboardCorners(this, CornerLists(kind)[ref.camera][ref.image],
                                                 rescaleFactor);
  if (autoRunning) ShowNext();
}

void DepthCalibrationFrame::MarkImage(const ImageRef& ref, bool done) {
  // Without an image list window there is nothing to mark.
  if (imageListFrame == nullptr) return;
  const std::string& name = ShownName(ref);
  if (done) {
    imageListFrame->MarkImageDone(name);
  } else {
    imageListFrame->MarkImageFailed(name);
  }
}

// Stores the corners the canvas reports for the current image and marks it done or failed by what
// StoreCorners returns.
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
  if (autoRunning) ShowNext();
}

void DepthCalibrationFrame::ShowLastImageReached() {
  SetStatus("Last image done", 0);
  dialogs::ShowMessage(this,
                       "Last image reached. Make sure you either selected the\ncorners in all "
                       "images or marked them invalid.\nIf you did so, you can now press button "
                       "\"Approximate\" the estimate the camera parameters.",
                       "Last image done");
  if (autoRunning) StopAuto();
}

void DepthCalibrationFrame::StopAuto() {
  // Safe to call when the automatic mode is not running: it only resets the label and the flag.
  autoButton->SetLabel("Auto");
  autoRunning = false;
}

// Turns a workflow step into a display. kNothing leaves the canvas and the status as they are.
void DepthCalibrationFrame::ShowStep(CornerWorkflow::Shown shown) {
  switch (shown) {
    case CornerWorkflow::Shown::kCCD:
      ShowImage(CameraKind::CCD, false);
      break;
    case CornerWorkflow::Shown::kPMD:
      ShowImage(CameraKind::PMD, false);
      break;
    case CornerWorkflow::Shown::kLastImage:
      ShowLastImageReached();
      break;
    case CornerWorkflow::Shown::kNothing:
      break;
  }
}

void DepthCalibrationFrame::ShowNext() {
  ShowStep(corners_.Next());
}

void DepthCalibrationFrame::OnNext(wxCommandEvent&) {
  ShowNext();
}

void DepthCalibrationFrame::OnPrevious(wxCommandEvent&) {
  ShowStep(corners_.Previous());
}

// ToF images are shown when the ToF view is on and a ToF camera exists; otherwise CCD images.
// Returns false only with no usable camera of either kind, which the callers report.
bool DepthCalibrationFrame::ShowCurrentImage(bool extract) {
  if (showingPMD && numPMDCameras > 0) {
    ShowImage(CameraKind::PMD, extract);
  } else if (numCCDCameras > 0) {
    ShowImage(CameraKind::CCD, extract);
  } else {
    return false;
  }
  return true;
}

void DepthCalibrationFrame::OnExtract(wxCommandEvent&) {
  ShowCurrentImage(true);
}

void DepthCalibrationFrame::OnInvalidate(wxCommandEvent&) {
  // Invalidating an image of the rig's first camera invalidates its whole shot, so only that case
  // asks first.
  const bool firstCamera = corners_.CurrentIsFirstCamera();
  if (firstCamera && !dontAskInvalidate) {
    TARV::wxMessageDialogCheckbox box(this, "Continue?",
                                      "Disabling an image of the first camera in a rig will\n"
                                      "disable all images of this shot.\n\nContinue?",
                                      wxDefaultPosition, wxSize(350, 250),
                                      wxOK | wxCANCEL | wxICON_QUESTION);
    const int answer = box.ShowModal();
    // The checkbox is kept even when the user cancels, so a later invalidation is not asked again.
    dontAskInvalidate = box.IsChecked();
    if (answer != wxID_OK) return;
  }
  // "Do not bother me again!" means: do not ask, apply OK.
  for (const ImageRef& ref : corners_.Invalidate(firstCamera)) MarkImage(ref, false);
  // After invalidating, the workflow moves on to the next image.
  ShowNext();
}

void DepthCalibrationFrame::OnAuto(wxCommandEvent&) {
  // The same button starts and pauses. Starting shows the current image without forcing
  // extraction; further steps come from ShowNext in CheckerboardSelected and ShowImage.
  if (autoRunning) {
    StopAuto();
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
  // Only the current CCD image's stored corners are rotated, in place. The image's done or failed
  // mark is not touched.
  CornerList& stored = ccdCornerLists[currentCCDCamera][currentCCDImage];
  stored = RotatedCorners(stored);
  checkerboardCanvas->DisplayCheckerboardCorners(this, stored, rescaleFactor);
}

void DepthCalibrationFrame::OnRescaleImage(wxSpinEvent& event) {
  // The spin control counts tenths: position 15 gives a factor of 1.5, position 5 gives 0.5.
  rescaleFactor = event.GetPosition() / 10.0;
  if (!ShowCurrentImage(false)) KOV_ERR("No Images given!!");
}

void DepthCalibrationFrame::OnSelectAllCorners(wxCommandEvent& event) {
  selectAllCorners = event.IsChecked();
  // The canvas may not exist yet; the flag is still kept for the next extraction.
  if (checkerboardCanvas != nullptr) checkerboardCanvas->SetSelectAllCorners(selectAllCorners);
  if (!ShowCurrentImage(false)) KOV_ERR("No Images given!!");
}

void DepthCalibrationFrame::SelectImage(int row) {
  // Choosing an image by hand always ends the automatic mode and re-enables its button.
  StopAuto();
  autoButton->Enable(true);
  // Row 0 of the image list is "NONE"; the images follow in their order.
  const CornerWorkflow::Shown shown =
      row < 1 ? CornerWorkflow::Shown::kNothing : corners_.Select(static_cast<unsigned>(row - 1));
  if (shown == CornerWorkflow::Shown::kNothing) {
    SetStatus("Image not found!", 0);
    return;
  }
  ShowStep(shown);
}

}  // namespace KOV
