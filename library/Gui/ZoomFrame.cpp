/*
 * Builds the zoom window: a close button, a ZoomImageCanvas that writes pixel values into status
 * field 1, and a zoom slider whose value the canvas takes on each scroll and each SetZoom. Closing
 * hides the frame instead of destroying it.
 */
#include "Gui/ZoomFrame.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace TARV {

namespace {
constexpr int kCloseButtonId = 0;
}

// clang-format off
wxBEGIN_EVENT_TABLE(ZoomFrame, wxFrame)
  EVT_BUTTON(kCloseButtonId, ZoomFrame::OnCloseButton)
  EVT_SCROLL(ZoomFrame::OnScroll)
  EVT_CLOSE(ZoomFrame::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

ZoomFrame::ZoomFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "frame") {
  wxStatusBar* status =
      CreateStatusBar(2, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
  // Field 0 stretches for the image name; field 1 stays 280 pixels wide for the pixel text.
  const int widths[2] = {-1, 280};
  status->SetStatusWidths(2, widths);

  auto* box = new wxBoxSizer(wxVERTICAL);
  CloseButton_ = new wxButton(this, kCloseButtonId, "Close", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
  box->Add(CloseButton_, 0, wxEXPAND | wxALL, 3);
  Canvas_ = new ZoomImageCanvas(this, status, 1, wxID_ANY, wxDefaultPosition, wxSize(320, 240),
                                wxTAB_TRAVERSAL, "ZoomImageCanvas");
  box->Add(Canvas_, 1, wxEXPAND | wxALL, 3);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(
      new wxStaticText(this, wxID_ANY, "Zoom", wxDefaultPosition, wxDefaultSize, 0, "staticText"),
      0, wxALL, 5);
  Slider_ = new wxSlider(this, wxID_ANY, 10, 1, 25, wxDefaultPosition, wxDefaultSize,
                         wxSL_HORIZONTAL, wxDefaultValidator, "slider");
  row->Add(Slider_, 1, wxEXPAND | wxALL, 5);
  box->Add(row, 0, wxEXPAND, 0);
  box->SetSizeHints(this);
  SetSizer(box);
}

ZoomFrame::~ZoomFrame() = default;

void ZoomFrame::SetZoom(int zoom) {
  Slider_->SetValue(zoom);
  // The value is read back from the slider, so a zoom outside 1..25 reaches the canvas clamped:
  // SetZoom(40) gives 25.
  Canvas_->SetZoom(Slider_->GetValue());
}

void ZoomFrame::OnScroll(wxScrollEvent&) {
  Canvas_->SetZoom(Slider_->GetValue());
}

void ZoomFrame::OnCloseButton(wxCommandEvent&) {
  // Close(true) still sends a close event, which OnClose turns into hiding.
  Close(true);
}

void ZoomFrame::OnClose(wxCloseEvent&) {
  // Without Skip the default handler does not destroy the frame, so the image canvas can show it
  // again.
  Hide();
}

}  // namespace TARV
