/*
 * A side window that shows one calibration image scaled into a canvas and can save what it shows.
 * The constructor builds an optional toolbar of buttons, a status bar and the canvas inside a
 * sizer. ShowImage converts the image to bytes when needed and keeps that byte copy in shown_.
 * OnSaveImage writes shown_, so a save always writes the image from the latest ShowImage call.
 * Close only hides the window, so it keeps its state and can be shown again.
 */
#include "Tools/calibration/ReprojectionFrame.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/AppIcon.h"
#include "Tools/calibration/Dialogs.h"

namespace KOV {

// clang-format off
wxBEGIN_EVENT_TABLE(ReprojectionFrame, wxFrame)
  EVT_BUTTON(ID_REPROJECTION_CLOSE, ReprojectionFrame::OnClose)
  EVT_BUTTON(ID_REPROJECTION_SAVE, ReprojectionFrame::OnSaveImage)
wxEND_EVENT_TABLE();
// clang-format on

ReprojectionFrame::ReprojectionFrame(wxWindow* parent, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, bool toolBar,
                                     DepthCalibration* calibration)
    : wxFrame(parent, wxID_ANY, title, pos, size, kSideWindowStyle, "frame"),
      estimator(calibration),
      withToolBar(toolBar) {
  // Only Close and Save appear in this frame's event table. The other button ids and the check box
  // send command events that are not handled here, so they travel up to the parent windows, as wx
  // command events do.
  if (withToolBar) {
    wxToolBar* bar = CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, "toolbar");
    const auto button = [bar](int id, const wxString& label) {
      bar->AddControl(new wxButton(bar, id, label, wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "button"));
    };
    button(ID_REPROJECTION_CLOSE, " Close ");
    button(ID_REPROJECTION_SAVE, " Save ");
    bar->AddSeparator();
    button(ID_DEPTH_FUNCTION, "Depth Function");
    button(ID_RESIDUALS, "Residuals");
    button(ID_REST_ERROR, "Rest Error");
    button(ID_INTENSITY_ERROR, "Intensity Error");
    bar->AddSeparator();
    drawNamesCheck = new wxCheckBox(bar, ID_DRAW_NAMES, _("Draw Names"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "check");
    drawNamesCheck->SetValue(false);
    bar->AddControl(drawNamesCheck);
    bar->Realize();
  }
  SetMinSize(size);
  SetIcon(AppIcon());
  CreateStatusBar(1, wxSTB_SIZEGRIP, wxID_ANY, "status_line");

  // The canvas is created at 320 × 240 and then resized to the frame's size. The sizer lets it
  // take all free space with a 5-pixel border.
  canvas = new TARV::ImageCanvas(this, nullptr, 1, wxID_ANY, wxDefaultPosition, wxSize(320, 240),
                                 wxHSCROLL | wxVSCROLL, "ScrolledWindow");
  canvas->SetSize(size);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(canvas, 1, wxEXPAND | wxALL, 5);
  sizer->SetSizeHints(this);
  SetSizer(sizer);
  // SetSizeHints has just set the minimum size from the sizer's needs. This call puts the
  // requested size back as the minimum before the frame is sized and fitted.
  SetMinSize(size);
  SetSize(size);
  Fit();
}

void ReprojectionFrame::ShowImage(TARV::ImageBase& image, bool fit) {
  if (canvas == nullptr) {
    KOV_ERR("Show, not possible: NULL");
    return;
  }
  canvas->DisplayScaled = fit;
  // The smaller of the two ratios keeps the whole image visible with its aspect ratio. For
  // example, a client area of 800 × 600 and a 176 × 144 image give min(4.55, 4.17) = 4.17, so the
  // image is drawn at 733 × 600.
  if (fit && image.GetWidth() > 0 && image.GetHeight() > 0) {
    const wxSize client = GetClientSize();
    const double scale = std::min(static_cast<double>(client.GetWidth()) / image.GetWidth(),
                                  static_cast<double>(client.GetHeight()) / image.GetHeight());
    canvas->DisplayWidth = static_cast<int>(image.GetWidth() * scale);
    canvas->DisplayHeight = static_cast<int>(image.GetHeight() * scale);
  }
  // The caller's float image is stretched in place; if it is not an Image<float>, the stretch is
  // skipped. The converted bytes are what is shown and what is kept for saving.
  if (image.GetStorageType() == TARV::ImageBase::ST_float) {
    if (auto* values = dynamic_cast<TARV::Image<float>*>(&image)) values->ScaleShiftBetween(0, 255);
    TARV::Image<unsigned char> bytes;
    TARV::ImageConvert::ConvertST(image, bytes, TARV::ImageBase::ST_unsignedchar);
    shown_ = bytes;
    canvas->Show(bytes, "Reprojection");
    return;
  }
  // Other storage types are shown as given. Their unsigned char conversion is kept for saving.
  shown_ = TARV::Image<unsigned char>(image);
  canvas->Show(image, "Reprojection");
}

void ReprojectionFrame::OnClose(wxCommandEvent&) {
  Hide();
}

void ReprojectionFrame::OnSaveImage(wxCommandEvent&) {
  const std::string path = dialogs::AskFile(
      this, "Save Image",
      "Images (*.kov;*.pgm;*.ppm;*.jpg;*.png)|*.kov;*.pgm;*.ppm;*.jpg;*.png                   "
      "|Vector Graphics (*.eps;*.pdf)|*.eps;*.pdf|All files (*.*)|*.*",
      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (path.empty() || canvas == nullptr) return;
  // A non-zero result from Save raises an error box naming the path. A cancelled dialog returns an
  // empty path and nothing is written.
  if (TARV::ImageIO::Save(path, shown_, TARV::FF_auto, false, 80, true, true) != 0) {
    dialogs::ShowMessage(this, "Could not save:" + dialogs::ToWx(path), "Error");
  }
}

}  // namespace KOV
