#pragma once
// The main window of the program and the owner of the calibration: the checkerboard canvas for
// corner selection (later the 3-D view of the rig), the menus, the tool bar of the workflow, the
// status bar (field 0: the window's progress, field 1: the estimator's), the 100 ms timer that
// polls the estimator, and the side windows (project, image list, reprojection and depth
// analysis). The state of the calibration is the CalibrationState base; the work on it is done
// by the classes of the workflow folder, which the window wires to its menus and boxes:
// ProjectSetup sets it up from the accepted project, CornerWorkflow steps through the images and
// keeps their corners, ApproximationDriver approximates the cameras, EstimatorFeed and
// CalibrationRunDriver drive a run, ResultExport writes its results.
//
// The window is created hidden with the project window modal in front of it; the project
// set-up shows it.
//
// Source files by concern: DepthCalibrationFrame.cpp (construction, menus, small handlers),
// DepthCalibrationFrameSetup.cpp (project set-up), DepthCalibrationFrameCorners.cpp (showing
// images and the corner workflow), DepthCalibrationFrameRun.cpp (feed, start, timer, pause,
// quit), DepthCalibrationFrameScene.cpp (the OpenGL 3-D view that replaces the checkerboard
// canvas).

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "Filter/Rescale.h"
#include "GLviewer/ContextWX.h"
#include "GLviewer/GLProjection.h"
#include "GLviewer/SceneBGImage.h"
#include "GLviewer/SceneThreeDOutWrapper.h"
#include "GLviewer/TrackballControl.h"
#include "Gui/ICECCallbackInterface.h"
#include "Gui/ImageCanvasCheckerboardExtract.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/gui/ProjectDefinitionFrame.h"
#include "Tools/calibration/project/CalibrationState.h"
#include "Tools/calibration/workflow/CalibrationRunDriver.h"
#include "Tools/calibration/workflow/CornerWorkflow.h"
#include "Tools/calibration/workflow/EstimatorFeed.h"
#include "Tools/calibration/workflow/ResultExport.h"
#include "Utils/ThreeDOut.h"

