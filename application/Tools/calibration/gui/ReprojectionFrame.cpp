/*
 * Shows calibration images and plots in a side window, with an optional tool bar whose buttons
 * hide the window, save what it shows, and draw plots from the DepthCalibration it was given.
 * Every image goes through ShowImage, which turns float images into bytes and keeps a byte copy in
 * shown_ for the Save button. ShowWholeImage grows the client area to fit an image within the
 * screen. ShowBeside places the window beside an owner until the user has moved it, using the
 * frame decoration that Show records on each hide. The move handler counts a move as the user's
 * only after ShowBeside has placed the window and only while keeper_ is not running.
 */
#include "Tools/calibration/gui/ReprojectionFrame.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/gui/AppIcon.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/SidePlacement.h"

namespace KOV {

// clang-format off
wxBEGIN_EVENT_TABLE(ReprojectionFrame, wxFrame)
  EVT_BUTTON(ID_REPROJECTION_CLOSE, ReprojectionFrame::OnClose)
  EVT_BUTTON(ID_REPROJECTION_SAVE, ReprojectionFrame::OnSaveImage)
  EVT_BUTTON(ID_DEPTH_FUNCTION, ReprojectionFrame::OnDepthFunction)
  EVT_BUTTON(ID_RESIDUALS, ReprojectionFrame::OnResiduals)
  EVT_BUTTON(ID_REST_ERROR, ReprojectionFrame::OnRestError)
  EVT_BUTTON(ID_INTENSITY_ERROR, ReprojectionFrame::OnIntensityError)
wxEND_EVENT_TABLE();
// clang-format on

ReprojectionFrame::ReprojectionFrame(wxWindow* parent, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, bool toolBar,
                                     DepthCalibration* calibration)
    : wxFrame(parent, wxID_ANY, title, pos, size, kSideWindowStyle, "frame"),
      estimator(calibration),
      withToolBar(toolBar) {
  // Without the tool bar there is no Draw Names check; ShowDepthErrorPlot reads the check only
  // when it is non-null.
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

  canvas = new TARV::ImageCanvas(this, nullptr, 1, wxID_ANY, wxDefaultPosition, wxSize(320, 240),
                                 wxHSCROLL | wxVSCROLL, "ScrolledWindow");
  canvas->SetSize(size);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(canvas, 1, wxEXPAND | wxALL, 5);
  sizer->SetSizeHints(this);
  SetSizer(sizer);
  // Set again after SetSizeHints, which sets the window's minimum from the sizer's and so replaces
  // the first call.
  SetMinSize(size);
  SetSize(size);
  Fit();
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) raiser_.Begin();
    event.Skip();
  });
  // While the keeper runs, the moves are the program's and the window manager's; a move after
  // that away from the program's place is the user's.
  Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    if (placedAt_ != wxDefaultPosition && IsShown() && !keeper_.IsRunning() &&
        GetPosition() != placedAt_) {
      movedByUser_ = true;
    }
    event.Skip();
  });
}

void ReprojectionFrame::ShowImage(TARV::ImageBase& image, bool fit) {
  if (canvas == nullptr) {
    KOV_ERR("Show, not possible: NULL");
    return;
  }
  canvas->DisplayScaled = fit;
  // The smaller ratio keeps the aspect: a 640 480 client and a 1280 720 image give min(0.5, 0.667)
  // = 0.5, so 640 360. An empty image is skipped so that nothing is divided by zero.
  if (fit && image.GetWidth() > 0 && image.GetHeight() > 0) {
    const wxSize client = GetClientSize();
    const double scale = std::min(static_cast<double>(client.GetWidth()) / image.GetWidth(),
                                  static_cast<double>(client.GetHeight()) / image.GetHeight());
    canvas->DisplayWidth = static_cast<int>(image.GetWidth() * scale);
    canvas->DisplayHeight = static_cast<int>(image.GetHeight() * scale);
  }
  // Float values are rescaled into 0..255 in place, so the caller's image itself is changed before
  // it is converted to bytes.
  if (image.GetStorageType() == TARV::ImageBase::ST_float) {
    if (auto* values = dynamic_cast<TARV::Image<float>*>(&image)) values->ScaleShiftBetween(0, 255);
    TARV::Image<unsigned char> bytes;
    TARV::ImageConvert::ConvertST(image, bytes, TARV::ImageBase::ST_unsignedchar);
    shown_ = bytes;
    canvas->Show(bytes, "Reprojection");
    return;
  }
  shown_ = TARV::Image<unsigned char>(image);
  canvas->Show(image, "Reprojection");
}

