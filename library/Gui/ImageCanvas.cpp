/*
 * Shows an image in a scrolled window and keeps two copies of it. The value copy feeds pixel
 * readouts, the zoom frame and the histogram. The display copy holds RGB bytes that a toolkit
 * image shares without copying. Each paint turns that image into a bitmap, scaled to DisplayWidth
 * by DisplayHeight when DisplayScaled is set. Mouse positions are mapped back to image pixels for
 * the status field, and a right click opens the zoom frame. ValueMutex_ guards the value copy and
 * ImageMutex_ guards the toolkit image and the bitmap.
 */
#include "Gui/ImageCanvas.h"

#include <wx/dcbuffer.h>

#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"
#include "Gui/HistogramFrame.h"
#include "Gui/PixelValueText.h"
#include "Gui/StringConversion.h"
#include "Gui/ZoomFrame.h"

namespace TARV {

// clang-format off
wxBEGIN_EVENT_TABLE(ImageCanvas, wxScrolledWindow)
  EVT_PAINT(ImageCanvas::OnPaint)
  EVT_ERASE_BACKGROUND(ImageCanvas::OnEraseBackground)
  EVT_MOTION(ImageCanvas::OnMouseMove)
  EVT_RIGHT_DOWN(ImageCanvas::OnRightMouse)
  EVT_LEAVE_WINDOW(ImageCanvas::OnLeaveWindow)
  EVT_KEY_DOWN(ImageCanvas::OnKeyDown)
wxEND_EVENT_TABLE();
// clang-format on

ImageCanvas::ImageCanvas(wxWindow* parent, wxStatusBar* statusBar, int statusField, wxWindowID id,
                         const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxScrolledWindow(parent, id, pos, size, style, name),
      StatusBar_(statusBar),
      StatusField_(statusField) {
  Zoom_ = new ZoomFrame(this, name);
}

ImageCanvas::~ImageCanvas() = default;

void ImageCanvas::Show(const ImageBase& image, std::string name) {
  const ImageBase::ColorModel model = image.GetColorModel();
  // Interleaved RGB is already display bytes and serves as both copies; every other image is
  // converted to RGB bytes first.
  if ((model == ImageBase::CM_RGB || model == ImageBase::CM_PGR_XB3_F7M3_GBRG) &&
      image.IsInterleaved()) {
    ShowImage_(image, image, name);
    return;
  }
  Image<unsigned char> rgb;
  // After a failed conversion the error is reported, but the image is still shown with whatever
  // the conversion left.
  if (ToRGBBytes_(image, rgb) != 0) KOV_ERR("error converting");
  ShowImage_(image, rgb, name);
}

int ImageCanvas::ToRGBBytes_(const ImageBase& image, Image<unsigned char>& rgb) {
  ImageBase source(image);
  if (!source.IsInterleaved()) {
    // The colour conversions read planar RGB as if it were interleaved: reorder it first.
    Image<unsigned char> planar(image), interleaved;
    // If reordering fails, the planar image is converted unchanged.
    if (ImageConvert::ToInterleaved(planar, interleaved) == 0) source = interleaved;
  }
  return ImageConvert::Convert(source, rgb, ImageBase::CM_RGB, false);
}

void ImageCanvas::ShowImage_(const ImageBase& valueCopy, const ImageBase& displayCopy,
                             const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(ValueMutex_);
    Value_ = valueCopy;
  }
  Display_ = displayCopy;
  Width_ = Value_.GetWidth();
  Height_ = Value_.GetHeight();
  Name_ = name;

  wxPoint start(0, 0);
  if (KeepScrollPosition_) {
    // The current scroll offset, to reuse when the new image is shown.
    start = -CalcScrolledPosition(wxPoint(0, 0));
    const int shownWidth = DisplayScaled ? DisplayWidth : static_cast<int>(Width_);
    const int shownHeight = DisplayScaled ? DisplayHeight : static_cast<int>(Height_);
    // An offset beyond the new extent falls back to the origin: scrolled to x = 300, a 200-wide
    // image starts at 0.
    if (start.x > shownWidth || start.y > shownHeight) start = wxPoint(0, 0);
  }
  // A different image size always starts at the origin, even when scroll positions are kept.
  if (Width_ != LastWidth_ || Height_ != LastHeight_) start = wxPoint(0, 0);
  if (DisplayScaled) {
    SetVirtualSize(DisplayWidth, DisplayHeight);
    // One scroll unit per pixel, so the virtual area equals the shown size.
    SetScrollbars(1, 1, DisplayWidth, DisplayHeight, start.x, start.y, false);
  } else {
    SetScrollbars(1, 1, static_cast<int>(Width_), static_cast<int>(Height_), start.x, start.y,
                  false);
  }

  {
    std::lock_guard<std::mutex> lock(ImageMutex_);
    WxImage_.reset();
    // The toolkit image reads three interleaved bytes per pixel from the display copy.
    if (!Display_.IsEmpty() && Display_.GetChannelCount() == 3 && Display_.IsInterleaved()) {
      // Created with static data: the toolkit image reads the display copy's bytes in place and
      // does not free them, so it is reset whenever the display copy changes.
      WxImage_ = std::make_unique<wxImage>(static_cast<int>(Display_.GetWidth()),
                                           static_cast<int>(Display_.GetHeight()),
                                           Display_.GetImageData(), true);
    }
  }
  // The zoom frame and the histogram are updated only while they are shown; a hidden one keeps its
  // old image until it is shown again.
  if (Zoom_->IsShown()) {
    Zoom_->GetCanvas()->SetImage(Value_, Display_);
    Zoom_->SetStatusText(StdStringToWxString(Name_), 0);
  }
  if (Histogram_ && Histogram_->IsShown()) Histogram_->Show(Value_, StdStringToWxString(Name_));
  // A mouse inside the window has its readout refreshed for the new image at the same spot; -1
  // marks the mouse outside.
  if (MouseX_ >= 0 && MouseY_ >= 0) {
    ShowPixelValue_(static_cast<unsigned>(MouseX_), static_cast<unsigned>(MouseY_));
  }
  // Compared on the next call to decide whether the scroll position may be kept.
  LastWidth_ = Width_;
  LastHeight_ = Height_;
  Refresh(true);
}

void ImageCanvas::OnPaint(wxPaintEvent&) {
  wxBufferedPaintDC dc(this);
  DoPrepareDC(dc);
  std::lock_guard<std::mutex> lock(ImageMutex_);
  if (WxImage_ && WxImage_->IsOk()) {
    // Fitting scales a copy, so that the toolkit image keeps sharing the display copy.
    Bitmap_ = std::make_unique<wxBitmap>(DisplayScaled && DisplayWidth > 0 && DisplayHeight > 0
                                             ? WxImage_->Scale(DisplayWidth, DisplayHeight)
                                             : *WxImage_);
  }
  if (Bitmap_ && Bitmap_->IsOk() && dc.IsOk()) {
    if (ClearBeforeDrawing_) dc.Clear();
    dc.DrawBitmap(*Bitmap_, 0, 0, false);
  }
}

// Left empty: the buffered paint covers the window, and erasing first would only flicker.
void ImageCanvas::OnEraseBackground(wxEraseEvent&) {}

wxPoint ImageCanvas::LogicalPosition_(const wxPoint& position) const {
  return CalcUnscrolledPosition(position);
}

void ImageCanvas::OnMouseMove(wxMouseEvent& event) {
  wxPoint p = LogicalPosition_(event.GetPosition());
  // When the parent also scrolls, its offset is undone as well.
  if (const auto* scrolledParent = dynamic_cast<const wxScrollHelper*>(GetParent())) {
    p = scrolledParent->CalcUnscrolledPosition(p);
  }
  if (DisplayScaled && DisplayWidth > 0 && DisplayHeight > 0) {
    // Display coordinates are mapped to image pixels with rounding: display width 200 and image
    // width 400 turn x = 101 into floor(202.5) = 202.
    p.x = static_cast<int>(std::floor(p.x * static_cast<double>(Width_) / DisplayWidth + 0.5));
    p.y = static_cast<int>(std::floor(p.y * static_cast<double>(Height_) / DisplayHeight + 0.5));
  }
  MouseX_ = p.x;
  MouseY_ = p.y;
  if (p.x >= 0 && p.y >= 0) ShowPixelValue_(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
}

void ImageCanvas::ShowPixelValue_(unsigned x, unsigned y) {
  if (!StatusBar_ || !Bitmap_) return;
  // Row 0, column 0 and positions past the image show no value; nothing is shown before the first
  // paint has made a bitmap.
  if (x == 0 || y == 0 || x >= Width_ || y >= Height_) return;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(ValueMutex_);
    // Checked again under the lock, against the value copy itself.
    if (x >= Value_.GetWidth() || y >= Value_.GetHeight()) return;
    text = PixelValueText(Value_, x, y);
  }
  StatusBar_->SetStatusText(StdStringToWxString(text), StatusField_);
}

void ImageCanvas::OnRightMouse(wxMouseEvent& event) {
  const wxPoint p = LogicalPosition_(event.GetPosition());
  // Only this window's scroll offset is undone here, not the parent's.
  ShowZoom_(p.x, p.y);
}

void ImageCanvas::ShowZoom_(int x, int y) {
  Zoom_->GetCanvas()->SetImage(Value_, Display_);
  Zoom_->SetStatusText(StdStringToWxString(Name_), 0);
  Zoom_->SetZoom(ZoomFactor_);
  Zoom_->Show(true);
  if (DisplayScaled && DisplayWidth > 0 && DisplayHeight > 0) {
    // Scaled positions are mapped back by truncation, not rounding as for the readout.
    y = static_cast<int>(y * (static_cast<double>(Height_) / DisplayHeight));
    x = static_cast<int>(x * (static_cast<double>(Width_) / DisplayWidth));
  }
  Zoom_->GetCanvas()->SetCenter(x, y);
}

void ImageCanvas::OnLeaveWindow(wxMouseEvent&) {
  if (StatusBar_) StatusBar_->SetStatusText(wxEmptyString, StatusField_);
  // -1 marks the mouse as outside, so a new image does not refresh the readout.
  MouseX_ = MouseY_ = -1;
}

void ImageCanvas::OnKeyDown(wxKeyEvent& event) {
  // Let the frame around the canvas see the key.
  event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
  event.Skip();
}

}  // namespace TARV
