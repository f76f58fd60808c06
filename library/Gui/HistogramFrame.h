#pragma once
// The histogram window of an image canvas: HistoImageCanvas paints the histogram of every
// channel as a row of black bars (the last channel at the bottom) and writes the bin under the
// mouse into a status field; HistogramFrame holds it and is refreshed by the image canvas on
// every new image while it is shown. Closing the frame only hides it.

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/window.h>

#include "Base/Image/ImageBase.h"
#include "Gui/ChannelHistogram.h"

namespace TARV {

class HistoImageCanvas : public wxWindow {
 public:
  HistoImageCanvas(wxWindow* parent, wxStatusBar* statusBar, int statusField,
                   wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

  /// Recomputes the histograms of the image and repaints at once.
  void UpdateHistogramm(ImageBase image);
  const ChannelHistograms& GetHistograms() const { return Histograms_; }
  int GetBarWidth() const { return BarWidth_; }
  /// The name of the image shown last.
  wxString ImageName;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);

  wxStatusBar* StatusBar_;
  int StatusField_;
  int BarWidth_ = 1;
  int MouseX_ = 0, MouseY_ = 0;
  ChannelHistograms Histograms_;

  wxDECLARE_EVENT_TABLE();
};

class HistogramFrame : public wxFrame {
 public:
  HistogramFrame(wxWindow* parent, const wxString& title);

  /// Shows the histograms of the image unless the name is the one shown already.
  void Show(const ImageBase& image, const wxString& name);
  bool Show(bool show = true) override { return wxFrame::Show(show); }
  HistoImageCanvas* GetCanvas() const { return Canvas_; }

 private:
  void OnClose(wxCloseEvent& event);
  void OnSize(wxSizeEvent& event);

  HistoImageCanvas* Canvas_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace TARV
