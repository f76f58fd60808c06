#pragma once
// The zoom window of an image canvas: a small frame with a "Close" button, the magnifying
// ZoomImageCanvas and a "Zoom" slider (1 to 25 screen pixels per image pixel). Its status bar
// has two fields: the image name (written by the image canvas) and the pixel values (written
// by the zoom canvas). It is created hidden (a frame shown and hidden at once would still be
// mapped later by GTK's deferred showing); the image canvas shows it on a right click. Closing
// only hides it; it lives as long as its image canvas.

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/slider.h>

#include "Gui/ZoomImageCanvas.h"

namespace TARV {

class ZoomFrame : public wxFrame {
 public:
  ZoomFrame(wxWindow* parent, const wxString& title);
  ~ZoomFrame() override;

  /// Moves the slider to `zoom` (clamped by the slider to 1..25) and gives the canvas the
  /// slider's value when that differs from its zoom.
  void SetZoom(int zoom);
  ZoomImageCanvas* GetCanvas() const { return Canvas_; }
  wxSlider* GetSlider() const { return Slider_; }

 private:
  void OnCloseButton(wxCommandEvent& event);
  void OnScroll(wxScrollEvent& event);
  void OnClose(wxCloseEvent& event);

  wxButton* CloseButton_ = nullptr;
  ZoomImageCanvas* Canvas_ = nullptr;
  wxSlider* Slider_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace TARV
