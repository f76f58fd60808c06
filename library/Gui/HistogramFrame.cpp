/*
 * Paints a histogram for each channel of an image and shows the bin under the mouse in a status
 * field. The frame holds one canvas, gives it its status bar and hides on close. UpdateHistogramm
 * fills Histograms_ and repaints at once. Each paint sets BarWidth_ from the client width, and
 * OnMouseMove divides by it to find the bin, so the bin under the mouse follows the bar width of
 * the last paint. Show asks for a new histogram only when the image name changes.
 */
#include "Gui/HistogramFrame.h"

#include <wx/dcclient.h>

#include <iostream>

#include "Gui/StringConversion.h"

namespace TARV {

// clang-format off
wxBEGIN_EVENT_TABLE(HistoImageCanvas, wxWindow)
  EVT_MOTION(HistoImageCanvas::OnMouseMove)
  EVT_LEAVE_WINDOW(HistoImageCanvas::OnLeaveWindow)
  EVT_PAINT(HistoImageCanvas::OnPaint)
  EVT_SIZE(HistoImageCanvas::OnSize)
wxEND_EVENT_TABLE();

wxBEGIN_EVENT_TABLE(HistogramFrame, wxFrame)
  EVT_CLOSE(HistogramFrame::OnClose)
  EVT_SIZE(HistogramFrame::OnSize)
wxEND_EVENT_TABLE();
// clang-format on

HistoImageCanvas::HistoImageCanvas(wxWindow* parent, wxStatusBar* statusBar, int statusField,
                                   wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size), StatusBar_(statusBar), StatusField_(statusField) {}

void HistoImageCanvas::UpdateHistogramm(ImageBase image) {
  UpdateChannelHistograms(image, Histograms_);
  Refresh();
  Update();
}

void HistoImageCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  dc.SetPen(*wxGREY_PEN);
  dc.SetBrush(*wxGREY_BRUSH);
  dc.DrawRectangle(0, 0, w, h);
  // Each limit is n * 256 + 16, so 256 bars of width n plus the margins fit; at a client width of
  // 600 the bars are 2 pixels wide and take 512 pixels.
  BarWidth_ = w <= 528 ? 1 : w <= 784 ? 2 : w <= 1040 ? 3 : 4;
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(6, 6, BarWidth_ * 256 + 4, h - 52);

  const ChannelHistograms& hist = Histograms_;
  const int channels = hist.channels;
  // A negative type means no histograms have been computed yet; the canvas then shows only the
  // empty white area.
  if (channels < 1 || hist.type < 0) return;
  // Row height per channel. For h = 372: one channel gives (372 - 40 - 2 - 14) / 1 = 316, and
  // three give 104.
  const int f = (h - 40 - 2 * channels - 14) / channels;
  dc.SetPen(*wxLIGHT_GREY_PEN);
  dc.SetBrush(*wxLIGHT_GREY_BRUSH);
  for (int i = 0; i < channels; ++i) {
    // Each row sits f + 2 pixels above the previous one, starting 8 pixels above the 40-pixel
    // bottom margin.
    dc.DrawRectangle(8, h - 40 - f - 8 - i * (f + 2), BarWidth_ * 256, f);
  }
  std::cout << "Painting " << BarWidth_
            << (hist.type == 0 ? "xHistogramm for unsigned-char image"
                               : "xHistogramm for float image")
            << std::endl;
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  for (int i = 0; i < channels; ++i) {
    // A channel without counts has no bars.
    if (!(hist.channelMaximum[i] > 0.f)) continue;
    for (int j = 0; j < hist.BinCount(); ++j) {
      // Bars are scaled so that the channel's largest bin fills the row: 0.5 against a maximum of
      // 1 with f = 316 gives 158 pixels.
      const int v = static_cast<int>(hist.normalised[i][j] * f / hist.channelMaximum[i]);
      // Channel i is drawn channels - i - 1 rows above the bottom, so the last channel sits
      // lowest.
      dc.DrawRectangle(j * BarWidth_ + 8, (h - 40) - (channels - i - 1) * (f + 2) - v - 8,
                       BarWidth_, v);
    }
  }
}

void HistoImageCanvas::OnMouseMove(wxMouseEvent& event) {
  MouseX_ = event.GetX();
  MouseY_ = event.GetY();
  std::string text;
  const int channels = Histograms_.channels;
  const wxPoint origin = GetPosition();
  // With no channels the row height is 0, no bin is looked up, and the status field is cleared
  // with empty text.
  const int rowHeight = channels > 0 ? (GetClientSize().GetHeight() - 60) / channels : 0;
  if (rowHeight > 0) {
    // Row comes from y less 10, bin from x less 8, both measured from the canvas position in its
    // parent. For x = origin.x + 8 + 7 * width this gives bin 7.
    text = BinText(Histograms_, (MouseY_ - origin.y - 10) / rowHeight,
                   (MouseX_ - origin.x - 8) / BarWidth_);
  }
  if (StatusBar_) StatusBar_->SetStatusText(StdStringToWxString(text), StatusField_);
}

void HistoImageCanvas::OnLeaveWindow(wxMouseEvent&) {
  if (StatusBar_) StatusBar_->SetStatusText(wxEmptyString, StatusField_);
  MouseX_ = MouseY_ = 0;
}

void HistoImageCanvas::OnSize(wxSizeEvent& event) {
  Refresh();
  // Skipped so the default size handling still runs; the refresh repaints with a bar width that
  // fits the new width.
  event.Skip();
}

HistogramFrame::HistogramFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(540, 400)) {
  wxStatusBar* status = CreateStatusBar(1);
  // The canvas writes into field 0 of the frame's only status field.
  Canvas_ = new HistoImageCanvas(this, status, 0);
}

void HistogramFrame::Show(const ImageBase& image, const wxString& name) {
  // Only the name is compared, so new pixels under an unchanged name keep the old histogram.
  if (name == Canvas_->ImageName) return;
  Canvas_->ImageName = name;
  Canvas_->UpdateHistogramm(image);
}

void HistogramFrame::OnClose(wxCloseEvent&) {
  // Hides without destroying, so the image canvas can show the frame again later.
  Hide();
}

void HistogramFrame::OnSize(wxSizeEvent&) {
  const wxSize client = GetClientSize();
  // Not skipped: the frame would otherwise stretch its only child over the whole client area.
  Canvas_->SetSize(client.GetWidth(), client.GetHeight() - 28);
}

}  // namespace TARV
