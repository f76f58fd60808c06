/*
 * Builds the project properties window and keeps its four camera list views in step with the
 * `lists` of the CalibrationProject base, while the pattern, options, models and corners path stay
 * in the controls until needed. CreateControls lays out the list rows, the corners row, the
 * pattern fields, the check boxes, the model choices and the button row, and the event table
 * routes each button id to its handler. Every add or remove handler changes `lists` and then calls
 * RefreshViews, which rebuilds all four views. XMLOut and XMLIn copy control values into
 * `settings` around the base calls, so saved and loaded files match what is shown. OnOK checks the
 * project, hands it to `parentFrame`, then ends the modal phase and hides the window.
 */
#include "Tools/calibration/gui/ProjectDefinitionFrame.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/gui/AppIcon.h"
#include "Tools/calibration/gui/Dialogs.h"

namespace KOV {

using dialogs::ToStd;
using dialogs::ToWx;

ProjectReceiver::~ProjectReceiver() = default;

// Shared by every instance: each constructor overwrites it with its own parent, and a destructor
// clears it only while it still names that parent.
ProjectReceiver* ProjectDefinitionFrame::parentFrame = nullptr;

namespace {

// Each filter is a wx "description|pattern" pair list; the list filter serves every "Add Image
// List" dialog and the project filter serves both Save and Load.
const char* const kListFilter = "KOV Image List (*.lst)|*.lst|All files (*.*)|*.*";
const char* const kProjectFilter =
    "KOV Depth Calibration Project (*.dcp)|*.dcp|All files (*.*)|*.*";

// The first entry is preselected, so a new window shows each model list's first name; `name` is
// the window name that FindWindow looks up.
wxChoice* ModelChoice(wxWindow* parent, const std::vector<std::string>& entries, const char* name) {
  wxArrayString items;
  for (const std::string& entry : entries) items.Add(entry);
  auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxSize(150, -1), items, 0,
                              wxDefaultValidator, name);
  choice->SetSelection(0);
  return choice;
}

// The three flag columns are 350 + 70 + 105 = 525 wide, the same as the single name column, so all
// four views line up inside their 535-pixel width.
wxListCtrl* ListView(wxWindow* parent, bool withFlags, const char* name) {
  auto* view = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(535, 100), wxLC_REPORT,
                              wxDefaultValidator, name);
  if (withFlags) {
    view->AppendColumn(_("Name"), wxLIST_FORMAT_LEFT, 350);
    view->AppendColumn(_("Spherical"), wxLIST_FORMAT_LEFT, 70);
    view->AppendColumn(_("Fixed Intrinsics"), wxLIST_FORMAT_LEFT, 105);
  } else {
    view->AppendColumn(_("Name"), wxLIST_FORMAT_LEFT, 525);
  }
  return view;
}

// Rows go in at the top, so the view lists the cameras last-added first.
void FillView(wxListCtrl* view, wxArrayString& names, const std::vector<std::string>& files,
              const std::vector<bool>* spherical, const std::vector<bool>* fixed) {
  // `names` is rebuilt in entry order while the view is filled in reverse, so an index chosen from
  // `names` addresses the same entry in `lists`, not the same row on screen.
  names.Clear();
  view->DeleteAllItems();
  for (std::size_t i = 0; i < files.size(); ++i) {
    names.Add(ToWx(files[i]));
    // Inserting at row 0 pushes earlier rows down: entries a, b, c show as c, b, a.
    const long row = view->InsertItem(0, ToWx(files[i]));
    // Only `spherical` is tested, so callers pass both flag vectors or neither, and each must be
    // at least as long as `files`.
    if (spherical != nullptr) {
      view->SetItem(row, 1, (*spherical)[i] ? _("true") : _("false"));
      view->SetItem(row, 2, (*fixed)[i] ? _("true") : _("false"));
    }
  }
}

}  // namespace

