/*
 * Implements the checkerboard corner canvas. ExtractCheckerboard first runs
 * DetectCheckerboardCorners on the display copy. If that fails and manual selection is allowed,
 * the left-click, motion and right-click handlers fill the corner list until Complete_ hands it to
 * the callback. Every redraw starts with RefreshDrawIm_, which rebuilds the display copy from the
 * value copy, so DrawCorners_ always paints the current corners over a clean image. The flags
 * Selecting_ and Finished_ and the click count are shared by all handlers and decide which events
 * act.
 */
#include "Gui/ImageCanvasCheckerboardExtract.h"

#include <string>

#include "Base/Common/Diagnostics.h"
#include "Base/ImageUtils/ImageDraw.h"
#include "Base/ImageUtils/ImageDrawIpl.h"
#include "Gui/CheckerboardDetection.h"

namespace TARV {

namespace {

const unsigned char kRed[3] = {255, 0, 0};
const unsigned char kGreen[3] = {0, 255, 0};
const unsigned char kBlue[3] = {0, 0, 255};
// Both markers fail IsSet, so neither is drawn as a set outer corner: (0, 0) marks a corner not
// yet clicked, and (-1, -1) marks a failed automatic-only run.
const HomgPoint2D kUnselected(0.0, 0.0, 1.0);
const HomgPoint2D kNotFound(-1.0, -1.0, 1.0);

// A point counts as set only when both coordinates are positive, so a click in column 0 or row 0
// also counts as unset.
bool IsSet(const HomgPoint2D& p) {
  return p[0] > 0 && p[1] > 0;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ImageCanvasCheckerboardExtract, ImageCanvas)
  EVT_LEFT_DOWN(ImageCanvasCheckerboardExtract::OnLeftMouse)
  EVT_RIGHT_DOWN(ImageCanvasCheckerboardExtract::OnRightMouse)
  EVT_MOTION(ImageCanvasCheckerboardExtract::OnMouseMove)
  EVT_PAINT(ImageCanvasCheckerboardExtract::OnPaint)
wxEND_EVENT_TABLE();
// clang-format on

ImageCanvasCheckerboardExtract::ImageCanvasCheckerboardExtract(
    wxWindow* parent, wxStatusBar* statusBar, int statusField, wxWindowID id, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : ImageCanvas(parent, statusBar, statusField, id, pos, size, style, name) {}

ImageCanvasCheckerboardExtract::~ImageCanvasCheckerboardExtract() {
  // The callback is not owned; it is only forgotten here, never deleted.
  Corners_.clear();
  Callback_ = nullptr;
}

void ImageCanvasCheckerboardExtract::SetPatternSize(int cornersAcross, int cornersDown) {
  // Negative sizes clamp to 0. A size of 8 x 6 gives 48 entries, and 0 x anything gives an empty
  // list on which every mouse handler returns at once.
  CornersAcross_ = cornersAcross > 0 ? cornersAcross : 0;
  CornersDown_ = cornersDown > 0 ? cornersDown : 0;
  Corners_.assign(static_cast<std::size_t>(CornersAcross_) * CornersDown_, kUnselected);
  ClickCount_ = 0;
  // Leaving selection here keeps an old click count from indexing into the resized list.
  Selecting_ = false;
  Finished_ = false;
}

void ImageCanvasCheckerboardExtract::SetSelectAllCorners(bool allCorners) {
  AllCorners_ = allCorners;
  SetAll_(kUnselected);
  ClickCount_ = 0;
}

void ImageCanvasCheckerboardExtract::SetAll_(const HomgPoint2D& value) {
  for (HomgPoint2D& corner : Corners_) corner = value;
}

// For 8 x 6 the clicks map to indices 0, 7, 47 and 40: the first and last corner of the first row,
// then the last and first corner of the last row, going clockwise. Any click above 2 gives the
// last row's first corner.
std::size_t ImageCanvasCheckerboardExtract::OuterCorner_(int click) const {
  const std::size_t across = static_cast<std::size_t>(CornersAcross_);
  const std::size_t down = static_cast<std::size_t>(CornersDown_);
  switch (click) {
    case 0:
      return 0;
    case 1:
      return across - 1;
    case 2:
      return across * down - 1;
    default:
      return (down - 1) * across;
  }
}

void ImageCanvasCheckerboardExtract::Complete_(bool fourOuterCornersOnly) {
  Selecting_ = false;
  Finished_ = true;
  // The count is reset before the callback, so the receiver already sees the canvas as done.
  ClickCount_ = 0;
  if (Callback_) Callback_->CheckerboardSelected(Corners_, fourOuterCornersOnly, true);
}

void ImageCanvasCheckerboardExtract::ExtractCheckerboard(ICECCallbackInterface* callback,
                                                         bool allCorners, bool automaticOnly) {
  Selecting_ = true;
  Finished_ = false;
  ClickCount_ = 0;
  AllCorners_ = allCorners;
  Callback_ = callback;

  std::vector<cv::Point2f> points;
  // Detection counts only if it returns 0 and yields exactly one point per entry; the points keep
  // the detector's order.
  if (DetectCheckerboardCorners(Display_, CornersAcross_, CornersDown_, points, false) == 0 &&
      points.size() == Corners_.size()) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      Corners_[i] = HomgPoint2D(points[i].x, points[i].y, 1.0);
    }
    // Drawing uses the mode just set, so a four-corner run shows the quadrilateral through the
    // detected outer corners.
    DrawCorners_(1.0);
    Complete_(false);
    Refresh(true);
  } else if (automaticOnly) {
    // When the run is automatic only and nothing is found, every entry becomes (-1, -1), the state
    // goes to idle and the callback gets success false.
    SetAll_(kNotFound);
    Selecting_ = false;
    ClickCount_ = 0;
    if (Callback_) Callback_->CheckerboardSelected(Corners_, false, false);
  } else {
    // Otherwise manual selection waits for clicks, and no callback is made until the last click.
    SetAll_(kUnselected);
  }
}

void ImageCanvasCheckerboardExtract::DisplayCheckerboardCorners(ICECCallbackInterface* callback,
                                                                const CornerList& corners,
                                                                double scale) {
  // Every corner is drawn whatever the mode; the caller's mode is restored afterwards.
  const bool mode = AllCorners_;
  AllCorners_ = true;
  Finished_ = true;
  Selecting_ = false;
  ClickCount_ = 0;
  Callback_ = callback;
  if (corners.size() != Corners_.size()) {
    KOV_ERR("Inconsistent number of corners:" << corners.size() << " vs. " << Corners_.size());
  } else {
    Corners_ = corners;
    DrawCorners_(scale);
  }
  AllCorners_ = mode;
}

void ImageCanvasCheckerboardExtract::OnLeftMouse(wxMouseEvent& event) {
  event.Skip();
  // A pattern without corners takes no clicks.
  if (!Selecting_ || Corners_.empty()) return;
  const wxPoint position = LogicalPosition_(event.GetPosition());
  const HomgPoint2D p(position.x, position.y, 1.0);
  if (AllCorners_) {
    // The first click clears whatever detection or an earlier display left. Clicks then fill
    // entries row by row, and with 48 corners the 48th click completes.
    if (ClickCount_ == 0) SetAll_(kUnselected);
    Corners_[static_cast<std::size_t>(ClickCount_)] = p;
    ++ClickCount_;
    DrawCorners_(1.0);
    if (ClickCount_ >= static_cast<int>(Corners_.size())) Complete_(false);
    return;
  }
  if (ClickCount_ == 0) {
    // This click sets corner 0. Clearing the other three removes the previous quadrilateral and
    // leaves the inner corners untouched.
    for (int click = 1; click < 4; ++click) Corners_[OuterCorner_(click)] = kUnselected;
  }
  Corners_[OuterCorner_(ClickCount_)] = p;
  // Clicks 1 to 3 draw nothing here; OnMouseMove draws the moving edge.
  if (++ClickCount_ == 4) {
    DrawCorners_(1.0);
    Complete_(true);
  }
}

void ImageCanvasCheckerboardExtract::OnMouseMove(wxMouseEvent& event) {
  event.Skip();
  if (!Selecting_ || AllCorners_ || ClickCount_ < 1 || ClickCount_ > 3 || Corners_.empty()) {
    return;
  }
  // The edge to the corner the next click sets follows the mouse.
  const wxPoint position = LogicalPosition_(event.GetPosition());
  // The entry is only provisional; the next click overwrites it.
  Corners_[OuterCorner_(ClickCount_)] = HomgPoint2D(position.x, position.y, 1.0);
  DrawCorners_(1.0);
}

void ImageCanvasCheckerboardExtract::OnRightMouse(wxMouseEvent&) {
  // Not skipped: the zoom window of the base canvas does not open here.
  if (Finished_) {
    Selecting_ = true;
    Finished_ = false;
  }
  if (!Selecting_) return;
  ClickCount_ = 0;
  SetAll_(kUnselected);
  // Rebuilding removes every drawn corner from the display copy.
  RefreshDrawIm_();
  Refresh(true);
}

void ImageCanvasCheckerboardExtract::OnPaint(wxPaintEvent& event) {
  // The event is skipped so the base canvas paints the display copy.
  event.Skip();
}

void ImageCanvasCheckerboardExtract::RefreshDrawIm_() {
  Image<unsigned char> display;
  if (Value_.GetColorModel() == ImageBase::CM_RGB && Value_.IsInterleaved()) {
    display = Value_;
  } else if (ToRGBBytes_(Value_, display) != 0) {
    KOV_ERR("error converting image");
  }
  // The value copy is passed as a separate object because ShowImage_ stores its argument into
  // Value_.
  const ImageBase value(Value_);
  ShowImage_(value, display, Name_);
}

void ImageCanvasCheckerboardExtract::DrawCorners_(double scale) {
  RefreshDrawIm_();
  auto at = [scale](const HomgPoint2D& p, int axis) { return static_cast<int>(p[axis] * scale); };
  if (AllCorners_) {
    // Index labels are drawn only when the display width is a multiple of 4, for example 640 but
    // not 642.
    const bool labels = Display_.GetWidth() % 4 == 0;
    for (std::size_t i = 0; i < Corners_.size(); ++i) {
      const int x = at(Corners_[i], 0), y = at(Corners_[i], 1);
      if (labels) DrawTextIpl(Display_, std::to_string(i), x, y, kRed, 1, 1.0, 1.0, 0.0, 1, 8);
      // The first corner is green, the last blue and all others red, which makes the order
      // visible.
      const unsigned char* colour = i == 0 ? kGreen : i + 1 == Corners_.size() ? kBlue : kRed;
      DrawFilledCircle(Display_, x, y, 3, colour);
    }
  } else if (!Corners_.empty() && IsSet(Corners_[OuterCorner_(0)]) &&
             IsSet(Corners_[OuterCorner_(1)])) {
    auto point = [&](int click) {
      const HomgPoint2D& p = Corners_[OuterCorner_(click)];
      return PixelPoint<unsigned>{static_cast<unsigned>(at(p, 0)), static_cast<unsigned>(at(p, 1))};
    };
    DrawLine(Display_, point(0), point(1), kGreen);
    if (IsSet(Corners_[OuterCorner_(2)])) DrawLine(Display_, point(1), point(2), kGreen);
    if (IsSet(Corners_[OuterCorner_(3)])) {
      DrawLine(Display_, point(2), point(3), kBlue);
      DrawLine(Display_, point(3), point(0), kRed);
    }
  }
  Refresh(true);
}

}  // namespace TARV
