/*
 * Draws a magnified neighbourhood of an image and relays mouse clicks and keys to the image canvas
 * that owns its frame. It keeps two images: Value_, read for the status-bar text under
 * ValueMutex_, and Display_, magnified around Geometry_'s centre and zoom into Zoomed_.
 * UpdateZoomImage_ rebuilds Zoomed_ and a wxImage over it under ImageMutex_; OnPaint turns that
 * into Bitmap_ and draws it. Left clicks and keys are cloned with positions converted to image
 * pixels and queued to the owning canvas.
 */
#include "Gui/ZoomImageCanvas.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "Base/Common/Diagnostics.h"
#include "Gui/PixelValueText.h"
#include "Gui/StringConversion.h"

namespace TARV {

// clang-format off
wxBEGIN_EVENT_TABLE(ZoomImageCanvas, wxPanel)
  EVT_PAINT(ZoomImageCanvas::OnPaint)
  EVT_MOTION(ZoomImageCanvas::OnMouseMove)
  EVT_RIGHT_DOWN(ZoomImageCanvas::OnRightMouse)
  EVT_LEFT_DOWN(ZoomImageCanvas::OnLeftMouse)
  EVT_CHAR(ZoomImageCanvas::OnKey)
  EVT_SIZE(ZoomImageCanvas::OnSize)
  EVT_LEAVE_WINDOW(ZoomImageCanvas::OnLeaveWindow)
wxEND_EVENT_TABLE();
// clang-format on

ZoomImageCanvas::ZoomImageCanvas(wxWindow* parent, wxStatusBar* statusBar, int statusField,
                                 wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name)
    : wxPanel(parent, id, pos, size, style, name),
      StatusBar_(statusBar),
      StatusField_(statusField) {
  // With this background style the panel is not erased before OnPaint, which draws through a
  // buffered DC.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
}

ZoomImageCanvas::~ZoomImageCanvas() = default;

void ZoomImageCanvas::SetImage(const ImageBase& valueCopy, const ImageBase& displayCopy) {
  {
    std::lock_guard<std::mutex> lock(ValueMutex_);
    Value_ = valueCopy;
  }
  Display_ = displayCopy;
  UpdateZoomImage_();
  Refresh(true);
}

void ZoomImageCanvas::SetCenter(int x, int y) {
  // An unchanged centre skips the rebuild and repaint.
  if (x == Geometry_.centreX && y == Geometry_.centreY) return;
  Geometry_.centreX = x;
  Geometry_.centreY = y;
  UpdateZoomImage_();
  Refresh(true);
}

void ZoomImageCanvas::SetZoom(int zoom) {
  // A zoom below 1, like an unchanged one, is ignored.
  if (zoom == Geometry_.zoom || zoom < 1) return;
  Geometry_.zoom = zoom;
  UpdateZoomImage_();
  Refresh(true);
}

void ZoomImageCanvas::UpdateZoomImage_() {
  // The magnified image is rebuilt at the current client size.
  GetClientSize(&Geometry_.width, &Geometry_.height);
  MagnifyNeighbourhood(Display_, Geometry_, Zoomed_);
  {
    std::lock_guard<std::mutex> lock(ImageMutex_);
    WxImage_.reset();
    if (!Zoomed_.IsEmpty()) {
      // The wxImage borrows Zoomed_'s pixels as static data instead of copying them, so it is
      // rebuilt whenever Zoomed_ is.
      WxImage_ = std::make_unique<wxImage>(Geometry_.width, Geometry_.height,
                                           Zoomed_.GetImageData(), true);
    }
  }
  // A mouse still over the window gets its text refreshed for the new view; -1 marks a mouse that
  // has left.
  if (MouseX_ >= 0 && MouseY_ >= 0) ShowPixelValue_(MouseX_, MouseY_);
}

void ZoomImageCanvas::ShowPixelValue_(int x, int y) {
  // Until a paint has built a bitmap there is no drawn view to report on.
  if (!StatusBar_ || !Bitmap_) return;
  const int ix = Geometry_.ImageX(x), iy = Geometry_.ImageY(y);
  std::lock_guard<std::mutex> lock(ValueMutex_);
  // A position that maps outside the image leaves the previous text in place.
  if (ix < 0 || iy < 0 || ix >= static_cast<int>(Value_.GetWidth()) ||
      iy >= static_cast<int>(Value_.GetHeight())) {
    return;
  }
  StatusBar_->SetStatusText(StdStringToWxString(PixelValueText(Value_, static_cast<unsigned>(ix),
                                                               static_cast<unsigned>(iy))),
                            StatusField_);
}

void ZoomImageCanvas::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  PrepareDC(dc);
  std::lock_guard<std::mutex> lock(ImageMutex_);
  // Each paint converts the latest wxImage into a bitmap, which is kept for later paints.
  if (WxImage_ && WxImage_->IsOk()) Bitmap_ = std::make_unique<wxBitmap>(*WxImage_);
  if (Bitmap_ && Bitmap_->IsOk() && dc.IsOk()) {
    if (ClearBeforeDrawing_) dc.Clear();
    dc.DrawBitmap(*Bitmap_, 0, 0, false);
  }
}

