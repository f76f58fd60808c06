#pragma once
// The list of every image of the project beside the main window: row 0 "NONE", then the CCD
// images camera by camera and the PMD intensity images likewise, each with an icon for its
// state (question mark: to do, cross: failed or invalid, check mark: done). Activating a row
// jumps the corner selection to it, or after the approximation shows it in the 3-D view.

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

namespace KOV {

enum ImageListWindowId {
  ID_IMAGE_LIST_FRAME = 10000,
  ID_IMAGE_LIST = 10001,
  ID_IMAGE_LIST_GO_TO = 10002,
  ID_IMAGE_LIST_CLOSE = 10003,
};

/// The row icons.
enum ImageState { IMAGE_TODO = 0, IMAGE_FAILED = 1, IMAGE_DONE = 2 };

class ImageListFrame : public wxFrame {
 public:
  ImageListFrame(wxWindow* parent, std::vector<std::string> names, wxWindowID id,
                 const wxString& title, const wxPoint& pos, const wxSize& size, long style);
  ~ImageListFrame() override;

  void CreateControls(const std::vector<std::string>& names);
  /// The first row named exactly `name` gets the icon; without such a row nothing happens.
  void MarkImageDone(const std::string& name);
  void MarkImageFailed(const std::string& name);
  /// The first row named `name` becomes selected; the list is not scrolled.
  void SelectImage(const std::string& name);

  wxListCtrl* listCtrl = nullptr;
  wxWindow* parentWindow = nullptr;

  void OnItemActivated(wxListEvent& event);
  void OnGoTo(wxCommandEvent& event);
  void OnClose(wxCommandEvent& event);

 private:
  long FindRow(const std::string& name) const;
  void Activate(long row);

  wxDECLARE_CLASS(ImageListFrame);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace KOV
