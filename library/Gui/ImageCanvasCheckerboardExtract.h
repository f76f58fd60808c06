#pragma once
// The image canvas on which the inner corners of the calibration checkerboard are found, one
// image at a time: automatically first (DetectCheckerboardCorners), and when that fails by
// mouse clicks, either on every inner corner (row by row) or on the four outer corners only
// (clockwise from the first corner of the first row). The corners are drawn into the display
// copy and handed to an ICECCallbackInterface.
//
// States (selecting, finished):
//
//   idle       (false, false)  after construction and after a failed automatic-only run
//   selecting  (true,  false)  left clicks are taken; a right click clears the clicks so far
//   done       (false, true)   a right click starts a new manual selection
//
// ExtractCheckerboard goes to done (found), idle (not found, automatic only) or selecting;
// the last click goes from selecting to done. Changing the pattern size resets the clicks and
// returns to idle, so that no click can land beyond the new corner list.
//
//   canvas->SetPatternSize(8, 6);                 // once per project
//   canvas->Show(image, name);                    // for every image
//   canvas->ExtractCheckerboard(receiver, true, false);

#include "Gui/ICECCallbackInterface.h"
#include "Gui/ImageCanvas.h"

namespace TARV {

class ImageCanvasCheckerboardExtract : public ImageCanvas {
 public:
  ImageCanvasCheckerboardExtract(wxWindow* parent, wxStatusBar* statusBar = nullptr,
                                 int statusField = 0, wxWindowID id = wxID_ANY,
                                 const wxPoint& pos = wxDefaultPosition,
                                 const wxSize& size = wxDefaultSize,
                                 long style = wxHSCROLL | wxVSCROLL,
                                 const wxString& name = "ImageCanvasCheckerboardExtract");
  ~ImageCanvasCheckerboardExtract() override;

  /// Inner corners across and down; every entry becomes (0, 0, 1), the state idle.
  void SetPatternSize(int cornersAcross, int cornersDown);
  /// Manual mode: every corner (true) or the four outer ones (false); every entry becomes
  /// (0, 0, 1) and the click count 0, the state stays.
  void SetSelectAllCorners(bool allCorners);
  /// Starts the extraction for the image shown: automatic detection, then (unless
  /// `automaticOnly`) manual selection in the given mode.
  void ExtractCheckerboard(ICECCallbackInterface* callback, bool allCorners, bool automaticOnly);
  /// Shows known corners (positions times `scale`); a list of another length is reported and
  /// ignored. The callback is stored, not called.
  void DisplayCheckerboardCorners(ICECCallbackInterface* callback, const CornerList& corners,
                                  double scale);

  const CornerList& GetCorners() const { return Corners_; }
  bool IsSelecting() const { return Selecting_; }
  bool IsFinished() const { return Finished_; }
  bool GetSelectAllCorners() const { return AllCorners_; }

 protected:
  /// Rebuilds the display copy from the value copy, which removes everything drawn.
  void RefreshDrawIm_();
  /// Redraws the image and the corners at their positions times `scale`.
  void DrawCorners_(double scale);

 private:
  void OnLeftMouse(wxMouseEvent& event);
  void OnRightMouse(wxMouseEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnPaint(wxPaintEvent& event);

  /// Index of the outer corner set by the four-corner click `click` (0 to 3).
  std::size_t OuterCorner_(int click) const;
  void SetAll_(const HomgPoint2D& value);
  void Complete_(bool fourOuterCornersOnly);

  bool AllCorners_ = false;
  int ClickCount_ = 0;
  CornerList Corners_;
  bool Selecting_ = false;
  bool Finished_ = false;
  int CornersAcross_ = 0;
  int CornersDown_ = 0;
  ICECCallbackInterface* Callback_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace TARV