void ZoomImageCanvas::OnMouseMove(wxMouseEvent& event) {
  MouseX_ = event.GetX();
  MouseY_ = event.GetY();
  ShowPixelValue_(MouseX_, MouseY_);
}

void ZoomImageCanvas::OnLeaveWindow(wxMouseEvent&) {
  if (StatusBar_) StatusBar_->SetStatusText(wxEmptyString, StatusField_);
  MouseX_ = MouseY_ = -1;
}

void ZoomImageCanvas::OnRightMouse(wxMouseEvent& event) {
  // Integer divisions truncate towards zero: the pixel under the click, to within one pixel.
  const int zoom = Geometry_.zoom;
  // Example at zoom 5 in a 320-pixel-wide canvas centred on x 40: a click at 170 gives (170 - 160)
  // / 5 + 40 = 42.
  SetCenter((event.GetX() - Geometry_.width / 2) / zoom + Geometry_.centreX,
            (event.GetY() - Geometry_.height / 2) / zoom + Geometry_.centreY);
}

void ZoomImageCanvas::OnSize(wxSizeEvent& event) {
  UpdateZoomImage_();
  // Skip lets the panel's default size handling run as well.
  event.Skip();
  Refresh(true);
}

wxWindow* ZoomImageCanvas::OwningCanvas_() const {
  // The parent is the zoom frame and its parent the image canvas; a frame without a parent gives
  // null.
  const wxWindow* frame = GetParent();
  return frame ? frame->GetParent() : nullptr;
}

void ZoomImageCanvas::OnLeftMouse(wxMouseEvent& event) {
  // Skip leaves the click to this panel's other handlers too.
  event.Skip();
  wxWindow* canvas = OwningCanvas_();
  if (!canvas) {
    KOV_ERR("no ImageCanvas belonging to ZoomImageCanvas\n");
    return;
  }
  wxMouseEvent* copy = static_cast<wxMouseEvent*>(event.Clone());
  copy->SetPosition(wxPoint(Geometry_.ImageX(event.GetX()), Geometry_.ImageY(event.GetY())));
  copy->SetEventObject(canvas);
  copy->SetId(canvas->GetId());
  // wxQueueEvent takes ownership of the clone, which carries the canvas as object and id and
  // reaches it on a later event loop pass.
  wxQueueEvent(canvas->GetEventHandler(), copy);
}

void ZoomImageCanvas::OnKey(wxKeyEvent& event) {
  event.Skip();
  wxWindow* canvas = OwningCanvas_();
  if (!canvas) {
    KOV_ERR("no ImageCanvas belonging to ZoomImageCanvas\n");
    return;
  }
  // Reading the position first makes the copy carry a position of its own.
  const int x = Geometry_.ImageX(event.GetX()), y = Geometry_.ImageY(event.GetY());
  wxKeyEvent* copy = static_cast<wxKeyEvent*>(event.Clone());
  copy->m_x = x;
  copy->m_y = y;
  copy->SetEventObject(canvas);
  copy->SetId(canvas->GetId());
  // The key copy, like the click, is queued and owned by the canvas's handler from here on.
  wxQueueEvent(canvas->GetEventHandler(), copy);
}

}  // namespace TARV
