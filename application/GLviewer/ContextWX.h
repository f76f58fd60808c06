#pragma once
// The render context of a window: a wxGLCanvas with its own wxGLContext that turns the
// toolkit's paint, size, mouse, key and timer events into frames and input events of the
// render context.
//
//   paint            renders a frame once the context is activated (before: nothing); the
//                    first paint of the first canvas initialises GLEW for the process
//   mouse            buttons and drags are forwarded with the previous mouse position, both
//                    buttons held as LeftAndRightMouseMoved; each is followed by a redraw
//   characters       codes below 300 as KeyPressed, Home as special key 12, F1 to F12 as
//                    special keys 0 to 11; parents still see every key
//   timer            one-shot; re-armed after each tick's handling, so ticks never overlap
//
// A left double click carries the modifier code 3 with Shift, else 1 with Meta, else 0.

#include <GL/glew.h>
#include <wx/glcanvas.h>
#include <wx/timer.h>

#include "GLviewer/RenderContextBase.h"

namespace KOV {

class ContextWX : public wxGLCanvas, public RenderContextBase {
 public:
  /// Without an attribute list the canvas asks for double-buffered RGBA with 24 depth bits.
  ContextWX(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = 0,
            const wxString& name = wxT("context"), const int* attributes = nullptr,
            const wxPalette& palette = wxNullPalette);
  ~ContextWX() override;

  virtual void Activate() { active_ = true; }
  /// Only with a shown parent; otherwise a warning and nothing is made current.
  void MakeCurrent() override;
  void Redraw() override;
  /// Below 10 ms: an error, nothing changes.
  void SetTimer(unsigned int milliseconds) override;
  /// The interval stays; SetTimer starts the timer again.
  void DeactivateTimer() override;

  static constexpr int kTimerId = 1967735;

 protected:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnRightDClick(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnEnterWindow(wxMouseEvent& event);

 private:
  wxGLContext glContext_;
  bool active_ = false;
  int lastX_ = 0, lastY_ = 0;
  bool firstPaint_ = true;
  wxTimer timer_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace KOV