wxIMPLEMENT_CLASS(ProjectDefinitionFrame, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(ProjectDefinitionFrame, wxFrame)
  EVT_CLOSE(ProjectDefinitionFrame::OnCloseWindow)
  EVT_BUTTON(ID_ADD_CCD_LIST, ProjectDefinitionFrame::OnAddCCDList)
  EVT_BUTTON(ID_REMOVE_CCD_LIST, ProjectDefinitionFrame::OnRemoveCCDList)
  EVT_BUTTON(ID_ADD_INTENSITY_LIST, ProjectDefinitionFrame::OnAddIntensityList)
  EVT_BUTTON(ID_REMOVE_INTENSITY_LIST, ProjectDefinitionFrame::OnRemoveIntensityList)
  EVT_BUTTON(ID_ADD_DEPTH_LIST, ProjectDefinitionFrame::OnAddDepthList)
  EVT_BUTTON(ID_REMOVE_DEPTH_LIST, ProjectDefinitionFrame::OnRemoveDepthList)
  EVT_BUTTON(ID_ADD_AMPLITUDE_LIST, ProjectDefinitionFrame::OnAddAmplitudeList)
  EVT_BUTTON(ID_REMOVE_AMPLITUDE_LIST, ProjectDefinitionFrame::OnRemoveAmplitudeList)
  EVT_BUTTON(ID_LOAD_PROJECT, ProjectDefinitionFrame::OnLoadProject)
  EVT_BUTTON(ID_SAVE_PROJECT, ProjectDefinitionFrame::OnSaveProject)
  EVT_BUTTON(ID_PROJECT_OK, ProjectDefinitionFrame::OnOK)
  EVT_BUTTON(ID_CREATE_IMAGE_LIST, ProjectDefinitionFrame::OnCreateImageList)
  EVT_BUTTON(ID_PROJECT_CANCEL, ProjectDefinitionFrame::OnCancel)
  EVT_BUTTON(ID_LOAD_CORNERS_FILE, ProjectDefinitionFrame::OnLoadCorners)
  EVT_BUTTON(ID_CLEAR_CORNERS_FILE, ProjectDefinitionFrame::OnClearCorners)
  EVT_BUTTON(ID_PROJECT_HELP, ProjectDefinitionFrame::OnHelp)
wxEND_EVENT_TABLE();
// clang-format on

ProjectDefinitionFrame::ProjectDefinitionFrame(wxWindow* parent, const wxString& title,
                                               const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP, "frame") {
  // The controls must exist before the rest of the constructor runs, because CreateControls also
  // stores every control pointer that the handlers use later.
  CreateControls();
  // On the screen, not on the parent: the main window is hidden and not yet placed.
  Centre(wxBOTH | wxCENTRE_ON_SCREEN);
  // Any parent that is not a ProjectReceiver leaves `parentFrame` null; the window still opens,
  // but OnOK then refuses with an error box.
  parentFrame = dynamic_cast<ProjectReceiver*>(parent);
  if (parentFrame == nullptr) KOV_ERR("Wrong parent class!");
  SetIcon(AppIcon());
}

ProjectDefinitionFrame::~ProjectDefinitionFrame() {
  // Dropping the disabler first re-enables the other top-level windows before this frame is torn
  // down.
  Disabler_.reset();
  // Another frame with the same parent also clears the shared pointer when it goes away.
  if (parentFrame == dynamic_cast<ProjectReceiver*>(GetParent())) parentFrame = nullptr;
}

void ProjectDefinitionFrame::CreateControls() {
  auto* rows = new wxBoxSizer(wxVERTICAL);
  // The title labels of the list and corners rows are 150 wide, and `blank` indents the other rows
  // by the same 150, so every control column starts at one x position.
  const auto label = [this](const wxString& text, const wxSize& size = wxDefaultSize) {
    return new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, size);
  };
  const auto blank = [](wxBoxSizer* row, int width) { row->Add(width, 5); };
  // The buttons carry only their ids; the event table maps those ids to the handlers.
  const auto buttonColumn = [this](int first, const wxString& firstLabel, int second,
                                   const wxString& secondLabel) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxButton(this, first, firstLabel), 0, wxEXPAND);
    column->Add(new wxButton(this, second, secondLabel), 0, wxEXPAND);
    return column;
  };
  // Each call appends one row to `rows`, so the order of the calls below fixes the on-screen
  // order: CCD, intensity, depth, amplitude.
  const auto listRow = [&](const wxString& title, wxListCtrl* view, int add, int remove) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label(title, wxSize(150, 35)), 0, wxALIGN_CENTER_VERTICAL);
    row->Add(view);
    row->Add(buttonColumn(add, _("Add Image List"), remove, _("Remove List")));
    rows->Add(row, 0, wxALIGN_LEFT);
  };

  ccdListView = ListView(this, true, "ccdListView");
  // Intensity lists get the flag columns because RefreshViews fills them from the PMD spherical
  // and fixed vectors; depth and amplitude lists have no flags.
  intensityListView = ListView(this, true, "intensityListView");
  depthListView = ListView(this, false, "depthListView");
  amplitudeListView = ListView(this, false, "amplitudeListView");
  listRow(_("CCD Images"), ccdListView, ID_ADD_CCD_LIST, ID_REMOVE_CCD_LIST);
  listRow(_("PMD-Intensity Images"), intensityListView, ID_ADD_INTENSITY_LIST,
          ID_REMOVE_INTENSITY_LIST);
  listRow(_("PMD-Depth Images"), depthListView, ID_ADD_DEPTH_LIST, ID_REMOVE_DEPTH_LIST);
  listRow(_("PMD-Amplitude Images"), amplitudeListView, ID_ADD_AMPLITUDE_LIST,
          ID_REMOVE_AMPLITUDE_LIST);

  auto* cornersRow = new wxBoxSizer(wxHORIZONTAL);
  cornersRow->Add(label(_("Corners file"), wxSize(150, 35)), 0, wxALIGN_CENTER_VERTICAL);
  // Read-only, so the corners path changes only through the Load Corners and Clear buttons.
  cornersFileText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(530, 25),
                                   wxTE_READONLY, wxDefaultValidator, "cornersFileText");
  cornersRow->Add(cornersFileText, 0, wxALIGN_CENTER_VERTICAL);
  cornersRow->Add(
      buttonColumn(ID_LOAD_CORNERS_FILE, _("Load Corners"), ID_CLEAR_CORNERS_FILE, _("Clear")));
  rows->Add(cornersRow, 0, wxALIGN_LEFT);

  auto* patternRow = new wxBoxSizer(wxHORIZONTAL);
  blank(patternRow, 150);
  // The pattern values stay plain text here; nothing converts or checks them until OnOK passes
  // them to CheckProject.
  const auto field = [&](const wxString& title, const char* value, const char* name) {
    patternRow->Add(label(title), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    auto* text = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, name);
    patternRow->Add(text, 0, wxRIGHT, 10);
    return text;
  };
  xCornersText = field(_("x-Corners"), "7", "xCornersText");
  yCornersText = field(_("y-Corners"), "4", "yCornersText");
  squareSizeText = field(_("Squaresize [mm]"), "145", "squareSizeText");
  rows->Add(patternRow, 0, wxALIGN_LEFT | wxTOP, 5);

  const auto checkRow = [&](const wxString& first, bool firstOn, const char* firstName,
                            const wxString& second, bool secondOn, const char* secondName,
                            wxCheckBox*& firstBox, wxCheckBox*& secondBox) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    blank(row, 150);
    firstBox = new wxCheckBox(this, wxID_ANY, first, wxDefaultPosition, wxSize(280, 20), 0,
                              wxDefaultValidator, firstName);
    secondBox = new wxCheckBox(this, wxID_ANY, second, wxDefaultPosition, wxSize(280, 20), 0,
                               wxDefaultValidator, secondName);
    firstBox->SetValue(firstOn);
    secondBox->SetValue(secondOn);
    row->Add(firstBox);
    row->Add(secondBox);
    rows->Add(row, 0, wxALIGN_LEFT | wxTOP, 5);
  };
  // Defaults: software rendering, black top-left corner and white-only depth on, intensity
  // calibration off.
  checkRow(_("Use Software Rendering"), true, "softwareRenderingCheck", _("Top left corner black"),
           true, "topLeftBlackCheck", softwareRenderingCheck, topLeftBlackCheck);
  checkRow(_("Optimize Depth on white areas only"), true, "whiteOnlyCheck",
           _("Do Intensity Calibration"), false, "intensityCalibCheck", whiteOnlyCheck,
           intensityCalibCheck);

  auto* modelRow = new wxBoxSizer(wxHORIZONTAL);
  blank(modelRow, 150);
  radialModelCombo = ModelChoice(this, kRadialDistortionModels, "radialModelCombo");
  depthErrorModelCombo = ModelChoice(this, kDepthErrorModels, "depthErrorModelCombo");
  modelRow->Add(label(_("Radial distortion model")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  modelRow->Add(radialModelCombo, 0, wxRIGHT, 10);
  modelRow->Add(label(_("Depth error model")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  modelRow->Add(depthErrorModelCombo);
  rows->Add(modelRow, 0, wxALIGN_LEFT | wxTOP, 5);

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  buttonRow->Add(new wxButton(this, ID_LOAD_PROJECT, _("Load")));
  buttonRow->Add(new wxButton(this, ID_SAVE_PROJECT, _("Save")));
  buttonRow->Add(20, 5);
  okButton = new wxButton(this, ID_PROJECT_OK, _("OK"));
  buttonRow->Add(okButton);
  buttonRow->Add(new wxButton(this, ID_PROJECT_CANCEL, _("Cancel")));
  buttonRow->Add(new wxButton(this, ID_PROJECT_HELP, _("Help")));
  buttonRow->Add(120, 5);
  buttonRow->Add(new wxButton(this, ID_CREATE_IMAGE_LIST, _("Create Image List")));
  rows->Add(buttonRow, 0, wxALIGN_LEFT | wxTOP, 10);

  // The frame takes ownership of the sizer; the window keeps the size it was given rather than
  // fitting itself to the sizer.
  SetSizer(rows);
  // OK has the focus at start, so Enter accepts the project.
  okButton->SetFocus();
}

// Runs for every modal dialog the program opens while this hook is registered, including boxes
// opened from the main window.
int ProjectDefinitionFrame::BoxesAbove::Enter(wxDialog* dialog) {
  // The generic message box passes here first before its window exists, then before it shows.
  if (window_->IsShown() && dialog->GetHandle() != nullptr) {
    // Adding stay-on-top to the dialog puts it above this stay-on-top frame; while the frame is
    // hidden, dialogs are left alone.
    dialog->SetWindowStyleFlag(dialog->GetWindowStyleFlag() | wxSTAY_ON_TOP);
  }
  // wxID_NONE lets the dialog go on to show normally.
  return wxID_NONE;
}

void ProjectDefinitionFrame::MakeModal(bool modal) {
  // A second true call does nothing while a disabler already exists.
  if (modal && !Disabler_) {
    const bool shown = IsShown();
    // Shown before the disabler is made, which disables every other top-level window but leaves
    // this one usable.
    Show();
    // The position is recorded only when the window was hidden, so the keeper keeps the centred
    // place it first appears at.
    if (!shown) keeper_.Keep(GetPosition());
    Disabler_ = std::make_unique<wxWindowDisabler>(this);
  } else if (!modal) {
    // Releasing the disabler re-enables the other windows; calling this when not modal is
    // harmless.
    Disabler_.reset();
  }
}

// Text fields and the chosen model names are copied as strings; converting and range-checking them
// happens in CheckProject.
ProjectSettings ProjectDefinitionFrame::ReadControls() const {
  ProjectSettings shown;
  shown.xCorners = ToStd(xCornersText->GetValue());
  shown.yCorners = ToStd(yCornersText->GetValue());
  shown.squareSize = ToStd(squareSizeText->GetValue());
  shown.softwareRendering = softwareRenderingCheck->GetValue();
  shown.topLeftBlack = topLeftBlackCheck->GetValue();
  shown.whiteOnly = whiteOnlyCheck->GetValue();
  shown.intensityCalibration = intensityCalibCheck->GetValue();
  shown.radialDistortionModel = ToStd(radialModelCombo->GetStringSelection());
  shown.depthErrorModel = ToStd(depthErrorModelCombo->GetStringSelection());
  shown.cornersFile = ToStd(cornersFileText->GetValue());
  return shown;
}

// ChangeValue sets the text fields without sending text-change events.
void ProjectDefinitionFrame::ShowSettings(const ProjectSettings& shown) {
  xCornersText->ChangeValue(ToWx(shown.xCorners));
  yCornersText->ChangeValue(ToWx(shown.yCorners));
  squareSizeText->ChangeValue(ToWx(shown.squareSize));
  softwareRenderingCheck->SetValue(shown.softwareRendering);
  topLeftBlackCheck->SetValue(shown.topLeftBlack);
  whiteOnlyCheck->SetValue(shown.whiteOnly);
  intensityCalibCheck->SetValue(shown.intensityCalibration);
  radialModelCombo->SetStringSelection(ToWx(shown.radialDistortionModel));
  depthErrorModelCombo->SetStringSelection(ToWx(shown.depthErrorModel));
  cornersFileText->ChangeValue(ToWx(shown.cornersFile));
}

// All four views and all four name arrays are rebuilt on every call, so the views never hold rows
// that `lists` does not.
void ProjectDefinitionFrame::RefreshViews() {
  FillView(ccdListView, ccdListNames, lists.ccdImageListFiles, &lists.ccdSpherical,
           &lists.ccdFixed);
  FillView(depthListView, depthListNames, lists.depthImageListFiles, nullptr, nullptr);
  FillView(intensityListView, intensityListNames, lists.intensityImageListFiles,
           &lists.pmdSpherical, &lists.pmdFixed);
  FillView(amplitudeListView, amplitudeListNames, lists.amplitudeImageListFiles, nullptr, nullptr);
}

int ProjectDefinitionFrame::XMLOut(xmlNodePtr root, TARV::XMLIO& io) {
  // The controls are copied into `settings` first, so the base writes what the window shows, such
  // as a square size of 14.5 typed just before saving.
  settings = ReadControls();
  return CalibrationProject::XMLOut(root, io);
}

int ProjectDefinitionFrame::XMLIn(xmlNodePtr root, TARV::XMLIO& io) {
  // `settings` starts from the shown values before the base reads the file into it.
  settings = ReadControls();
  const int result = CalibrationProject::XMLIn(root, io);
  if (result != 0) return result;  // the window keeps what it shows
  // Only after a successful read are the controls and views set from the loaded project.
  ShowSettings(settings);
  RefreshViews();
  okButton->SetFocus();
  return result;
}

std::string ProjectDefinitionFrame::AskListFile() {
  return dialogs::AskFile(this, _("Add Image List"), kListFilter, wxFD_OPEN);
}

std::string ProjectDefinitionFrame::AskProjectionFile(const wxString& question) {
  // No skips the file dialog, and Yes followed by Cancel on it also yields an empty string, so
  // both leave the intrinsics unfixed.
  if (!dialogs::AskYesNo(this, question, _("Fix Intrinsics?"))) return std::string();
  return dialogs::AskFile(this, _("Select Projection"),
                          "KOV Projection (*.proj)|*.proj|All files (*.*)|*.*", wxFD_OPEN);
}

int ProjectDefinitionFrame::AskRemoval(const wxArrayString& names) {
  wxSingleChoiceDialog dialog(this, _("Select camera to remove:"), _("Remove Camera"), names);
  // Closing or cancelling the dialog gives -1; otherwise the index is into `names`, which is in
  // entry order.
  if (dialog.ShowModal() != wxID_OK) return -1;
  return dialog.GetSelection();
}

// The questions come in a fixed order: list file, spherical yes/no, fix intrinsics yes/no, then
// the projection file; only cancelling the list file aborts the add.
void ProjectDefinitionFrame::OnAddCCDList(wxCommandEvent&) {
  const std::string listFile = AskListFile();
  if (listFile.empty()) return;
  const bool spherical =
      dialogs::AskYesNo(this,
                        _("Is this a spherical camera?\n(Fisheye or spherical camera "
                          "with FoV ~180 degrees,\nthe model of Scaramuzza is used "
                          "here.)"),
                        _("Spherical?"));
  const std::string projection =
      AskProjectionFile(_("Do you want to fix the intrinsic camera parameters?\n(Load "
                          "intrinsics from file instead of estimating them.)"));
  lists.AddCCDCamera(listFile, spherical, projection);
  RefreshViews();
}

// Intensity cameras have no spherical question; the list file and the optional projection go to
// AddIntensityCamera.
void ProjectDefinitionFrame::OnAddIntensityList(wxCommandEvent&) {
  const std::string listFile = AskListFile();
  if (listFile.empty()) return;
  const std::string projection =
      AskProjectionFile(_("Do you want to fix the intrinsic camera parameters?"));
  lists.AddIntensityCamera(listFile, projection);
  RefreshViews();
}

void ProjectDefinitionFrame::OnAddDepthList(wxCommandEvent&) {
  const std::string listFile = AskListFile();
  if (listFile.empty()) return;
  // Depth lists carry no flags or projection, so the file name is appended directly.
  lists.depthImageListFiles.push_back(listFile);
  RefreshViews();
}

void ProjectDefinitionFrame::OnAddAmplitudeList(wxCommandEvent&) {
  const std::string listFile = AskListFile();
  if (listFile.empty()) return;
  lists.amplitudeImageListFiles.push_back(listFile);
  RefreshViews();
}

void ProjectDefinitionFrame::OnRemoveCCDList(wxCommandEvent&) {
  const int index = AskRemoval(ccdListNames);
  // With entries first, second and third, choosing index 1 removes second; the views are rebuilt
  // only when the removal reports success.
  if (index >= 0 && lists.RemoveCCDCamera(static_cast<std::size_t>(index))) RefreshViews();
}

void ProjectDefinitionFrame::OnRemoveIntensityList(wxCommandEvent&) {
  const int index = AskRemoval(intensityListNames);
  if (index >= 0 && lists.RemoveIntensityCamera(static_cast<std::size_t>(index))) RefreshViews();
}

void ProjectDefinitionFrame::OnRemoveDepthList(wxCommandEvent&) {
  const int index = AskRemoval(depthListNames);
  // Depth and amplitude lists are erased here directly, so the index is checked against the
  // vector's size first.
  if (index < 0 || static_cast<std::size_t>(index) >= lists.depthImageListFiles.size()) return;
  lists.depthImageListFiles.erase(lists.depthImageListFiles.begin() + index);
  RefreshViews();
}

void ProjectDefinitionFrame::OnRemoveAmplitudeList(wxCommandEvent&) {
  const int index = AskRemoval(amplitudeListNames);
  if (index < 0 || static_cast<std::size_t>(index) >= lists.amplitudeImageListFiles.size()) {
    return;
  }
  lists.amplitudeImageListFiles.erase(lists.amplitudeImageListFiles.begin() + index);
  RefreshViews();
}

// Every failure before the corners step returns early and leaves the window shown and modal, so
// the user can correct it and press OK again.
void ProjectDefinitionFrame::OnOK(wxCommandEvent&) {
  const ProjectSettings shown = ReadControls();
  AcceptedProject accepted;
  // An empty string means the project passed and `accepted` has been filled; otherwise the string
  // is the message shown.
  const std::string problem = CheckProject(lists, shown, accepted);
  if (!problem.empty()) {
    dialogs::ShowMessage(this, ToWx(problem), "Error");
    return;
  }
  if (parentFrame == nullptr) {
    dialogs::ShowMessage(this, "Wrong parent class!", "Error");
    return;
  }
  if (parentFrame->SetProject(accepted) != 0) {
    dialogs::ShowMessage(this, "Something is wrong, check configuration!", "Error");
    return;
  }
  // The corners file is loaded only after SetProject has succeeded; a failure only reports, and
  // the window still closes.
  if (!shown.cornersFile.empty() && parentFrame->LoadCorners(shown.cornersFile) < 0) {
    dialogs::ShowMessage(this, "Loading of corners failed! Check them!", "Error");
  }
  // The modal phase ends before hiding, so the main window is enabled again when this window
  // disappears.
  MakeModal(false);
  Hide();
}

void ProjectDefinitionFrame::OnCancel(wxCommandEvent&) {
  MakeModal(false);
  Hide();
  // Nothing has been set up yet: the program ends with its event loop.
  if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
}

// The close box is handled as Cancel; since the handler does not destroy the window, the frame is
// only hidden.
void ProjectDefinitionFrame::OnCloseWindow(wxCloseEvent&) {
  wxCommandEvent cancel;
  OnCancel(cancel);
}

void ProjectDefinitionFrame::OnSaveProject(wxCommandEvent&) {
  std::string path = dialogs::AskFile(this, _("Save Calibration Project"), kProjectFilter,
                                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (path.empty()) return;
  // The extension is made ".dcp": "saved.DCP" becomes "saved.dcp", and "p" becomes "p.dcp".
  path = WithExtension(path, ".dcp");
  if (XMLWrite(path, 0, true) != 0) {
    dialogs::ShowMessage(this, "Could not save:" + ToWx(path), "Error");
  }
}

void ProjectDefinitionFrame::OnLoadProject(wxCommandEvent&) {
  const std::string path =
      dialogs::AskFile(this, _("Load Calibration Project"), kProjectFilter, wxFD_OPEN);
  if (path.empty()) return;
  // Only a negative result counts as a failed read; ProjectLoadFailure turns it and `readProblem`
  // into the message shown.
  const int result = XMLRead(path);
  if (result < 0) {
    dialogs::ShowMessage(this, ToWx(ProjectLoadFailure(path, result, readProblem)), "Error");
    return;
  }
  // After a successful load the title shows the loaded file's path.
  SetTitle(ToWx(path));
}

// Nothing is written if either dialog is cancelled; otherwise each chosen image is written to the
// list file.
void ProjectDefinitionFrame::OnCreateImageList(wxCommandEvent&) {
  const std::vector<std::string> images = dialogs::AskFiles(
      this, _("Select Images"),
      "Image files (*.kov;*.pgm;*.ppm;*.jpg)|*.kov;*.pgm;*.ppm;*.jpg|All files (*.*)|*.*");
  if (images.empty()) return;
  std::string path = dialogs::AskFile(this, _("Save List File"),
                                      "KOV image  list file (*.lst)|*.lst|All files (*.*)|*.*",
                                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (path.empty()) return;
  // The name is forced to ".lst": "made.txt" becomes "made.lst".
  path = WithExtension(path, ".lst");
  if (WriteImageListFile(path, images) != 0) {
    dialogs::ShowMessage(this, "Could not write:" + ToWx(path), "Error");
  }
}

void ProjectDefinitionFrame::OnLoadCorners(wxCommandEvent&) {
  const std::string path =
      dialogs::AskFile(this, _("Select Corners File"),
                       "Corners file (*.corners)|*.corners|All files (*.*)|*.*", wxFD_OPEN);
  if (!path.empty()) cornersFileText->ChangeValue(ToWx(path));
}

void ProjectDefinitionFrame::OnClearCorners(wxCommandEvent&) {
  cornersFileText->Clear();
}

void ProjectDefinitionFrame::OnHelp(wxCommandEvent&) {
  dialogs::ShowManual(this);
}

}  // namespace KOV
