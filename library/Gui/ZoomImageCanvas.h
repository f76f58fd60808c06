#pragma once
// The drawing area of the zoom window (ZoomFrame): the neighbourhood of one pixel of its image
// canvas's image, magnified by pixel replication (see ZoomMagnifier.h).
//
// It keeps copies of the canvas's two images: the display copy (RGB bytes) whose pixels are
// magnified and the value copy whose values the status bar reports. A right click centres the
// view on the pixel clicked; left clicks and keys go back to the owning image canvas as events
// at the image pixel under the mouse, posted to the event handler of the zoom frame's parent.
//
// Locking: the image mutex guards the toolkit image and bitmap, the value mutex the value copy;
// no operation holds both. Everything runs on the GUI thread.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include <memory>
#include <mutex>

#include "Base/Image/Image.h"
#include "Gui/ZoomMagnifier.h"

namespace TARV {

class ZoomImageCanvas : public wxPanel {
 public:
  ZoomImageCanvas(wxWindow* parent, wxStatusBar* statusBar, int statusField,
                  wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                  const wxString& name = "ZoomImageCanvas");
  ~ZoomImageCanvas() override;

  /// Takes copies of the canvas's value and display images, rebuilds and refreshes.
  void SetImage(const ImageBase& valueCopy, const ImageBase& displayCopy);
  /// Centres the view on image pixel (x, y); nothing happens when it is the centre already.
  void SetCenter(int x, int y);
  /// Takes a new magnification, rebuilds and refreshes when it differs.
  void SetZoom(int zoom);
  int GetZoom() const { return Geometry_.zoom; }
  const ZoomGeometry& GetGeometry() const { return Geometry_; }
  const Image<unsigned char>& GetZoomedImage() const { return Zoomed_; }

 protected:
  /// Renders the magnified neighbourhood into the zoomed image and rebuilds the toolkit image
  /// over it.
  void UpdateZoomImage_();
  /// Writes the value text of the image pixel under client position (x, y).
  void ShowPixelValue_(int x, int y);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnRightMouse(wxMouseEvent& event);
  void OnLeftMouse(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  /// The image canvas that owns the zoom window: the zoom frame's parent.
  wxWindow* OwningCanvas_() const;

  std::unique_ptr<wxBitmap> Bitmap_;
  std::unique_ptr<wxImage> WxImage_;
  Image<unsigned char> Display_;
  Image<unsigned char> Zoomed_;
  ImageBase Value_;
  wxStatusBar* StatusBar_;
  int StatusField_;
  bool ClearBeforeDrawing_ = true;
  ZoomGeometry Geometry_;
  int MouseX_ = -1, MouseY_ = -1;
  std::mutex ImageMutex_;
  std::mutex ValueMutex_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace TARV
