#pragma once
// The scrolled image view of the program's windows.
//
// An ImageCanvas shows any ImageBase at one screen pixel per image pixel (or fitted to a
// display size), writes the value of the pixel under the mouse into a status-bar field and
// opens its magnifying zoom window (ZoomFrame) at the pixel that is right-clicked.
//
// It keeps two copies of the image last shown: the value copy, whose pixel values it reports,
// and an RGB byte display copy, which it paints. The toolkit image is built over the display
// copy's buffer without copying it, so whatever a subclass draws into the display copy shows
// at the next paint; only the bitmap is rebuilt per paint.
//
//   canvas->DisplayScaled = true;            // optional: fit to a display size
//   canvas->DisplayWidth = 320;
//   canvas->DisplayHeight = 240;
//   canvas->Show(image, "left01");
//
// Locking: the image mutex guards the toolkit image and bitmap (replaced by Show, read by the
// paint), the value mutex the value copy (replaced by Show, read for the status text). No
// operation holds both; every caller runs on the GUI thread.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>

#include <memory>
#include <mutex>
#include <string>

#include "Base/Common/Debug.h"
#include "Base/Image/Image.h"

namespace TARV {

class ZoomFrame;
class HistogramFrame;
class ScaledImageCanvas;

class ImageCanvas : public wxScrolledWindow, public Debug {
 public:
  ImageCanvas(wxWindow* parent, wxStatusBar* statusBar = nullptr, int statusField = 0,
              wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL,
              const wxString& name = "ImageCanvas");
  ~ImageCanvas() override;

  /// Shows the image under `name`: an interleaved RGB (or PGR XB3) image directly, anything
  /// else through an RGB byte copy.
  void Show(const ImageBase& image, std::string name = "");
  /// Shows or hides the window itself.
  bool Show(bool show = true) override { return wxScrolledWindow::Show(show); }

  /// Keep the scroll position when the next image has the size of the last one.
  void SetKeepScrollPosition(bool keep) { KeepScrollPosition_ = keep; }

  /// The histogram window refreshed on every Show while it is shown (not owned).
  void SetHistogramFrame(HistogramFrame* histogram) { Histogram_ = histogram; }
  ZoomFrame* GetZoomFrame() const { return Zoom_; }
  const Image<unsigned char>& GetDisplayImage() const { return Display_; }
  const std::string& GetImageName() const { return Name_; }
  unsigned GetImageWidth() const { return Width_; }
  unsigned GetImageHeight() const { return Height_; }

  /// Fit the image to DisplayWidth x DisplayHeight instead of showing it 1:1.
  bool DisplayScaled = false;
  int DisplayWidth = 0;
  int DisplayHeight = 0;

 protected:
  // The scaled canvas shows its mapped image with the float source as value copy.
  friend class ScaledImageCanvas;

  /// Stores both copies and the name and updates scroll bars, toolkit image, zoom window,
  /// histogram and status text.
  void ShowImage_(const ImageBase& valueCopy, const ImageBase& displayCopy,
                  const std::string& name);
  /// Writes the value text of image pixel (x, y); column 0 and row 0 report nothing.
  void ShowPixelValue_(unsigned x, unsigned y);
  /// Shows the zoom window centred on the image pixel under window position (x, y).
  void ShowZoom_(int x, int y);
  /// An interleaved RGB byte copy of any image the colour conversions reach; 0 on success.
  static int ToRGBBytes_(const ImageBase& image, Image<unsigned char>& rgb);
  /// The logical (scrolled) position of a window position.
  wxPoint LogicalPosition_(const wxPoint& position) const;

  /// The display copy; subclasses draw into it and refresh.
  Image<unsigned char> Display_;
  /// The value copy.
  ImageBase Value_;
  std::string Name_;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnRightMouse(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);

  std::unique_ptr<wxBitmap> Bitmap_;
  std::unique_ptr<wxImage> WxImage_;
  wxStatusBar* StatusBar_;
  int StatusField_;
  ZoomFrame* Zoom_ = nullptr;
  HistogramFrame* Histogram_ = nullptr;
  unsigned Width_ = 0, Height_ = 0;
  unsigned LastWidth_ = 0, LastHeight_ = 0;
  int MouseX_ = -1, MouseY_ = -1;
  std::mutex ImageMutex_;
  std::mutex ValueMutex_;
  int ZoomFactor_ = 5;
  bool KeepScrollPosition_ = false;
  bool ClearBeforeDrawing_ = true;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace TARV
