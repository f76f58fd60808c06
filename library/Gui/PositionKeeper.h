#pragma once
// Puts a top-level window where the program placed it, over the first second after it is shown.
// A window manager may place a new window itself, whatever position the window asked for before
// it was mapped (openbox put every one at the screen's top-left corner, over the main window's
// tool bar), but it follows the moves of a window it manages. A member of the window it places.
//
//   keeper_.Keep(GetPosition());  // right after Show()

#include <wx/timer.h>
#include <wx/toplevel.h>

namespace TARV {

class PositionKeeper : public wxTimer {
 public:
  explicit PositionKeeper(wxTopLevelWindow* window) : window_(window) {}

  /// Keeps the window at `position` for a second from now.
  void Keep(const wxPoint& position) {
    position_ = position;
    rounds_ = 0;
    Start(50);
  }
  void Notify() override {
    if (window_->IsShown() && window_->GetPosition() != position_) window_->Move(position_);
    if (++rounds_ >= 20 || !window_->IsShown()) Stop();
  }

 private:
  wxTopLevelWindow* window_;
  wxPoint position_;
  int rounds_ = 0;
};

}  // namespace TARV
