#include "Tools/calibration/gui/DepthCalibrationFrame.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/thread.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "Base/Common/FileHandling.h"
#include "Tools/calibration/gui/AppIcon.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ImageListFrame.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"

namespace KOV {

using dialogs::ToWx;

const char* const kProgramVersion = "0.8.12";

int DepthCalibrationFrame::seriesCounter = 0;

namespace {

// A tool bar control that keeps the size it is given. GTK themes pad buttons and spin controls
// beyond that size ("Refine", given 60 pixels, took 76), which pushed the last tools off a window
// 900 pixels wide; without the padding the labels still fit the given sizes.
template <class Control>
class ToolBarControl : public Control {
 public:
  template <class... Args>
  explicit ToolBarControl(Args&&... args) : Control(std::forward<Args>(args)...) {
#ifdef __WXGTK3__
    this->GTKApplyCssStyle("* { padding: 0; }");
#endif
  }
};

// The room the size grip takes at the right end of the status bar: a square as high as the bar,
// with a small gap.
int SizeGripWidth(const wxStatusBar* bar) {
  return bar->GetClientSize().y + 2;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(DepthCalibrationFrame, wxFrame)
  EVT_MENU(wxID_ABOUT, DepthCalibrationFrame::OnAbout)
  EVT_TIMER(ID_TIMER, DepthCalibrationFrame::OnTimer)
  EVT_MENU(wxID_EXIT, DepthCalibrationFrame::OnQuit)
  EVT_CHAR(DepthCalibrationFrame::OnChar)
  EVT_BUTTON(ID_NEXT, DepthCalibrationFrame::OnNext)
  EVT_BUTTON(ID_PREVIOUS, DepthCalibrationFrame::OnPrevious)
  EVT_BUTTON(ID_INVALIDATE, DepthCalibrationFrame::OnInvalidate)
  EVT_BUTTON(ID_AUTO, DepthCalibrationFrame::OnAuto)
  EVT_BUTTON(ID_APPROXIMATE, DepthCalibrationFrame::OnApproximate)
  EVT_BUTTON(ID_EXTRACT, DepthCalibrationFrame::OnExtract)
  EVT_BUTTON(ID_REFINE, DepthCalibrationFrame::OnRefine)
  EVT_BUTTON(ID_ROTATE, DepthCalibrationFrame::OnRotate)
  EVT_BUTTON(ID_CALIBRATE, DepthCalibrationFrame::OnCalibrate)
  EVT_MENU(ID_SAVE_CORNERS, DepthCalibrationFrame::OnSaveCorners)
  EVT_MENU(ID_SAVE_PROJECT_MENU, DepthCalibrationFrame::OnSaveProject)
  EVT_MENU(ID_LOAD_PROJECT_MENU, DepthCalibrationFrame::OnLoadProject)
  EVT_MENU(ID_LOAD_CORNERS, DepthCalibrationFrame::OnLoadCorners)
  EVT_MENU(ID_SHOW_IMAGE_LIST, DepthCalibrationFrame::OnShowImageList)
  EVT_MENU(ID_SHOW_REPROJECTION, DepthCalibrationFrame::OnShowReprojection)
  EVT_MENU(ID_SAVE_REPROJECTION, DepthCalibrationFrame::OnSaveReprojection)
  EVT_MENU(ID_SAVE_RIG, DepthCalibrationFrame::OnSaveRig)
  EVT_MENU(ID_SAVE_VRML, DepthCalibrationFrame::OnSaveVRML)
  EVT_MENU(ID_SHOW_DEPTH_CALIBRATION, DepthCalibrationFrame::OnShowDepthCalibration)
  EVT_MENU(ID_ANALYSE_DEPTH_ERROR, DepthCalibrationFrame::OnAnalyseDepthError)
  EVT_MENU(ID_SAVE_VRML_DURING_CALIBRATION, DepthCalibrationFrame::OnSaveVRMLDuringCalibration)
  EVT_MENU(ID_AUTO_INVALIDATE, DepthCalibrationFrame::OnAutoInvalidate)
  EVT_MENU(ID_SAVE_IMAGES_WITH_POSES, DepthCalibrationFrame::OnSaveImagesWithPoses)
  EVT_MENU(ID_ALL_CORNERS, DepthCalibrationFrame::OnSelectAllCorners)
  EVT_SPINCTRL(ID_RESCALE, DepthCalibrationFrame::OnRescaleImage)
  EVT_BUTTON(ID_PAUSE, DepthCalibrationFrame::OnPause)
  EVT_SIZE(DepthCalibrationFrame::OnSize)
  EVT_MENU(ID_HELP_MENU, DepthCalibrationFrame::OnHelp)
  EVT_CLOSE(DepthCalibrationFrame::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

DepthCalibrationFrame::DepthCalibrationFrame(const wxString& title, const wxPoint& pos,
                                             const wxSize& size, const std::string& projectFile)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"),
      timer(this, ID_TIMER) {
  seriesCounter = 0;
  DepthCalibration::SetReporter(&reporter_);
  SetIcon(AppIcon());

  reprojectionFrame =
      new ReprojectionFrame(this, "Reprojection", wxPoint(0, 0), wxSize(800, 600), false, nullptr);
  depthAnalysisFrame = new ReprojectionFrame(this, "DepthAnalysis", wxPoint(0, 0), wxSize(800, 600),
                                             true, &estimator);
  checkerboardCanvas = new TARV::ImageCanvasCheckerboardExtract(
      this, nullptr, 1, wxID_ANY, wxPoint(0, 0), wxSize(800, 600),
      wxHSCROLL | wxVSCROLL | wxNO_FULL_REPAINT_ON_RESIZE, "CheckerboardExtract");
  checkerboardCanvas->SetKeepScrollPosition(true);
  checkerboardCanvas->Hide();
  glCanvas = new ContextWX(this, ID_CONTEXT, wxDefaultPosition, wxSize(740, 540), 0, "context");
  glCanvas->Hide();
  reprojectionFrame->Hide();
  depthAnalysisFrame->Hide();

  CreateMenus();
  CreateToolBar_();

  wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_NORMAL, 'n', ID_NEXT),
                               wxAcceleratorEntry(wxACCEL_NORMAL, 'p', ID_PREVIOUS)};
  SetAcceleratorTable(wxAcceleratorTable(2, keys));

  auto* sizer = new wxFlexGridSizer(1, 1, 0, 0);
  sizer->AddGrowableRow(0);
  sizer->AddGrowableCol(0);
  sizer->Add(checkerboardCanvas, 1, wxEXPAND | wxALL, 5);

  EnableCornerSelection(false);
  calibrateButton->Enable(false);
  pauseButton->Enable(false);

  projectFrame =
      new ProjectDefinitionFrame(this, "Project Properties", wxDefaultPosition, wxSize(820, 650));
  projectFrame->MakeModal(true);
  if (!projectFile.empty()) {
    const int result = projectFrame->XMLRead(projectFile);
    if (result < 0) {
      dialogs::ShowMessage(projectFrame,
                           ToWx(ProjectLoadFailure(projectFile, result, projectFrame->readProblem)),
                           "Error");
    }
  }

  checkerboardCanvas->Show();
  SetSizer(sizer, true);
  // A message too long for its field, such as a long path, loses its middle, not its end
  // (the file name); the whole text is the field's tip.
  CreateStatusBar(
      2, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_MIDDLE | wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE);
  CloseProgressField();
  FitAroundToolBar(wxSize(850, 600));
  timer.Start(timerInterval);
}

DepthCalibrationFrame::~DepthCalibrationFrame() {
  timer.Stop();
  DepthCalibration::SetReporter(nullptr);
  delete glCanvas;
  glCanvas = nullptr;
  scene.reset();
  if (projectFrame != nullptr) {
    projectFrame->MakeModal(false);
    projectFrame = nullptr;
  }
}

void DepthCalibrationFrame::CreateMenus() {
  auto* file = new wxMenu;
  file->Append(ID_SAVE_VRML, "Save VRML", "");
  file->AppendCheckItem(ID_SAVE_VRML_DURING_CALIBRATION, "&Save VRML during Calibration",
                        "Save VRML during Calibration");
  file->Append(ID_SAVE_PROJECT_MENU, "Save Project", "");
  file->AppendSeparator();
  file->Append(wxID_EXIT, "E&xit", "");

  auto* calibration = new wxMenu;
  calibration->Append(ID_SAVE_RIG, "Save &Rig", "");
  calibration->Append(ID_SAVE_IMAGES_WITH_POSES, "Save &Images with Poses", "");

  auto* depth = new wxMenu;
  depth->Append(ID_ANALYSE_DEPTH_ERROR, "&Analyse Depth Error", "");
  depth->Append(ID_SHOW_DEPTH_CALIBRATION, "Show &Depth Calibration", "");

  auto* corners = new wxMenu;
  saveCornersItem = new wxMenuItem(corners, ID_SAVE_CORNERS, "&Save Corners", "");
  loadCornersItem = new wxMenuItem(corners, ID_LOAD_CORNERS, "&Load Corners", "");
  corners->Append(loadCornersItem);
  corners->Append(saveCornersItem);
  autoInvalidateItem =
      corners->AppendCheckItem(ID_AUTO_INVALIDATE, "&Auto Invalidate Images",
                               "Automatically invalidate images where no corners can be detected.");
  allCornersItem = corners->AppendCheckItem(
      ID_ALL_CORNERS, "All Corners",
      "Toggle whether to select all corners or only select the 4 outer corners and interpolate "
      "the others.");

  auto* imageList = new wxMenu;
  showImageListItem =
      imageList->AppendCheckItem(ID_SHOW_IMAGE_LIST, "Show Image List", "Show Image List");
  showImageListItem->Check(true);

  auto* reprojection = new wxMenu;
  reprojection->AppendCheckItem(ID_SHOW_REPROJECTION, "&Show Reprojection", "Show Reprojection");
  reprojection->AppendCheckItem(ID_SAVE_REPROJECTION, "Save &Reprojection", "Save Reprojection");

  auto* help = new wxMenu;
  help->Append(ID_HELP_MENU, "&Help", "");
  help->Append(wxID_ABOUT, "&About...", "");

  auto* bar = new wxMenuBar;
  bar->Append(file, "&File");
  bar->Append(calibration, "&Calibration");
  bar->Append(depth, "&DepthCalibration");
  bar->Append(corners, "&Corners");
  bar->Append(imageList, "&ImageList");
  bar->Append(reprojection, "&Reprojection");
  bar->Append(help, "?");
  SetMenuBar(bar);
}

void DepthCalibrationFrame::CreateToolBar_() {
  wxToolBar* bar = CreateToolBar();
  // A button is as wide as the widest label it shows ("Auto"/"Pause", "Pause"/"Continue"):
  // a label grown past the width pushed the last tools off the bar.
  const auto button = [bar](int id, std::initializer_list<const char*> labels, int width,
                            const char* tip) {
    wxButton* b = new ToolBarControl<wxButton>(bar, id, *labels.begin(), wxDefaultPosition,
                                               wxSize(width, 30), 0);
    // The button's best size is the toolkit's default width at least; the label's own width
    // and the button's frame are what must fit.
    constexpr int kFrame = 6;
    for (const char* label : labels) width = std::max(width, b->GetTextExtent(label).x + kFrame);
    b->SetMinSize(wxSize(width, 30));
    b->SetSize(wxSize(width, 30));
    b->SetToolTip(tip);
    return b;
  };
  nextButton = button(ID_NEXT, {"Next"}, 60, "Go to next image.");
  previousButton = button(ID_PREVIOUS, {"Previous"}, 75, "Go to previous image.");
  extractButton = button(ID_EXTRACT, {"Extract"}, 60, "Extract checkerboard corners in image.");
  refineButton = button(ID_REFINE, {"Refine"}, 60, "Refine corners using corner detector.");
  rotateButton = button(ID_ROTATE, {"Rotate"}, 60, "Rotate corners in current image.");
  invalidateButton = button(ID_INVALIDATE, {"Invalidate"}, 75,
                            "Mark current image as invalid, e.g. because not all corners are "
                            "visible in the image.");
  autoButton = button(ID_AUTO, {"Auto", "Pause"}, 60,
                      "Automatically extract checkerboard corners in all images. Stops if "
                      "corners are not found in an image.");
  rescaleSpin = new ToolBarControl<wxSpinCtrl>(bar, ID_RESCALE, "10", wxDefaultPosition,
                                               wxSize(60, 30), wxSP_ARROW_KEYS, 1, 60, 10);
  rescaleSpin->SetToolTip("Rescale image for corners selection.");
  auto* rescaleText = new wxStaticText(bar, ID_RESCALE_TEXT, " Rescale");
  approximateButton = button(ID_APPROXIMATE, {"Approximate"}, 93,
                             "Approximate the intrinsic and extrinsic parameters of all cameras. "
                             "Only possible after detection of all corners in all images.");
  calibrateButton = button(ID_CALIBRATE, {"Calibrate"}, 75,
                           "Refine the intrinsic and extrinsic parameters of all cameras. Done "
                           "in two steps, first refine on reprojected corners, then on rendered "
                           "images.");
  pauseButton = button(ID_PAUSE, {"Pause", "Continue"}, 60, "Pause/Continue computation.");

  for (wxControl* control :
       {static_cast<wxControl*>(previousButton), static_cast<wxControl*>(nextButton),
        static_cast<wxControl*>(extractButton), static_cast<wxControl*>(refineButton),
        static_cast<wxControl*>(rotateButton), static_cast<wxControl*>(invalidateButton),
        static_cast<wxControl*>(autoButton)}) {
    bar->AddControl(control);
  }
  bar->AddSeparator();
  bar->AddControl(rescaleSpin);
  bar->AddControl(rescaleText);
  bar->AddSeparator();
  bar->AddControl(approximateButton);
  bar->AddControl(calibrateButton);
  bar->AddSeparator();
  bar->AddControl(pauseButton);
  bar->Realize();
}

void DepthCalibrationFrame::FitAroundToolBar(const wxSize& minimum) {
  SetMinSize(minimum);
  Layout();
  Fit();
  // The tool bar is no part of the sizer, and GTK drops the tools that do not fit: the fitted
  // window is made wide enough for all of them and may not be made narrower than that.
  const wxSize client = GetClientSize();
  const int toolBarWidth = GetToolBar()->GetBestSize().x;
  if (client.x < toolBarWidth) SetClientSize(toolBarWidth, client.y);
  SetMinSize(wxSize(std::max(minimum.x, GetSize().x), minimum.y));
}

void DepthCalibrationFrame::EnableCornerSelection(bool enable) {
  for (wxWindow* control :
       {static_cast<wxWindow*>(nextButton), static_cast<wxWindow*>(previousButton),
        static_cast<wxWindow*>(approximateButton), static_cast<wxWindow*>(autoButton),
        static_cast<wxWindow*>(refineButton), static_cast<wxWindow*>(rotateButton),
        static_cast<wxWindow*>(extractButton), static_cast<wxWindow*>(invalidateButton),
        static_cast<wxWindow*>(rescaleSpin)}) {
    control->Enable(enable);
  }
  allCornersItem->Enable(enable);
  autoInvalidateItem->Enable(enable);
}

void DepthCalibrationFrame::Reporter::ShowError(const std::string& text) {
  if (wxThread::IsMain()) {
    dialogs::ShowMessage(window_, dialogs::ToWx(text), "Error");
  } else {
    window_->CallAfter([this, text]() { ShowError(text); });
  }
}

void DepthCalibrationFrame::SetStatus(std::string text, int field) {
  wxStatusBar* bar = GetStatusBar();
  if (bar == nullptr) return;
  const wxString shown = ToWx(text);
  if (field == 1) {
    // The run's progress ends in the improvement and the time so far, which two equal fields
    // cut off: its field grows to hold it, the window's own messages keep the rest. The field
    // keeps a margin on either side of its text, and the size grip takes its right end.
    constexpr int kTextMargins = 6;
    const int needed = bar->GetTextExtent(shown).x + kTextMargins + SizeGripWidth(bar);
    if (needed > progressFieldWidth_) {
      progressFieldWidth_ = needed;
      const int widths[] = {-1, needed};
      bar->SetStatusWidths(2, widths);
    }
  }
  bar->SetStatusText(shown, field);
}

void DepthCalibrationFrame::CloseProgressField() {
  progressFieldWidth_ = 0;
  wxStatusBar* bar = GetStatusBar();
  if (bar == nullptr) return;
  // What is left is the corner of the size grip, which the last field's text keeps clear of.
  const int widths[] = {-1, SizeGripWidth(bar)};
  bar->SetStatusWidths(2, widths);
  bar->SetStatusText("", 1);
}

void DepthCalibrationFrame::UncheckShowImageList() {
  showImageListItem->Check(false);
}

void DepthCalibrationFrame::OnAbout(wxCommandEvent&) {
  const wxString text = wxString("KOVTrellan\nVersion:") + kProgramVersion + "\nDate:" + __DATE__ +
                        "\nAuthors: " + "the KOV Trellan developers" +
                        " \nPlease consult the manual at:\n " + ToWx(dialogs::ManualPath()) +
                        "\nPlease report bugs to " + "kov-trellan@example.org";
  dialogs::ShowMessage(this, text, "About", wxICON_INFORMATION);
}

void DepthCalibrationFrame::OnHelp(wxCommandEvent&) {
  dialogs::ShowManual(this);
}

void DepthCalibrationFrame::OnChar(wxKeyEvent& event) {
  // With Ctrl or Alt it may be a menu's shortcut or mnemonic, which the toolkit matches only
  // after the window has let the key go: consumed here, Ctrl+Q and Alt+F did nothing.
  if (event.HasAnyModifiers()) {
    event.Skip();
    return;
  }
  wxBell();
}

void DepthCalibrationFrame::OnSize(wxSizeEvent& event) {
  if (checkerboardCanvas != nullptr) {
    checkerboardCanvas->SetSize(GetClientSize());
  }
  event.Skip();
}

void DepthCalibrationFrame::OnAutoInvalidate(wxCommandEvent& event) {
  autoInvalidate = autoInvalidateItem->IsChecked();
  event.Skip();
}

void DepthCalibrationFrame::OnSaveVRMLDuringCalibration(wxCommandEvent&) {
  saveVRMLDuringCalibration = !saveVRMLDuringCalibration;
}

void DepthCalibrationFrame::OnShowReprojection(wxCommandEvent& event) {
  showReprojection = event.IsChecked();
  estimator.publishDisplayImage = showReprojection;
  // The estimator publishes only new images: after a run the window shows its last one again.
  if (!showReprojection) {
    reprojectionFrame->Hide();
  } else if (reprojectionFrame->HasImage()) {
    reprojectionFrame->ShowBeside(this);
  }
}

void DepthCalibrationFrame::OnSaveReprojection(wxCommandEvent& event) {
  estimator.saveDebugImages = event.IsChecked();
}

void DepthCalibrationFrame::OnShowImageList(wxCommandEvent&) {
  if (imageListFrame != nullptr) imageListFrame->Show(showImageListItem->IsChecked());
}

void DepthCalibrationFrame::OnSaveProject(wxCommandEvent&) {
  wxCommandEvent empty;
  projectFrame->OnSaveProject(empty);
}

void DepthCalibrationFrame::OnLoadProject(wxCommandEvent&) {
  wxCommandEvent empty;
  projectFrame->OnLoadProject(empty);
  projectFrame->MakeModal(true);
}

void DepthCalibrationFrame::OnSaveVRML(wxCommandEvent&) {
  if (!scene) {
    dialogs::ShowMessage(this, "No VRML available", "Error");
    return;
  }
  std::string path = dialogs::AskFile(this, "Save VRML", "VRML files (*.wrl)|*.wrl",
                                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (path.empty()) return;
  path = WithExtension(path, ".wrl");
  if (scene->VRMLOut(path) != 0) {
    dialogs::ShowMessage(this, "Could not save:" + ToWx(path), "Error");
  }
}

}  // namespace KOV