void ReprojectionFrame::ShowWholeImage(TARV::ImageBase& image) {
  const wxSize client = GetClientSize();
  // Around the image: the sizer's border and the canvas's own border and scroll bars.
  const wxSize wanted =
      client - canvas->GetClientSize() +
      wxSize(static_cast<int>(image.GetWidth()), static_cast<int>(image.GetHeight()));
  const wxRect screen = wxDisplay(this).GetClientArea();
  const wxSize decoration = GetSize() - client;
  const wxSize largest(screen.GetWidth() - decoration.x, screen.GetHeight() - decoration.y);
  // Each side is capped by the screen but never falls below the current client: client 500 400,
  // wanted 900 700 and largest 1200 600 give 900 600.
  const wxSize size(std::max(client.x, std::min(wanted.x, largest.x)),
                    std::max(client.y, std::min(wanted.y, largest.y)));
  // Sized before it is shown: a window manager frames a new window only once it is shown, and
  // the toolkit keeps a client size set before that, where a size set after it would go to the
  // frame and, before the window was ever laid out, cram the tool bar.
  if (size != client) SetClientSize(size);
  Show();
  const wxRect frame = GetRect();
  // Moved back onto the screen when it grew past its edge.
  Move(std::max(screen.GetLeft(), std::min(frame.x, screen.GetRight() + 1 - frame.width)),
       std::max(screen.GetTop(), std::min(frame.y, screen.GetBottom() + 1 - frame.height)));
  Layout();
  ShowImage(image, false);
}

void ReprojectionFrame::ShowBeside(wxWindow* owner) {
  // A window already shown is neither moved nor resized.
  if (IsShown()) return;
  if (owner != nullptr && !movedByUser_) {
    // The manager's frame, which the toolkit leaves out of a hidden window's size until the
    // manager has framed it again.
    const wxSize counted = GetSize() - GetClientSize();
    // The decoration recorded at the last hide, less what the toolkit counts now, clamped at zero
    // so that it never shrinks the size handed to PlaceBeside.
    const wxSize missing(std::max(0, decoration_.x - counted.x),
                         std::max(0, decoration_.y - counted.y));
    // Made smaller than this, the window would show a 640 × 480 image at less than half its size.
    const wxSize smallestClient(320, 240);
    const wxRect place =
        PlaceBeside(wxDisplay(owner).GetClientArea(), owner->GetScreenRect(),
                    wxRect(owner->ClientToScreen(wxPoint(0, 0)), owner->GetClientSize()),
                    GetSize() + missing, counted + missing + smallestClient);
    const wxSize size = place.GetSize() - missing;
    if (size != GetSize()) {
      // The minimum is lowered first because a window is not sized below its minimum, and the
      // placement may ask for a smaller size.
      SetMinSize(wxSize(std::min(GetMinSize().x, size.x), std::min(GetMinSize().y, size.y)));
      SetSize(size);
      Layout();
    }
    Move(place.GetPosition());
    // The move handler compares later positions with this place to tell a user's move from the
    // program's.
    placedAt_ = place.GetPosition();
    Show();
    keeper_.Keep(placedAt_);
    return;
  }
  Show();
}

bool ReprojectionFrame::Show(bool show) {
  // Taken only while the window is still visible and framed, since a hidden window's size may
  // leave out the window manager's frame.
  if (!show && IsShown()) decoration_ = GetSize() - GetClientSize();
  return wxFrame::Show(show);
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
  // Saves shown_, the byte image last passed to the canvas, so a float plot is written as the
  // bytes that were displayed.
  if (TARV::ImageIO::Save(path, shown_, TARV::FF_auto, false, 80, true, true) != 0) {
    dialogs::ShowMessage(this, "Could not save:" + dialogs::ToWx(path), "Error");
  }
}

void ReprojectionFrame::OnDepthFunction(wxCommandEvent&) {
  if (estimator == nullptr) return;
  TARV::Image<unsigned char> plot;
  estimator->DrawDepthFunctionPlot(plot);
  Show();
  ShowImage(plot, false);
}

void ReprojectionFrame::ShowDepthErrorPlot(int mode) {
  if (estimator == nullptr) return;
  TARV::Image<unsigned char> plot;
  const bool names = drawNamesCheck != nullptr && drawNamesCheck->GetValue();
  // With Draw Names checked, each mode moves up by 3: Residuals 0 becomes 3, Rest Error 1 becomes
  // 4, Intensity Error 2 becomes 5.
  estimator->DrawDepthErrorPlot(plot, true, names ? mode + 3 : mode);
  Show();
  ShowImage(plot, false);
}

void ReprojectionFrame::OnResiduals(wxCommandEvent&) {
  ShowDepthErrorPlot(0);
}

void ReprojectionFrame::OnRestError(wxCommandEvent&) {
  ShowDepthErrorPlot(1);
}

void ReprojectionFrame::OnIntensityError(wxCommandEvent&) {
  ShowDepthErrorPlot(2);
}

}  // namespace KOV
