/*
 * Builds a resizable dialog with an image canvas above two rows of buttons and spin controls, and
 * keeps the circle's centre, radius, maximal angle and threshold in members. Every handler
 * (buttons, keys, spin controls) first changes that state and then calls UpdateImage_.
 * UpdateImage_ writes the values through the output pointers, rebuilds the RGB display from the
 * stored original, applies the threshold, draws the circle and shows it at the previous scroll
 * position. OnDump reports a square cut-out around the centre, and OnExit closes the dialog.
 */
#include "Gui/FitCircleFrame.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <iostream>

#include "Base/Image/ImageConvert.h"
#include "Base/ImageUtils/ImageDraw.h"

namespace TARV {

namespace {
// FitCircleFrame_test posts events with these raw numbers (44 for Right, 48 for Expand, 49 for
// Dump, and so on), so changing a value breaks those tests; kExit serves both the menu entry and
// the OK button.
enum : int {
  kExit = 42,
  kLeft = 43,
  kRight = 44,
  kUp = 45,
  kDown = 46,
  kShrink = 47,
  kExpand = 48,
  kDump = 49,
  kThreshold = 50,
  kMaxAngle = 51,
};
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(FitCircleFrame, wxDialog)
  EVT_MENU(kExit, FitCircleFrame::OnExit)
  EVT_BUTTON(kLeft, FitCircleFrame::OnButton)
  EVT_BUTTON(kUp, FitCircleFrame::OnButton)
  EVT_BUTTON(kDown, FitCircleFrame::OnButton)
  EVT_BUTTON(kRight, FitCircleFrame::OnButton)
  EVT_BUTTON(kShrink, FitCircleFrame::OnButton)
  EVT_BUTTON(kExpand, FitCircleFrame::OnButton)
  EVT_BUTTON(kExit, FitCircleFrame::OnExit)
  EVT_BUTTON(kDump, FitCircleFrame::OnDump)
  EVT_SPINCTRL(kThreshold, FitCircleFrame::OnThreshold)
  EVT_SPINCTRL(kMaxAngle, FitCircleFrame::OnMaxAngle)
  EVT_CHAR(FitCircleFrame::OnKey)
wxEND_EVENT_TABLE();
// clang-format on

FitCircleFrame::FitCircleFrame(const wxString& title, const wxPoint& pos, const wxSize& size,
                               const ImageBase& image)
    : wxDialog(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "dialog"),
      Image_(image) {
  // Requested at the image's full size; the tests check the name "ScrolledWindow".
  Canvas_ = new ImageCanvas(
      this, nullptr, 0, wxID_ANY, wxDefaultPosition,
      wxSize(static_cast<int>(Image_.GetWidth()), static_cast<int>(Image_.GetHeight())), 0,
      "ScrolledWindow");
  auto* box = new wxBoxSizer(wxVERTICAL);
  // Proportion 1 with wxEXPAND gives the canvas all spare width and height when the dialog is
  // resized.
  wxSizerItem* canvasItem = box->Add(Canvas_, 1, wxEXPAND | wxALL, 5);
  const int screenWidth = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
  const int screenHeight = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
  // An image within 100 pixels of the screen size would push the dialog off screen, so the canvas
  // minimum drops to 800 x 600. For example, 1920 x 1080 on a 1920 x 1080 screen exceeds 1820 and
  // gets the fixed minimum.
  if (static_cast<int>(Image_.GetWidth()) > screenWidth - 100 ||
      static_cast<int>(Image_.GetHeight()) > screenHeight - 100) {
    canvasItem->SetMinSize(800, 600);
  }

  auto* moves = new wxBoxSizer(wxHORIZONTAL);
  moves->Add(new wxButton(this, kLeft, "Left"));
  moves->Add(new wxButton(this, kUp, "Up"));
  moves->Add(new wxButton(this, kDown, "Down"));
  moves->Add(new wxButton(this, kRight, "Right"));
  moves->Add(10, 5, 0, wxALIGN_CENTER | wxALL, 5);
  // Range 40 to 360 degrees, starting at 180; OnMaxAngle reads its value.
  AngleControl_ = new wxSpinCtrl(this, kMaxAngle, "180", wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, 40, 360, 180);
  moves->Add(AngleControl_);
  moves->Add(new wxStaticText(this, wxID_ANY, _("Max Camera Angle [degree]")));
  box->Add(moves, 0);

  auto* radius = new wxBoxSizer(wxHORIZONTAL);
  radius->Add(new wxButton(this, kShrink, "shrink"));
  radius->Add(new wxButton(this, kExpand, "Expand"));
  radius->Add(new wxButton(this, kDump, "Dump"));
  radius->Add(95, 5, 0, wxALIGN_CENTER | wxALL, 5);
  // The range 0 to 255 fits Threshold_; 0 turns thresholding off in UpdateImage_.
  ThresholdControl_ = new wxSpinCtrl(this, kThreshold, "0", wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, 0, 255, 0);
  radius->Add(ThresholdControl_);
  radius->Add(new wxStaticText(this, wxID_ANY, _("Image Threshold")));
  radius->Add(80, 5, 0, wxALIGN_CENTER | wxALL, 5);
  // Last in its row: a horizontal row cannot align its items horizontally.
  radius->Add(new wxButton(this, kExit, "OK"));
  box->Add(radius, 0);

  // Fits the dialog to the sizer's minimum first; SetMinSize then raises the floor to 800 x 600.
  box->SetSizeHints(this);
  SetMinSize(wxSize(800, 600));
  SetSizer(box);
  SetAutoLayout(true);
  Layout();
  // The dialog is visible as soon as it is built, before any ShowModal.
  Show(true);
}

FitCircleFrame::~FitCircleFrame() = default;

void FitCircleFrame::SetCircle(float centreX, float centreY, float radius, float maxAngle) {
  CentreX_ = centreX;
  CentreY_ = centreY;
  Radius_ = radius;
  MaxAngle_ = maxAngle;
  UpdateImage_();
}

// The pointers are stored, not owned, and must stay valid while the dialog redraws. Nothing is
// written here; the first write happens at the next UpdateImage_.
void FitCircleFrame::SetOutputPointers(float* centreX, float* centreY, float* radius,
                                       float* maxAngle) {
  OutCentreX_ = centreX;
  OutCentreY_ = centreY;
  OutRadius_ = radius;
  OutMaxAngle_ = maxAngle;
}

void FitCircleFrame::UpdateImage_() {
  // If any one pointer is unset, none of the four values is written.
  if (OutCentreX_ && OutCentreY_ && OutRadius_ && OutMaxAngle_) {
    *OutCentreX_ = CentreX_;
    *OutCentreY_ = CentreY_;
    *OutRadius_ = Radius_;
    *OutMaxAngle_ = MaxAngle_;
  }
  // The display is always rebuilt from the untouched Image_, so lowering the threshold brings back
  // pixels that a higher one had replaced.
  ImageConvert::ToRGB(Image_, Display_);
  // Example from the tests: with threshold 100, a pixel of 127 becomes 200; with 150 it stays 127.
  if (Threshold_ > 0) Display_.ReplaceAboveThreshold(Threshold_, 200);
  // The view start is read before Show replaces the image and is restored after it, so a redraw
  // keeps the scroll position.
  const wxPoint viewStart = Canvas_->GetViewStart();
  // Centre and radius are truncated to whole pixels: 400.7 is drawn at 400.
  DrawCircle(Display_, static_cast<int>(CentreX_), static_cast<int>(CentreY_),
             static_cast<int>(Radius_), CircleColour_);
  Canvas_->Show(Display_, "Foo");
  Canvas_->Scroll(viewStart);
}

// Each button changes the centre or radius by Step_; y grows downward, so Up subtracts.
void FitCircleFrame::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kLeft:
      CentreX_ -= Step_;
      break;
    case kRight:
      CentreX_ += Step_;
      break;
    case kUp:
      CentreY_ -= Step_;
      break;
    case kDown:
      CentreY_ += Step_;
      break;
    case kShrink:
      Radius_ -= Step_;
      break;
    case kExpand:
      Radius_ += Step_;
      break;
    default:
      break;
  }
  UpdateImage_();
}

