/*
 * Drive the project window through its buttons, with a Receiver frame standing in for the main
 * window and recording what OK hands it. FileAnswers scripts the file dialogs by caption, and
 * DialogRecorder records the message boxes and answers them in turn. Each test starts with the
 * window modal over a shown main frame, and TearDown ends the modal phase and destroys main
 * together with its child window. Files are written to the process scratch folder.
 */
#include "Tools/calibration/gui/ProjectDefinitionFrame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/sizer.h>

#include <fstream>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/Dialogs.h"

namespace KOV {
namespace {

using ::testing::ElementsAre;
using testsupport::Click;
using testsupport::DialogRecorder;
using testsupport::FileAnswers;

std::string TempPath(const std::string& name) {
  return TARV::testsupport::ProcessScratchFolder() + "/" + name;
}

// A missing file yields an empty string, which the image-list test uses to see that nothing was
// written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number of lines matters: OK compares the entry counts of the CCD lists, so lists of 3 and 2
// are refused as unequal.
std::string WriteList(const std::string& name, int entries) {
  const std::string path = TempPath(name);
  std::ofstream out(path);
  for (int i = 0; i < entries; ++i) out << "img" << i << ".png\n";
  return path;
}

// Stands in for the main window: records the accepted project.
class Receiver : public wxFrame, public ProjectReceiver {
 public:
  Receiver() : wxFrame(nullptr, wxID_ANY, "main") {}
  // Records the project even when it then returns a failing result, so a refused hand-over still
  // adds to `accepted`.
  int SetProject(const AcceptedProject& project) override {
    accepted.push_back(project);
    return setProjectResult;
  }
  int LoadCorners(const std::string& path) override {
    cornersLoaded.push_back(path);
    // Always fails, so OK always shows the corners failure message whenever a corners file is
    // named.
    return -1;
  }
  std::vector<AcceptedProject> accepted;
  std::vector<std::string> cornersLoaded;
  int setProjectResult = 0;
};

class ProjectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main = new Receiver;
    main->Show();  // a shown window, so that the modal phase has something to disable
    window =
        new ProjectDefinitionFrame(main, "Project Properties", wxDefaultPosition, wxSize(820, 650));
    window->MakeModal(true);
  }
  // Re-enables main before destroying it; the project window is main's child, so it goes with it.
  void TearDown() override {
    window->MakeModal(false);
    main->Destroy();
    TARV::testsupport::Pump(2);
  }
  template <typename T>
  T* Find(const char* name) {
    // Looks controls up by the window names given in CreateControls.
    return dynamic_cast<T*>(window->FindWindow(name));
  }
  // Rows come back top to bottom, with their columns joined by "|".
  std::vector<std::string> ViewRows(const char* name) {
    std::vector<std::string> rows;
    auto* view = Find<wxListCtrl>(name);
    for (long i = 0; i < view->GetItemCount(); ++i) {
      std::string row = dialogs::ToStd(view->GetItemText(i, 0));
      for (int c = 1; c < view->GetColumnCount(); ++c) {
        row += "|" + dialogs::ToStd(view->GetItemText(i, c));
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Adds a CCD list; `spherical` and `projection` answer the two questions.
  void AddCCD(const std::string& list, bool spherical, const std::string& projection) {
    FileAnswers files;
    files.Add("Add Image List", {list});
    if (!projection.empty()) files.Add("Select Projection", {projection});
    DialogRecorder boxes;
    // First the spherical answer, then Yes to "Fix Intrinsics?"; with no projection scripted, the
    // projection dialog is cancelled and the intrinsics stay unfixed.
    boxes.answers = {spherical ? wxID_YES : wxID_NO, wxID_YES};
    Click(window, ID_ADD_CCD_LIST);
    EXPECT_THAT(boxes.shown.size(), 2u);
  }

  Receiver* main = nullptr;
  ProjectDefinitionFrame* window = nullptr;
};

TEST_F(ProjectWindowTest, StartsModalWithTheDefaultControls) {
  EXPECT_TRUE(window->IsShown());
  EXPECT_TRUE(window->IsModal());
  EXPECT_FALSE(main->IsEnabled());
  EXPECT_EQ(ProjectDefinitionFrame::parentFrame, main);
  const ProjectSettings shown = window->ReadControls();
  EXPECT_EQ(shown.xCorners, "7");
  EXPECT_EQ(shown.yCorners, "4");
  EXPECT_EQ(shown.squareSize, "145");
  EXPECT_TRUE(shown.softwareRendering && shown.topLeftBlack && shown.whiteOnly);
  EXPECT_FALSE(shown.intensityCalibration);
  // The default model names are the first entries of the model lists, which ModelChoice
  // preselects.
  EXPECT_EQ(shown.radialDistortionModel, "Bouguet_Radial");
  EXPECT_EQ(shown.depthErrorModel, "Polynom");
  EXPECT_EQ(Find<wxListCtrl>("ccdListView")->GetColumnCount(), 3);
  EXPECT_EQ(Find<wxListCtrl>("depthListView")->GetColumnCount(), 1);
}

TEST_F(ProjectWindowTest, ListsShowLastAddedFirstAndRemoveInOrderOfEntry) {
  AddCCD("/l/first.lst", false, "");
  AddCCD("/l/second.lst", true, "/l/cam.proj");
  AddCCD("/l/third.lst", false, "");
  EXPECT_THAT(ViewRows("ccdListView"),
              ElementsAre("/l/third.lst|false|false", "/l/second.lst|true|true",
                          "/l/first.lst|false|false"));
  {
    DialogRecorder boxes;
    // Index 1 of the names in entry order is second.lst, leaving first and third with no fixed
    // projection.
    boxes.answers = {1};
    Click(window, ID_REMOVE_CCD_LIST);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Remove Camera");
  }
  EXPECT_THAT(window->lists.ccdImageListFiles, ElementsAre("/l/first.lst", "/l/third.lst"));
  EXPECT_THAT(window->lists.ccdFixedProjectionFiles, ElementsAre("NONE", "NONE"));
  {
    DialogRecorder boxes;
    // A cancelled removal dialog removes nothing.
    boxes.answers = {-1};
    Click(window, ID_REMOVE_CCD_LIST);
  }
  EXPECT_EQ(window->lists.ccdImageListFiles.size(), 2u);

  // Yes to "Fix Intrinsics?" and Cancel on the projection dialog records NONE and false.
  {
    FileAnswers files;
    files.Add("Add Image List", {"/l/int.lst"});
    DialogRecorder boxes;
    boxes.answers = {wxID_YES};
    Click(window, ID_ADD_INTENSITY_LIST);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, "Do you want to fix the intrinsic camera parameters?");
  }
  EXPECT_THAT(window->lists.pmdFixedProjectionFiles, ElementsAre("NONE"));
  EXPECT_THAT(ViewRows("intensityListView"), ElementsAre("/l/int.lst|false|false"));
}

TEST_F(ProjectWindowTest, OKShowsEachRefusalAndHandsOnAnAcceptedProject) {
  DialogRecorder boxes;
  // Four refusals in turn: no lists, lists of 3 and 2 files, only 1 corner across, and a square
  // size of 0.
  Click(window, ID_PROJECT_OK);
  window->lists.AddCCDCamera(WriteList("a.lst", 3), false, "");
  window->lists.AddCCDCamera(WriteList("b.lst", 2), false, "");
  Click(window, ID_PROJECT_OK);
  window->lists.ccdImageListFiles[1] = WriteList("b.lst", 3);
  Find<wxTextCtrl>("xCornersText")->ChangeValue("1");
  Click(window, ID_PROJECT_OK);
  Find<wxTextCtrl>("xCornersText")->ChangeValue("9");
  Find<wxTextCtrl>("squareSizeText")->ChangeValue("0");
  Click(window, ID_PROJECT_OK);
  EXPECT_THAT(boxes.Messages(),
              ElementsAre("No image lists given!", "CCD Image lists have unequal number of files!",
                          "The checkerboard needs at least 2 inner corners across and 2 down!",
                          "The square size must be a positive number [mm]!"));
  for (const auto& s : boxes.shown) EXPECT_EQ(s.caption, "Error");
  EXPECT_TRUE(main->accepted.empty());
  EXPECT_TRUE(window->IsModal());

  // SetProject is called but fails, so `accepted` gains one entry and the window stays shown.
  main->setProjectResult = -1;
  Find<wxTextCtrl>("squareSizeText")->ChangeValue("14.5");
  Click(window, ID_PROJECT_OK);
  EXPECT_EQ(boxes.Messages().back(), "Something is wrong, check configuration!");
  EXPECT_TRUE(window->IsShown());

  main->setProjectResult = 0;
  Find<wxTextCtrl>("cornersFileText")->ChangeValue("/c/board.corners");
  Click(window, ID_PROJECT_OK);
  // Two entries: the refused hand-over above and this accepted one.
  ASSERT_EQ(main->accepted.size(), 2u);
  EXPECT_EQ(main->accepted.back().cornersX, 9);
  EXPECT_DOUBLE_EQ(main->accepted.back().squareSize, 14.5);
  EXPECT_THAT(main->cornersLoaded, ElementsAre("/c/board.corners"));
  EXPECT_EQ(boxes.Messages().back(), "Loading of corners failed! Check them!");
  EXPECT_FALSE(window->IsShown());
  EXPECT_FALSE(window->IsModal());
  EXPECT_TRUE(main->IsEnabled());
}

TEST_F(ProjectWindowTest, SaveCompletesTheNameAndLoadFillsTheControls) {
  window->lists.AddCCDCamera("/l/left.lst", false, "");
  Find<wxTextCtrl>("squareSizeText")->ChangeValue("14.5");
  Find<wxChoice>("depthErrorModelCombo")->SetStringSelection("Spline");
  {
    FileAnswers files;
    // The upper-case extension is rewritten, so the file lands at "saved.dcp".
    files.Add("Save Calibration Project", {TempPath("saved.DCP")});
    Click(window, ID_SAVE_PROJECT);
  }
  const std::string text = ReadText(TempPath("saved.dcp"));
  EXPECT_NE(text.find("Squaresize=\"14.5\""), std::string::npos);
  EXPECT_NE(text.find("DepthErrorModel=\"Spline\""), std::string::npos);

  // A second window has the same parent and loads the saved file into fresh controls.
  ProjectDefinitionFrame* other = new ProjectDefinitionFrame(main, "other");
  {
    FileAnswers files;
    files.Add("Load Calibration Project", {TempPath("saved.dcp")});
    Click(other, ID_LOAD_PROJECT);
  }
  EXPECT_EQ(other->GetTitle(), TempPath("saved.dcp"));
  EXPECT_EQ(other->ReadControls().squareSize, "14.5");
  EXPECT_EQ(other->ReadControls().depthErrorModel, "Spline");
  EXPECT_THAT(other->lists.ccdImageListFiles, ElementsAre("/l/left.lst"));
  other->Destroy();

  DialogRecorder boxes;
  FileAnswers files;
  // A missing directory makes the write fail, and the error message names the completed ".dcp"
  // path.
  files.Add("Save Calibration Project", {TempPath("no/such/dir/p")});
  Click(window, ID_SAVE_PROJECT);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_EQ(boxes.shown[0].message, "Could not save:" + TempPath("no/such/dir/p.dcp"));
}

TEST_F(ProjectWindowTest, CreateImageListWritesTheChosenImagesOrNothing) {
  const std::string target = TempPath("made");
  std::remove((target + ".lst").c_str());
  {
    FileAnswers files;
    files.Add("Select Images", {"/i/1.png", "/i/2.png", "/i/3.png"});
    // No answer is scripted for the save dialog, so it is cancelled and no list file is written.
    Click(window, ID_CREATE_IMAGE_LIST);  // the save question is cancelled
  }
  EXPECT_EQ(ReadText(target + ".lst"), "");
  {
    FileAnswers files;
    files.Add("Select Images", {"/i/1.png", "/i/2.png", "/i/3.png"});
    // The ".txt" name is replaced by ".lst".
    files.Add("Save List File", {target + ".txt"});
    Click(window, ID_CREATE_IMAGE_LIST);
  }
  EXPECT_EQ(ReadText(target + ".lst"), "/i/1.png\n/i/2.png\n/i/3.png\n");
  {
    DialogRecorder boxes;
    FileAnswers files;
    files.Add("Select Images", {"/i/1.png"});
    files.Add("Save List File", {TempPath("no/such/dir/x")});
    Click(window, ID_CREATE_IMAGE_LIST);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Error");
  }
}

TEST_F(ProjectWindowTest, CancelAndTheCloseBoxEndTheModalPhase) {
  Click(window, ID_PROJECT_CANCEL);
  EXPECT_FALSE(window->IsShown());
  EXPECT_FALSE(window->IsModal());
  EXPECT_TRUE(main->IsEnabled());

  window->MakeModal(true);
  // Closing runs through OnCloseWindow into OnCancel, so it ends the modal phase just as the
  // Cancel button does.
  window->Close();
  EXPECT_FALSE(window->IsShown());
  EXPECT_FALSE(window->IsModal());
}

TEST_F(ProjectWindowTest, CornersFieldIsSetOnlyThroughItsButtons) {
  FileAnswers files;
  files.Add("Select Corners File", {"/c/x.corners"});
  Click(window, ID_LOAD_CORNERS_FILE);
  EXPECT_EQ(window->ReadControls().cornersFile, "/c/x.corners");
  Click(window, ID_CLEAR_CORNERS_FILE);
  EXPECT_EQ(window->ReadControls().cornersFile, "");
}

TEST_F(ProjectWindowTest, FilledWindowScreenshot) {
  // Fills every list and the corners path so that the screenshot and the size check cover a full
  // window.
  AddCCD("/data/rig/left-camera-images.lst", false, "");
  AddCCD("/data/rig/right-camera-images.lst", true, "/data/rig/right.proj");
  {
    FileAnswers files;
    files.Add("Add Image List", {"/data/rig/tof-intensity.lst"});
    DialogRecorder boxes;
    boxes.answers = {wxID_NO};
    Click(window, ID_ADD_INTENSITY_LIST);
    files.Add("Add Image List", {"/data/rig/tof-depth.lst"});
    Click(window, ID_ADD_DEPTH_LIST);
    files.Add("Add Image List", {"/data/rig/tof-amplitude.lst"});
    Click(window, ID_ADD_AMPLITUDE_LIST);
  }
  Find<wxTextCtrl>("cornersFileText")->ChangeValue("/data/rig/board.corners");
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      window, TARV::testsupport::ScreenshotPath("project_window.png")));
  // Every row fits the default size.
  const wxSize best = window->GetSizer()->GetMinSize();
  EXPECT_LE(best.GetWidth(), window->GetClientSize().GetWidth());
  EXPECT_LE(best.GetHeight(), window->GetClientSize().GetHeight());
}

}  // namespace
}  // namespace KOV
