#pragma once
// A side window showing one image in a scrolled canvas, which it can save: the "Reprojection"
// window (the estimator's latest reprojection or rendering, no tool bar) and the
// "DepthAnalysis" window, whose tool bar draws the estimator's depth plots. It has no close
// box; its " Close " button hides it.

#include <wx/checkbox.h>
#include <wx/frame.h>

#include "Base/Image/Image.h"
#include "Gui/ImageCanvas.h"
#include "Gui/PositionKeeper.h"
#include "Tools/calibration/gui/Dialogs.h"

namespace KOV {

class DepthCalibration;

enum ReprojectionWindowId {
  ID_REPROJECTION_CLOSE = 5999,
  ID_REPROJECTION_SAVE = 6000,
  ID_DEPTH_FUNCTION = 6001,
  ID_RESIDUALS = 6002,
  ID_REST_ERROR = 6003,
  ID_INTENSITY_ERROR = 6004,
  ID_DRAW_NAMES = 6005,
};

class ReprojectionFrame : public wxFrame {
 public:
  ReprojectionFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
                    bool withToolBar, DepthCalibration* estimator);

  /// Shows the image, fitted to the client area when `fit` is set. A float image is first
  /// stretched in place to 0..255.
  void ShowImage(TARV::ImageBase& image, bool fit);
  /// Shows the window, grown until the whole image shows at its own size as far as the screen
  /// allows; the canvas scrolls an image larger than that.
  void ShowWholeImage(TARV::ImageBase& image);
  /// Whether it was given an image to show.
  bool HasImage() const { return shown_.GetWidth() > 0; }
  /// Shows the hidden window beside `owner` where the owner stands now (PlaceBeside), made
  /// smaller where the screen has no room for it there, so that it hides neither the owner's
  /// tool bar nor its status bar; once the user has moved the window, where the user put it.
  void ShowBeside(wxWindow* owner);

  bool Show(bool show = true) override;

  TARV::ImageCanvas* canvas = nullptr;
  DepthCalibration* estimator = nullptr;
  wxCheckBox* drawNamesCheck = nullptr;
  bool withToolBar = false;

  void OnClose(wxCommandEvent& event);
  void OnSaveImage(wxCommandEvent& event);
  void OnDepthFunction(wxCommandEvent& event);
  void OnResiduals(wxCommandEvent& event);
  void OnRestError(wxCommandEvent& event);
  void OnIntensityError(wxCommandEvent& event);

 private:
  /// Draws the estimator's depth-error plot of `mode` (3 more with names) and shows it.
  void ShowDepthErrorPlot(int mode);

  /// The image last handed to the canvas, as bytes: what "Save" writes.
  TARV::Image<unsigned char> shown_;
  /// Brings the window up when it appears (the live reprojection opened behind the main window).
  dialogs::Raiser raiser_{this};
  /// Where ShowBeside last put the window; none before.
  wxPoint placedAt_ = wxDefaultPosition;
  bool movedByUser_ = false;
  /// The size around the client area, the manager's frame included, when it was last hidden.
  wxSize decoration_{0, 0};
  TARV::PositionKeeper keeper_{this};

  wxDECLARE_EVENT_TABLE();
};

/// The style of the side windows: a caption and a resizable border, no close box.
constexpr long kSideWindowStyle = wxCAPTION | wxRESIZE_BORDER;

}  // namespace KOV