namespace KOV {

class ImageListFrame;
class ReprojectionFrame;

/// Window identifiers of the main window's controls, menu items and timer.
enum MainWindowId {
  ID_APPROXIMATE = 8000,
  ID_CONTEXT = 8001,
  ID_TIMER = 8002,
  ID_NEXT = 8003,
  ID_PREVIOUS = 8004,
  ID_INVALIDATE = 8005,
  ID_ALL_CORNERS = 8006,
  ID_EXTRACT = 8007,
  ID_CALIBRATE = 8008,
  ID_SAVE_CORNERS = 8009,
  ID_LOAD_CORNERS = 8010,
  ID_ROTATE = 8011,
  ID_SHOW_REPROJECTION = 8013,
  ID_SAVE_REPROJECTION = 8014,
  ID_SAVE_RIG = 8015,
  ID_ANALYSE_DEPTH_ERROR = 8016,
  ID_PAUSE = 8017,
  ID_SHOW_IMAGE_LIST = 8020,
  ID_SHOW_DEPTH_CALIBRATION = 8021,
  ID_SAVE_VRML = 8022,
  ID_SAVE_VRML_DURING_CALIBRATION = 8023,
  ID_RESCALE = 8024,
  ID_SAVE_IMAGES_WITH_POSES = 8025,
  ID_SAVE_PROJECT_MENU = 8026,
  ID_LOAD_PROJECT_MENU = 8027,
  ID_RESCALE_TEXT = 8028,
  ID_AUTO = 8029,
  ID_HELP_MENU = 8030,
  ID_AUTO_INVALIDATE = 8031,
  ID_REFINE = 8032,
};

/// The program's version as its windows show it.
extern const char* const kProgramVersion;

class DepthCalibrationFrame : public wxFrame,
                              public TARV::ICECCallbackInterface,
                              public ProjectReceiver,
                              public CalibrationState {
 public:
  DepthCalibrationFrame(const wxString& title, const wxPoint& pos, const wxSize& size,
                        const std::string& projectFile);
  ~DepthCalibrationFrame() override;

  /// Shows `text` in status-bar field `field` (0 or 1); nothing without a status bar. Field 1
  /// grows to hold its text.
  void SetStatus(std::string text, int field);
  /// Empties status-bar field 1 and gives its room back to field 0: no run shows its progress
  /// before it starts or once it has ended.
  void CloseProgressField();
  /// Unchecks "Show Image List" (the image list window's Close button hid it).
  void UncheckShowImageList();

  // ---- project set-up -------------------------------------------------------------------
  int SetProject(const AcceptedProject& project) override;
  /// Loads a corners file; -1 when it cannot be read whole (the project's corners stay).
  int LoadCorners(const std::string& path) override;
  /// Writes the corners file; -1 (after an "Error" box) when it cannot be written.
  int SaveCorners(const std::string& path);
  void SetPatternParameters(int across, int down, double size, int topLeftBlackFlag);

  // ---- corner workflow -------------------------------------------------------------------
  void CheckerboardSelected(TARV::CornerList& corners, bool fourOuterCornersOnly,
                            bool success) override;
  /// Shows the image of row `row` of the image list for corner selection; the automatic mode
  /// stops.
  void SelectImage(int row);
  bool AllImagesDone() const { return CalibrationState::AllImagesDone(); }

  // ---- approximation ------------------------------------------------------------------------
  /// Approximates every camera; 0, or -1 when corner selection is not finished.
  int Approximate();

  // ---- calibration run ---------------------------------------------------------------------
  /// Relative poses of the rig, the estimator's feed and the first read-back.
  void PrepareCalibration();
  /// 1 when fed before, 0 after the feed, -2 without any camera ("No Cameras!").
  int PrepareDepthCalibrationProc_();
  /// One tick of a running calibration: status, failure, new results, the end, the
  /// reprojection window.
  void Tick();

  // ---- result export -------------------------------------------------------------------
  /// Writes the rig (first camera at the identity, the others relative to it) as a ".proj"
  /// file; -1 when it cannot be written, after an "Error" box when `report` is set.
  int SaveRig(std::string fileName, bool report = true);
  /// Saves every CCD image, PMD depth image and PMD amplitude image into a chosen directory
  /// with its camera in its meta data.
  void SaveImagesWithPoses();
  /// Before the approximation: asks whether to write the set-up cameras all the same (`what`
  /// names the saving); true when there is an estimate or the user says yes.
  bool ConfirmNothingEstimated(const wxString& what);
  /// After a run that failed: asks whether to write the estimate before the failure.
  bool ConfirmFailedEstimate(const wxString& what);

  // ---- 3-D view ------------------------------------------------------------------------
  void UpdateVisualization(bool clear, const TARV::ColorRGBA& ccdColour,
                           const TARV::ColorRGBA& pmdColour);
  void ShowImageInScene(std::string name, int row);

  // ---- owned objects ---------------------------------------------------------------------
  TARV::Rescale<unsigned char, unsigned char> rescaleFilter;
  DepthCalibration estimator;
  wxTimer timer;
  int timerInterval = 100;
  /// Numbers the series files of a calibration run; counts from 0 in every main window.
  static int seriesCounter;

  TARV::ImageCanvasCheckerboardExtract* checkerboardCanvas = nullptr;
  ReprojectionFrame* reprojectionFrame = nullptr;
  ReprojectionFrame* depthAnalysisFrame = nullptr;
  ProjectDefinitionFrame* projectFrame = nullptr;
  ImageListFrame* imageListFrame = nullptr;
  std::unique_ptr<TARV::ThreeDOut> scene;
  /// The 3-D view: hidden until the first approximation puts it in the checkerboard canvas's
  /// place. The canvas only points to the objects below; it is destroyed first.
  ContextWX* glCanvas = nullptr;
  SceneThreeDOutWrapper sceneWrapper;
  SceneBGImage backgroundImage;
  std::unique_ptr<GLProjection> viewCamera;
  TrackballControl trackball;

  wxButton *nextButton = nullptr, *previousButton = nullptr, *extractButton = nullptr,
           *refineButton = nullptr, *rotateButton = nullptr, *invalidateButton = nullptr,
           *autoButton = nullptr, *approximateButton = nullptr, *calibrateButton = nullptr,
           *pauseButton = nullptr;
  wxSpinCtrl* rescaleSpin = nullptr;
  wxMenuItem *saveCornersItem = nullptr, *loadCornersItem = nullptr, *autoInvalidateItem = nullptr,
             *allCornersItem = nullptr, *showImageListItem = nullptr;

  // ---- event handlers ---------------------------------------------------------------------
  virtual void OnTimer(wxTimerEvent& event);
  virtual void OnQuit(wxCommandEvent& event);
  virtual void OnClose(wxCloseEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  void OnChar(wxKeyEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnNext(wxCommandEvent& event);
  void OnPrevious(wxCommandEvent& event);
  void OnInvalidate(wxCommandEvent& event);
  void OnAuto(wxCommandEvent& event);
  void OnExtract(wxCommandEvent& event);
  void OnRotate(wxCommandEvent& event);
  void OnSelectAllCorners(wxCommandEvent& event);
  void OnRescaleImage(wxSpinEvent& event);
  void OnAutoInvalidate(wxCommandEvent& event);
  void OnSaveVRMLDuringCalibration(wxCommandEvent& event);
  void OnShowReprojection(wxCommandEvent& event);
  void OnSaveReprojection(wxCommandEvent& event);
  void OnShowImageList(wxCommandEvent& event);
  void OnSaveProject(wxCommandEvent& event);
  void OnLoadProject(wxCommandEvent& event);
  void OnSaveVRML(wxCommandEvent& event);
  void OnPause(wxCommandEvent& event);
  void OnApproximate(wxCommandEvent& event);
  void OnCalibrate(wxCommandEvent& event);
  void OnRefine(wxCommandEvent& event);
  void OnSaveImagesWithPoses(wxCommandEvent& event);
  void OnAnalyseDepthError(wxCommandEvent& event);
  void OnSaveRig(wxCommandEvent& event);
  void OnShowDepthCalibration(wxCommandEvent& event);
  void OnSaveCorners(wxCommandEvent& event);
  void OnLoadCorners(wxCommandEvent& event);

 private:
  void CreateMenus();
  void CreateToolBar_();
  /// Fits the window to its contents with at least `minimum`, never narrower than the tool bar
  /// with all its tools; the result is the window's minimum size.
  void FitAroundToolBar(const wxSize& minimum);
  /// Gives the checkerboard canvas the pattern's corner counts.
  void ShowPatternSize();
  /// Enables or disables the controls of corner selection.
  void EnableCornerSelection(bool enable);
  /// Finds the corners of the shown image; the automatic mode stops with a message where the
  /// board is not found.
  void ExtractCorners();
  /// Shows the current image of `kind` for corner selection: its corners when it is processed
  /// (the next image then in the automatic mode), else the search for them (always when
  /// `extract`).
  void ShowImage(CameraKind kind, bool extract);
  /// Steps to the next image and shows it.
  void ShowNext();
  /// Ends the automatic mode.
  void StopAuto();
  /// The current image again (PMD side, else CCD side); false without images.
  bool ShowCurrentImage(bool extract);
  /// Loads an image in RGB for the screen; the result of DepthCalibration::LoadImage.
  static int LoadRGBImage(const std::string& name, TARV::Image<unsigned char>& image);
  /// Loads and shows an image at the display scale; false when it cannot be loaded.
  bool PresentImage(const std::string& name, ImageSize& size, bool stretch);
  /// The rule of rig shots for the image just shown; false when selection must not start. The
  /// automatic mode steps over an image the shot's invalidation marked, and stops with a box at
  /// one it cannot use otherwise.
  bool ApplyShotRule(CameraKind kind, unsigned camera, unsigned image);
  /// Marks an image done or failed in the image list window.
  void MarkImage(const ImageRef& ref, bool done);
  /// Shows what a step through the images came to.
  void ShowStep(CornerWorkflow::Shown shown);
  void ShowLastImageReached();
  /// Puts the 3-D view in the checkerboard canvas's place, setting it up the first time.
  void SwitchTo3DView();
  /// Makes the canvas current, fits it to the client area and repaints it.
  void Refresh3DView();
  /// Fits the view to the 3-D view's new size and repaints it.
  void On3DViewSize(wxSizeEvent& event);

  // Shows the estimator's messages for the user in "Error" boxes on the GUI thread.
  class Reporter : public DepthCalibrationReporter {
   public:
    explicit Reporter(wxWindow* window) : window_(window) {}
    void ShowError(const std::string& text) override;

   private:
    wxWindow* window_;
  };
  Reporter reporter_{this};

  CornerWorkflow corners_{*this};
  EstimatorFeed feed_{*this, estimator};
  CalibrationRunDriver run_{*this, estimator, feed_};
  ResultExport results_{*this, estimator};
  /// The width of status-bar field 1, grown to the longest progress text shown in it.
  int progressFieldWidth_ = 0;
  bool quitting_ = false;
  bool inTick_ = false;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace KOV
