#pragma once
// The "Project Properties" window: the user lists the image list files of every camera (one
// for a CCD camera; intensity, depth and amplitude lists for a PMD camera) with the spherical
// and fixed-intrinsics settings, the checkerboard, the options and the two models, and may
// name a corners file. "OK" checks the project and hands it to the main window; "Cancel" and
// the close box end the program. The window saves and loads ".dcp" project files and writes
// new image list files.
//
// The project lists live in the CalibrationProject base; the pattern, options, models and
// corners file live in the controls, and the file operations read and set them there.
//
// While it is modal every other top-level window of the program is disabled.

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <memory>
#include <string>

#include "Gui/PositionKeeper.h"
#include "Tools/calibration/project/CalibrationProject.h"

namespace KOV {

/// What "OK" hands an accepted project to: the main window.
class ProjectReceiver {
 public:
  virtual ~ProjectReceiver();
  /// Sets the calibration up; 0 on success.
  virtual int SetProject(const AcceptedProject& project) = 0;
  /// Loads a corners file into the set-up calibration; negative on failure.
  virtual int LoadCorners(const std::string& path) = 0;
};

/// Window identifiers of the project window's buttons.
enum ProjectWindowId {
  ID_ADD_CCD_LIST = 6236,
  ID_REMOVE_CCD_LIST = 6237,
  ID_ADD_DEPTH_LIST = 6239,
  ID_REMOVE_DEPTH_LIST = 6240,
  ID_ADD_INTENSITY_LIST = 6242,
  ID_REMOVE_INTENSITY_LIST = 6243,
  ID_ADD_AMPLITUDE_LIST = 6245,
  ID_REMOVE_AMPLITUDE_LIST = 6246,
  ID_LOAD_PROJECT = 6252,
  ID_PROJECT_OK = 6253,
  ID_SAVE_PROJECT = 6254,
  ID_CREATE_IMAGE_LIST = 6255,
  ID_PROJECT_CANCEL = 6256,
  ID_LOAD_CORNERS_FILE = 6260,
  ID_PROJECT_HELP = 6261,
  ID_CLEAR_CORNERS_FILE = 6264,
};

class ProjectDefinitionFrame : public wxFrame, public CalibrationProject {
 public:
  ProjectDefinitionFrame(wxWindow* parent, const wxString& title,
                         const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxSize(820, 650));
  ~ProjectDefinitionFrame() override;

  /// The main window, when it is this window's parent; "OK" needs it.
  static ProjectReceiver* parentFrame;

  /// Disables every other top-level window while set; shows the window when made modal.
  void MakeModal(bool modal);
  bool IsModal() const { return Disabler_ != nullptr; }

  int XMLOut(xmlNodePtr root, TARV::XMLIO& io) override;
  int XMLIn(xmlNodePtr root, TARV::XMLIO& io) override;

  /// The control values as a project's settings.
  ProjectSettings ReadControls() const;

  void OnSaveProject(wxCommandEvent& event);
  void OnLoadProject(wxCommandEvent& event);

 private:
  void CreateControls();
  void ShowSettings(const ProjectSettings& shown);
  void RefreshViews();
  /// Asks for an image list file; empty for Cancel.
  std::string AskListFile();
  /// Asks whether to fix the intrinsics and for the projection file; empty for none.
  std::string AskProjectionFile(const wxString& question);
  /// The removal dialog over `names`; the chosen index or -1.
  int AskRemoval(const wxArrayString& names);

  void OnAddCCDList(wxCommandEvent& event);
  void OnRemoveCCDList(wxCommandEvent& event);
  void OnAddIntensityList(wxCommandEvent& event);
  void OnRemoveIntensityList(wxCommandEvent& event);
  void OnAddDepthList(wxCommandEvent& event);
  void OnRemoveDepthList(wxCommandEvent& event);
  void OnAddAmplitudeList(wxCommandEvent& event);
  void OnRemoveAmplitudeList(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnCreateImageList(wxCommandEvent& event);
  void OnLoadCorners(wxCommandEvent& event);
  void OnClearCorners(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);

  wxArrayString ccdListNames, intensityListNames, depthListNames, amplitudeListNames;
  wxListCtrl* ccdListView = nullptr;
  wxListCtrl* intensityListView = nullptr;
  wxListCtrl* depthListView = nullptr;
  wxListCtrl* amplitudeListView = nullptr;
  wxTextCtrl* cornersFileText = nullptr;
  wxTextCtrl* xCornersText = nullptr;
  wxTextCtrl* yCornersText = nullptr;
  wxTextCtrl* squareSizeText = nullptr;
  wxCheckBox* softwareRenderingCheck = nullptr;
  wxCheckBox* topLeftBlackCheck = nullptr;
  wxCheckBox* whiteOnlyCheck = nullptr;
  wxCheckBox* intensityCalibCheck = nullptr;
  wxChoice* radialModelCombo = nullptr;
  wxChoice* depthErrorModelCombo = nullptr;
  wxButton* okButton = nullptr;
  std::unique_ptr<wxWindowDisabler> Disabler_;
  /// Puts every box the program opens while this window is shown above it: the window stays on
  /// top, and a box of the main window (the corners file's, say) would open under it, where it
  /// can be neither seen nor answered.
  class BoxesAbove : public wxModalDialogHook {
   public:
    explicit BoxesAbove(wxTopLevelWindow* window) : window_(window) { Register(); }
    ~BoxesAbove() override { Unregister(); }

   protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

   private:
    wxTopLevelWindow* window_;
  };
  BoxesAbove boxesAbove_{this};
  /// Keeps the window where it was centred when it appears.
  TARV::PositionKeeper keeper_{this};

  wxDECLARE_CLASS(ProjectDefinitionFrame);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace KOV