// Every key code is printed, handled or not, and the dialog redraws even for unhandled keys.
void FitCircleFrame::OnKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  std::cout << "Key: " << key << std::endl;
  switch (key) {
    case '+':
      Radius_ += Step_;
      break;
    case '-':
      Radius_ -= Step_;
      break;
    case WXK_LEFT:
      CentreX_ -= Step_;
      break;
    case WXK_UP:
      CentreY_ -= Step_;
      break;
    case WXK_RIGHT:
      CentreX_ += Step_;
      break;
    case WXK_DOWN:
      CentreY_ += Step_;
      break;
    default:
      break;
  }
  UpdateImage_();
}

// Reads the control rather than the event, so a control set before the event is posted decides the
// value.
void FitCircleFrame::OnThreshold(wxSpinEvent&) {
  Threshold_ = static_cast<unsigned char>(ThresholdControl_->GetValue());
  UpdateImage_();
}

void FitCircleFrame::OnMaxAngle(wxSpinEvent&) {
  MaxAngle_ = static_cast<float>(AngleControl_->GetValue());
  UpdateImage_();
}

void FitCircleFrame::OnExit(wxCommandEvent&) {
  // A modal run ends here and its caller destroys the dialog; one shown without a modal run
  // destroys itself.
  const bool modal = IsModal();
  Close(true);
  if (!modal) Destroy();
}

// The cut-out side is 640 when the display is wider than 640, otherwise 384; the offset is the
// centre minus half the side and may be negative. Centre (400, 300) in an 800-wide image gives 640
// and offset (80, -20). Before any SetCircle, Display_ is empty, so the side is 384.
void FitCircleFrame::OnDump(wxCommandEvent&) {
  const int size = Display_.GetWidth() > 640 ? 640 : 384;
  const int half = size / 2;
  std::cout << "CutOut of Size: " << size << " x " << size << "\n";
  std::cout << "  at: " << (CentreX_ - half) << " , " << (CentreY_ - half) << "\n";
  // %3.0f rounds the floats, whereas the offsets are truncated by static_cast.
  const wxString text = wxString::Format(
      "Center:       %3.0f, %3.0f\nRadius:       %3.0f\nCutOut size:  %d, %d\nOffset:       "
      "%d,%d",
      CentreX_, CentreY_, Radius_, size, size, static_cast<int>(CentreX_ - half),
      static_cast<int>(CentreY_ - half));
  wxMessageBox(text, "Message", wxOK | wxCENTRE, this);
}

}  // namespace TARV
