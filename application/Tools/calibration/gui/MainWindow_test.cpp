// The main window, the image list window and the reprojection windows, driven in-process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Gui/CheckerboardTestImages.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ImageListFrame.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"

namespace KOV {
namespace {

using TARV::testsupport::Pump;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::Click;
using testsupport::DialogRecorder;
using testsupport::FileAnswers;
using testsupport::ShownDialog;

// Joins name onto the scratch folder that the test support provides for this process.
std::string TempPath(const std::string& name) {
  return TARV::testsupport::ProcessScratchFolder() + "/" + name;
}

// Sends a menu command straight to the frame's handler, as choosing item id would; checked is
// passed as the event's integer, the value that a check item's command carries.
void Menu(wxFrame* frame, int id, bool checked = false) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetInt(checked ? 1 : 0);
  event.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(event);
}

// The constructor leaves the main window hidden, shows the project window modally and makes the
// main window ProjectDefinitionFrame's static parent.
TEST(MainWindow, StartsHiddenWithTheProjectWindowModalAndTheControlsOfTheTables) {
  auto* main =
      new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0), wxSize(820, 650), "");
  EXPECT_FALSE(main->IsShown());
  ASSERT_NE(main->projectFrame, nullptr);
  EXPECT_TRUE(main->projectFrame->IsShown());
  EXPECT_TRUE(main->projectFrame->IsModal());
  EXPECT_EQ(main->projectFrame->GetTitle(), "Project Properties");
  EXPECT_EQ(ProjectDefinitionFrame::parentFrame, main);

  wxMenuBar* bar = main->GetMenuBar();
  // Seven menus, compared by their labels in menu-bar order.
  ASSERT_EQ(bar->GetMenuCount(), 7u);
  std::vector<std::string> titles;
  for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    titles.push_back(dialogs::ToStd(bar->GetMenuLabel(i)));
  EXPECT_THAT(titles, ElementsAre("&File", "&Calibration", "&DepthCalibration", "&Corners",
                                  "&ImageList", "&Reprojection", "?"));
  // The expected label, checkability, check state and enabled state of each menu item, looked up
  // by id.
  const struct {
    int id;
    const char* label;
    bool checkable, checked, enabled;
  } items[] = {
      {8022, "Save VRML", false, false, true},
      {8023, "&Save VRML during Calibration", true, false, true},
      {8026, "Save Project", false, false, true},
      {5006, "E&xit", false, false, true},
      {8015, "Save &Rig", false, false, true},
      {8025, "Save &Images with Poses", false, false, true},
      {8016, "&Analyse Depth Error", false, false, true},
      {8021, "Show &Depth Calibration", false, false, true},
      {8010, "&Load Corners", false, false, true},
      {8009, "&Save Corners", false, false, true},
      {8031, "&Auto Invalidate Images", true, false, false},
      {8006, "All Corners", true, false, false},
      {8020, "Show Image List", true, true, true},
      {8013, "&Show Reprojection", true, false, true},
      {8014, "Save &Reprojection", true, false, true},
      {8030, "&Help", false, false, true},
      {5014, "&About...", false, false, true},
  };
  for (const auto& item : items) {
    wxMenuItem* found = bar->FindItem(item.id);
    ASSERT_NE(found, nullptr) << item.id;
    EXPECT_EQ(found->GetItemLabel(), item.label);
    EXPECT_EQ(found->IsCheckable(), item.checkable) << item.label;
    // A check state is compared only for checkable items.
    if (item.checkable) {
      EXPECT_EQ(found->IsChecked(), item.checked) << item.label;
    }
    EXPECT_EQ(found->IsEnabled(), item.enabled) << item.label;
  }
  // Position 3 is the "&Corners" menu in the order checked above.
  wxMenu* corners = bar->GetMenu(3);
  EXPECT_EQ(corners->FindItemByPosition(0)->GetId(), 8010);  // load above save
  EXPECT_EQ(corners->FindItemByPosition(1)->GetId(), 8009);

  const struct {
    wxButton* button;
    const char* label;
  } buttons[] = {{main->nextButton, "Next"},           {main->previousButton, "Previous"},
                 {main->extractButton, "Extract"},     {main->refineButton, "Refine"},
                 {main->rotateButton, "Rotate"},       {main->invalidateButton, "Invalidate"},
                 {main->autoButton, "Auto"},           {main->approximateButton, "Approximate"},
                 {main->calibrateButton, "Calibrate"}, {main->pauseButton, "Pause"}};
  // No button is enabled before a project is loaded.
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->GetLabel(), b.label);
    EXPECT_FALSE(b.button->IsEnabled()) << b.label;
  }
  EXPECT_EQ(main->rescaleSpin->GetValue(), 10);
  EXPECT_FALSE(main->rescaleSpin->IsEnabled());
  EXPECT_EQ(main->GetStatusBar()->GetFieldsCount(), 2);
  // The timer runs from construction, with a 100 ms interval.
  EXPECT_TRUE(main->timer.IsRunning());
  EXPECT_EQ(main->timer.GetInterval(), 100);
  EXPECT_EQ(main->reprojectionFrame->GetTitle(), "Reprojection");
  EXPECT_EQ(main->depthAnalysisFrame->GetTitle(), "DepthAnalysis");
  EXPECT_FALSE(main->reprojectionFrame->IsShown());
  // The reprojection window has no tool bar, while the depth analysis window has one.
  EXPECT_EQ(main->reprojectionFrame->GetToolBar(), nullptr);
  EXPECT_NE(main->depthAnalysisFrame->GetToolBar(), nullptr);

  // The accelerators act like the buttons.
  const wxAcceleratorTable* keys = main->GetAcceleratorTable();
  EXPECT_TRUE(keys->IsOk());

  // From here on, each message box is recorded in boxes.shown with its caption and message.
  DialogRecorder boxes;
  // With nothing computed, Save VRML can only report an error; the About text starts with the name
  // and version taken from the window title.
  Menu(main, ID_SAVE_VRML);
  Menu(main, wxID_ABOUT);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_EQ(boxes.shown[0].message, "No VRML available");
  EXPECT_EQ(boxes.shown[1].caption, "About");
  EXPECT_THAT(boxes.shown[1].message, ::testing::StartsWith("KOVTrellan\nVersion:0.8.12\nDate:"));

  // Modality is lifted before the main window is destroyed, and Pump runs the pending events so
  // the deferred destruction of top-level windows completes.
  main->projectFrame->MakeModal(false);
  main->Destroy();
  Pump(3);
}

TEST(MainWindow, EveryToolFitsTheToolBarAtTheDefaultSizeAndAt900Pixels) {
  auto* main =
      new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0), wxSize(820, 650), "");
  // The project window is hidden so that the main window can be shown and laid out.
  main->projectFrame->MakeModal(false);
  main->projectFrame->Hide();
  main->Show();
  Pump(5);
  // The controls keep the widths they are given, so the bar fits where it did by design.
  const struct {
    wxWindow* control;
    int width;
  } given[] = {
      {main->previousButton, 75}, {main->nextButton, 60},        {main->extractButton, 60},
      {main->refineButton, 60},   {main->rotateButton, 60},      {main->invalidateButton, 75},
      {main->autoButton, 60},     {main->approximateButton, 93}, {main->calibrateButton, 75}};
  for (const auto& g : given) EXPECT_EQ(g.control->GetSize().x, g.width) << g.control->GetLabel();
  // "Pause" becomes "Continue": the button is as wide as that label from the start.
  EXPECT_GE(main->pauseButton->GetSize().x, 60);
  // The label grows to "Continue" while paused, so the button is wide enough for that text plus 6
  // pixels from the start.
  EXPECT_GE(main->pauseButton->GetSize().x, main->pauseButton->GetTextExtent("Continue").x + 6);

  wxToolBar* bar = main->GetToolBar();
  ASSERT_EQ(bar->GetToolsCount(), 15u);
  // The image list window stands to the right of the window at its default size.
  EXPECT_LE(main->GetSize().x, 857);
  // The check runs at the default width and again at 900 pixels, each time after the layout has
  // settled.
  for (const int width : {main->GetSize().x, 900}) {
    main->SetSize(wxSize(width, 700));
    Pump(5);
    // A tool is visible only within the narrower of the tool bar's and the window's client widths.
    const int visible = std::min(bar->GetClientSize().x, main->GetClientSize().x);
    int right = 0;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
      const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
      // Only control tools have a window whose rectangle can be checked.
      if (!tool->IsControl()) continue;
      const wxRect rect = tool->GetControl()->GetRect();
      // Each control must start at or after the previous one's right edge and end inside the
      // visible width.
      EXPECT_GE(rect.GetLeft(), right) << tool->GetId() << " out of order at " << width;
      EXPECT_LE(rect.GetRight(), visible) << tool->GetId() << " cut off at " << width;
      right = rect.GetRight();
    }
  }
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("main_window_900.png")));
  main->Destroy();
  Pump(3);
}

// At the window's default size the status bar shows a run's progress whole, up to the time so
// far, beside the window's own message.
TEST(MainWindow, TheStatusBarShowsTheProgressOfARunWhole) {
  auto* main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "");
  main->projectFrame->MakeModal(false);
  main->projectFrame->Hide();
  main->Show();
  Pump(5);
  // 3725 seconds is one hour, two minutes and five seconds of run time.
  const std::string progress = ProgressText(
      "ReprojectionWithDepth, iteration 12, handling image: 24 of 24 Improvement:0.000123456",
      std::chrono::seconds(3725));
  // Field 0 holds the window's own message, field 1 the run's progress.
  main->SetStatus("Updated internal poses and visualization", 0);
  main->SetStatus(progress, 1);
  Pump(5);
  wxStatusBar* bar = main->GetStatusBar();
  wxRect own, run;
  ASSERT_TRUE(bar->GetFieldRect(0, own));
  ASSERT_TRUE(bar->GetFieldRect(1, run));
  // StatusShowsWhole checks that field 1 displays the whole progress text.
  EXPECT_TRUE(testsupport::StatusShowsWhole(bar, 1));
  EXPECT_LE(run.GetRight(), bar->GetClientSize().x);
  EXPECT_GE(own.width, 100);
  // A shorter text later keeps the field as it is, so that it does not jump.
  main->SetStatus("Saved VRML", 1);
  wxRect after;
  ASSERT_TRUE(bar->GetFieldRect(1, after));
  EXPECT_EQ(after.width, run.width);
  // The long text is set again so the screenshot shows the progress, not "Saved VRML".
  main->SetStatus(progress, 1);
  Pump(5);
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("main_window_run_progress.png")));
  main->Destroy();
  Pump(3);
}

TEST(MainWindow, ABadProjectPathIsReportedAndTheProjectWindowStaysUsable) {
  DialogRecorder boxes;
  // The missing project file is reported while the constructor runs, so the box is already
  // recorded on the next line.
  auto* main =
      new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), TempPath("missing.dcp"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_EQ(boxes.shown[0].message, "Could not load:" + TempPath("missing.dcp") +
                                        "\nIt cannot be read: it does not exist.");
  EXPECT_TRUE(main->projectFrame->IsShown());
  // Loaded through the project window, the file that failed does not name the window.
  const wxString title = main->projectFrame->GetTitle();
  FileAnswers files;
  // The "Load Calibration Project" file dialog is answered with the same missing path.
  files.Add("Load Calibration Project", {TempPath("missing.dcp")});
  wxCommandEvent load;
  // The handler is called directly with a blank event, as its button would call it.
  main->projectFrame->OnLoadProject(load);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].message, "Could not load:" + TempPath("missing.dcp") +
                                        "\nIt cannot be read: it does not exist.");
  EXPECT_EQ(main->projectFrame->GetTitle(), title);
  main->projectFrame->MakeModal(false);
  main->Destroy();
  Pump(3);
}

TEST(MessageBoxes, LongLinesWrapToAReadableWidthAndEveryLineShows) {
  auto* parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(400, 300));
  parent->Show();
  Pump(3);
  const std::string sentence =
      "Approximation of cameras done, press button \"Calibrate\" to estimate the mean "
      "transformation between all cameras in your rig, and refine the calibration. You can now "
      "double-click on an image name in the image list to see the checkerboard overlaid on the "
      "corresponding image.";
  wxRect box, text;
  int lines = 0;
  // ShownDialog calls this lambda with each dialog while it is on screen, before it is closed.
  ShownDialog shown([&](wxDialog* dialog) {
    box = dialog->GetScreenRect();
    for (wxWindow* child : dialog->GetChildren()) {
      auto* line = dynamic_cast<wxStaticText*>(child);
      if (line == nullptr) continue;
      text.Union(line->GetScreenRect());
      const wxString label = line->GetLabel();
      // Each static text counts as one line plus one per newline: a label with two '\n' counts as
      // three lines.
      lines += 1 + static_cast<int>(label.Freq('\n'));
    }
    EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
        dialog, TARV::testsupport::ScreenshotPath("message_box_wrapped.png")));
  });
  dialogs::ShowMessage(
      parent, dialogs::ToWx("Mean reprojection error CCD camera:0 : 0.2 pixel\n\n" + sentence),
      "Reprojection error");
  ASSERT_TRUE(shown.seen);
  // 72 average characters are about 500 pixels in the default font.
  EXPECT_LT(box.width, 700);
  // The message's first line, the blank line after it and the wrapped sentence together make at
  // least five lines.
  EXPECT_GE(lines, 5);
  // The union of every text rectangle must lie inside the box, or part of a line is hidden.
  EXPECT_TRUE(box.Contains(text)) << "text cut off";
  parent->Destroy();
  Pump(3);
}

TEST(MessageBoxes, ABoxOfAWindowThatStaysOnTopStaysOnTopAsWell) {
  bool onTop = false;
  wxWindow* parent = nullptr;
  ShownDialog shown([&](wxDialog* dialog) {
    // The box is captured while it is shown, so its flags and parent are those it actually had.
    onTop = dialog->HasFlag(wxSTAY_ON_TOP);
    parent = dialog->GetParent();
    EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
        dialog, TARV::testsupport::ScreenshotPath("error_box_over_project_window.png")));
  });
  auto* main =
      new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), TempPath("missing.dcp"));
  ASSERT_TRUE(shown.seen);
  // The error raised while loading is parented on the project window, whose stay-on-top flag the
  // box shares.
  EXPECT_EQ(parent, main->projectFrame);
  EXPECT_TRUE(main->projectFrame->HasFlag(wxSTAY_ON_TOP));
  EXPECT_TRUE(onTop);
  main->projectFrame->MakeModal(false);
  main->Destroy();
  Pump(3);
}

// "Help" in either window hands the README beside the program to the browser, or says where it
// is when there is none; the toolkit's own error box does not show.
TEST(MainWindow, HelpOpensTheManualBesideTheProgramOrSaysWhereItIs) {
  const std::string manual = dialogs::ManualPath();
  EXPECT_EQ(manual,
            dialogs::ToStd(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath()) +
                "/README.md");
  // A browser that notes what it was asked to open, and a folder without any.
  const std::string bin = TempPath("help-browser"), empty = TempPath("help-empty"),
                    opened = TempPath("help-opened.txt");
  // A folder holding a fake browser, and an empty folder used as a PATH in which no browser can be
  // found.
  wxFileName::Mkdir(bin, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  wxFileName::Mkdir(empty, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  // Removes the file left by an earlier run, so that the wait below only sees this run's file.
  std::remove(opened.c_str());
  {
    std::ofstream script(bin + "/xdg-open");
    // The fake xdg-open writes its first argument, the address it was given, into the opened file.
    script << "#!/bin/sh\necho \"$1\" > " << opened << "\n";
  }
  ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
  wxString path;
  // PATH is saved so it can be restored, and BROWSER is removed so that it plays no part in either
  // case.
  wxGetEnv("PATH", &path);
  wxUnsetEnv("BROWSER");

  auto* main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "");
  const struct {
    const char* window;
    std::function<void()> help;
  } cases[] = {{"main", [main] { Menu(main, ID_HELP_MENU); }},
               {"project", [main] { Click(main->projectFrame, ID_PROJECT_HELP); }}};
  for (const auto& c : cases) {
    DialogRecorder boxes;
    // With only the empty folder on PATH, Help can start no browser and shows its single box with
    // the manual's path.
    wxSetEnv("PATH", empty);
    c.help();
    ASSERT_EQ(boxes.shown.size(), 1u) << c.window;
    EXPECT_EQ(boxes.shown[0].caption, "Help");
    EXPECT_EQ(boxes.shown[0].message,
              "No web browser could be started to show the manual. It is the file\n" + manual);

    // The fake browser's folder goes in front of the saved PATH, so it is found first.
    wxSetEnv("PATH", wxString(bin) + ":" + path);
    c.help();
    // The browser runs apart from the test, so events are pumped for up to 100 rounds until its
    // file exists.
    for (int i = 0; i < 100 && !std::ifstream(opened).good(); ++i) Pump(2);
    std::string url;
    std::getline(std::ifstream(opened), url);
    // The toolkit hands a file's address over as its path.
    EXPECT_THAT(url, ::testing::EndsWith(manual)) << c.window;
    // Still the one box from the first half: a browser that starts adds none.
    EXPECT_EQ(boxes.shown.size(), 1u) << c.window;
    // Removed so that the next case waits for its own file.
    std::remove(opened.c_str());
  }
  wxSetEnv("PATH", path);
  main->projectFrame->MakeModal(false);
  main->Destroy();
  Pump(3);
}

// Escape on the question before anything is estimated answers No: no file is asked for.
TEST(MessageBoxes, EscapeAnswersAYesNoQuestionWithNo) {
  auto* main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "");
  main->projectFrame->MakeModal(false);
  main->projectFrame->Hide();
  main->Show();
  Pump(3);
  FileAnswers files;
  for (const int id : {ID_SAVE_RIG, ID_SAVE_IMAGES_WITH_POSES}) {
    std::string caption;
    ShownDialog shown([&](wxDialog* box) {
      caption = dialogs::ToStd(box->GetTitle());
      // The lambda answers the question with an Escape key sent as a char hook event to the box
      // itself.
      wxKeyEvent escape(wxEVT_CHAR_HOOK);
      escape.m_keyCode = WXK_ESCAPE;
      escape.SetEventObject(box);
      box->GetEventHandler()->ProcessEvent(escape);
    });
    Menu(main, id);
    ASSERT_TRUE(shown.seen) << id;
    EXPECT_EQ(caption, "Nothing estimated yet") << id;
  }
  // A file dialog would appear in files.asked; front() in the message is evaluated only when the
  // check fails, that is when asked is not empty.
  EXPECT_TRUE(files.asked.empty()) << files.asked.front();
  main->Destroy();
  Pump(3);
}

TEST(ImageListWindow, RowsIconsAndSelection) {
  // Three names with "a.png" twice give four rows with "NONE"; the position and size are those the
  // main window uses for it.
  auto* frame =
      new ImageListFrame(nullptr, {"a.png", "b.png", "a.png"}, ID_IMAGE_LIST_FRAME, "ImageList",
                         wxPoint(857, 0), wxSize(450, 600), kSideWindowStyle);
  wxListCtrl* list = frame->listCtrl;
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetItemText(0), "NONE");
  EXPECT_EQ(list->GetItemText(2), "b.png");
  // Reads only the image index of a row through the item mask.
  const auto icon = [list](long row) {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    list->GetItem(item);
    return item.GetImage();
  };
  EXPECT_EQ(icon(1), IMAGE_TODO);
  frame->MarkImageDone("a.png");
  frame->MarkImageFailed("b.png");
  // An unknown name changes no row.
  frame->MarkImageDone("missing.png");
  EXPECT_EQ(icon(1), IMAGE_DONE);
  EXPECT_EQ(icon(2), IMAGE_FAILED);
  EXPECT_EQ(icon(3), IMAGE_TODO);  // only the upper row of a repeated name
  frame->SelectImage("a.png");
  // The search from -1 includes row 0 and finds the upper "a.png" at row 1.
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
  // Close only hides the window, so it can still be destroyed here.
  Click(frame, ID_IMAGE_LIST_CLOSE);
  EXPECT_FALSE(frame->IsShown());
  frame->Destroy();
  Pump(2);
}

TEST(ReprojectionWindow, FitsTheImageAndSavesWhatItWasGiven) {
  auto* frame = new ReprojectionFrame(nullptr, "Reprojection", wxPoint(0, 0), wxSize(800, 600),
                                      false, nullptr);
  frame->Show();
  Pump(3);
  TARV::Image<unsigned char> image(200, 200, 1);
  image.FillROIWithValue(7);
  frame->ShowImage(image, true);
  const wxSize client = frame->GetClientSize();
  // The 200 x 200 image is scaled to fit while keeping its shape: a client of 800 x 560 gives
  // min(4, 2.8) = 2.8 and 560 x 560 pixels on screen.
  const double scale = std::min(client.GetWidth() / 200.0, client.GetHeight() / 200.0);
  EXPECT_EQ(frame->canvas->DisplayWidth, static_cast<int>(200 * scale));
  EXPECT_EQ(frame->canvas->DisplayHeight, static_cast<int>(200 * scale));

  // A 4 x 2 float image with values from -3 to 5, shown with false as its second argument.
  TARV::Image<float> values(4, 2, 1);
  values.FillROIWithValue(-3.0f);
  values.GetImageData()[0] = 5.0f;
  frame->ShowImage(values, false);
  EXPECT_FLOAT_EQ(values.GetImageData()[0], 255.0f);  // stretched in place

  FileAnswers files;
  // The "Save Image" file dialog is answered with a PNG path in the scratch folder.
  files.Add("Save Image", {TempPath("reprojection.png")});
  Click(frame, ID_REPROJECTION_SAVE);
  TARV::ImageBase saved;
  // Load returns 0 on success; the saved size is the last image given, 4 x 2, not the earlier 200
  // x 200.
  ASSERT_EQ(TARV::ImageIO::Load(TempPath("reprojection.png"), saved), 0);
  EXPECT_EQ(saved.GetWidth(), 4u);
  EXPECT_EQ(saved.GetHeight(), 2u);
  Click(frame, ID_REPROJECTION_CLOSE);
  EXPECT_FALSE(frame->IsShown());
  frame->Destroy();
  Pump(2);
}

// A 640 x 480 view of a 9 x 6 board and a blank grey image, named after `tag`.
void WriteBoardAndBlank(const std::string& tag, std::string& board, std::string& blank) {
  TARV::testsupport::BoardView view;
  view.across = 9;
  view.down = 6;
  // The board's four outer corners in the image, clockwise from top left.
  view.quad = {cv::Point2f(100, 80), cv::Point2f(540, 100), cv::Point2f(520, 400),
               cv::Point2f(110, 380)};
  board = TempPath(tag + "-board.png");
  blank = TempPath(tag + "-blank.png");
  // An ASSERT in this void helper only leaves the helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(TARV::ImageIO::Save(board, TARV::testsupport::SyntheticBoard(view).Render()), 0);
  TARV::Image<unsigned char> grey(640, 480, 1);
  grey.FillROIWithValue(128);
  ASSERT_EQ(TARV::ImageIO::Save(blank, grey), 0);
}

// The main window shown with the CCD cameras' image lists `files` and their 9 x 6 board, the
// project window out of the way.
DepthCalibrationFrame* OpenForTheAutomaticMode(const std::vector<std::vector<std::string>>& files) {
  auto* main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "");
  main->projectFrame->MakeModal(false);
  main->projectFrame->Hide();
  // The file lists are set directly, and ShapeImageState is called after them; the tests index
  // ccdCornersValid and ccdProcessed only after that call.
  main->ccdImageFiles = files;
  main->SetPatternParameters(9, 6, 30.0, 1);
  main->ShapeImageState();
  main->Show();
  return main;
}

TEST(MainWindow, TheAutomaticModeSaysWhereItStopsAndWhatToDo) {
  std::string board, blank;
  ASSERT_NO_FATAL_FAILURE(WriteBoardAndBlank("auto", board, blank));
  // One camera whose three images are board, blank and board, so the automatic mode must stop at
  // image 1.
  DepthCalibrationFrame* main = OpenForTheAutomaticMode({{board, blank, board}});
  DialogRecorder boxes;
  Click(main, ID_AUTO);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Board not found");
  EXPECT_EQ(boxes.shown[0].message,
            "The automatic mode stopped: the board was not found in image \"" + blank + "\"" +
                ".\n\nClick its four outer corners (all corners when \"All Corners\" is "
                "checked), or press \"Invalidate\" if the board is not wholly visible, then press "
                "\"Auto\" to go on. With \"Auto Invalidate Images\" checked, the automatic mode "
                "invalidates such images itself.");
  EXPECT_EQ(dialogs::ToStd(main->GetStatusBar()->GetStatusText(0)), "Board not found in: " + blank);
  EXPECT_FALSE(main->autoRunning);
  EXPECT_EQ(main->autoButton->GetLabel(), "Auto");
  // Image 0, the board, got its corners before the mode stopped.
  EXPECT_TRUE(main->ccdCornersValid[0][0]);
  EXPECT_EQ(main->currentCCDImage, 1u);
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("auto_mode_board_not_found.png")));

  // As the box says: "Invalidate", then "Auto" goes on to the end.
  Click(main, ID_INVALIDATE);
  Click(main, ID_AUTO);
  EXPECT_FALSE(main->ccdCornersValid[0][1]);
  EXPECT_TRUE(main->ccdCornersValid[0][2]);
  EXPECT_TRUE(main->AllImagesDone());
  main->Destroy();
  Pump(3);
}

// Shot 1 is blank in the first camera and invalidated: "Auto" steps over the shot's image in
// the second camera, which the invalidation marked, and stops with a box at one left unmarked.
TEST(MainWindow, TheAutomaticModeStepsOverAnInvalidatedShotOrSaysWhyItStops) {
  std::string board, blank;
  ASSERT_NO_FATAL_FAILURE(WriteBoardAndBlank("shot", board, blank));
  DepthCalibrationFrame* main =
      OpenForTheAutomaticMode({{board, blank, board}, {board, board, board}});
  DialogRecorder boxes;
  Click(main, ID_AUTO);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Board not found");
  // Invalidating asks "Continue?", which the recorder answers, so the boxes grow from one to two.
  Click(main, ID_INVALIDATE);  // "Continue?" answered with OK
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].caption, "Continue?");
  Click(main, ID_AUTO);
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[2].caption, "Last image done");
  EXPECT_TRUE(main->AllImagesDone());
  // Invalidating shot 1 in the first camera also marked the second camera's image of that shot as
  // not valid.
  EXPECT_FALSE(main->ccdCornersValid[1][1]);
  EXPECT_TRUE(main->ccdCornersValid[1][2]);
  EXPECT_FALSE(main->autoRunning);
  EXPECT_EQ(main->autoButton->GetLabel(), "Auto");

  // The second camera's image of the shot not marked: nothing lets the mode go on there.
  main->ccdProcessed[1][1] = false;
  main->SelectImage(4);
  // After row 4 is selected, "Auto" stops in the second camera at image 1, whose shot has no
  // corners in the first camera.
  Click(main, ID_AUTO);
  ASSERT_EQ(boxes.shown.size(), 4u);
  EXPECT_EQ(boxes.shown[3].caption, "Image cannot be used");
  EXPECT_EQ(boxes.shown[3].message,
            "The automatic mode stopped: image " + board +
                " cannot be used, as its shot has no corners in image " + blank +
                " of the rig's first camera.\n\nSelect the corners in " + blank +
                " to enable it, or press \"Invalidate\", then press \"Auto\" to go on. With "
                "\"Auto Invalidate Images\" checked, the automatic mode invalidates such images "
                "itself.");
  EXPECT_EQ(dialogs::ToStd(main->GetStatusBar()->GetStatusText(0)),
            "Image cannot be used: " + board);
  EXPECT_EQ(main->currentCCDCamera, 1u);
  EXPECT_EQ(main->currentCCDImage, 1u);
  EXPECT_FALSE(main->autoRunning);
  EXPECT_EQ(main->autoButton->GetLabel(), "Auto");
  main->Destroy();
  Pump(3);
}

// Row 0 of the image list is "NONE": row k shows image k - 1 of the image order, and the
// automatic mode stops.
TEST(MainWindow, AnImageListRowShowsItsImageAndStopsTheAutomaticMode) {
  const std::string other = TempPath("row-other.png"), shown = TempPath("row-shown.png");
  TARV::Image<unsigned char> grey(640, 480, 1);
  grey.FillROIWithValue(128);
  for (const std::string& path : {other, shown}) ASSERT_EQ(TARV::ImageIO::Save(path, grey), 0);
  auto* main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "");
  main->projectFrame->MakeModal(false);
  main->projectFrame->Hide();
  // Two images per camera give the order 0, 1 in camera 0 and 2, 3 in camera 1, so row 4 is image
  // 3: the second camera's image 1, "shown".
  main->ccdImageFiles = {{other, other}, {other, shown}};
  main->SetPatternParameters(9, 6, 30.0, 1);
  main->ShapeImageState();
  // Without corners in the first camera's image of shot 1, the second camera's image of that shot
  // could not be used.
  main->ccdCornersValid[0][1] = true;  // the shot admits the image
  main->Show();
  // A running automatic mode is simulated by setting its flag and its button label by hand.
  main->autoRunning = true;
  main->autoButton->SetLabel("Pause");
  DialogRecorder boxes;
  main->SelectImage(4);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(dialogs::ToStd(main->GetStatusBar()->GetStatusText(0)), shown);
  EXPECT_EQ(main->currentCCDCamera, 1u);
  EXPECT_EQ(main->currentCCDImage, 1u);
  EXPECT_FALSE(main->autoRunning);
  EXPECT_EQ(main->autoButton->GetLabel(), "Auto");
  // Row 0 ("NONE") and row 5, one past the four images, report "Image not found!" and leave the
  // current image unchanged.
  for (const int row : {0, 5}) {
    main->SelectImage(row);
    EXPECT_EQ(dialogs::ToStd(main->GetStatusBar()->GetStatusText(0)), "Image not found!") << row;
    EXPECT_EQ(main->currentCCDImage, 1u) << row;
  }
  main->Destroy();
  Pump(3);
}

TEST(MainWindow, RefineMovesDisplacedCornersOntoTheCrossings) {
  TARV::testsupport::BoardView view;
  view.across = 9;
  view.down = 6;
  view.quad = {cv::Point2f(100, 80), cv::Point2f(540, 100), cv::Point2f(520, 400),
               cv::Point2f(110, 380)};
  const TARV::testsupport::SyntheticBoard board(view);
  const std::string path = TempPath("refine.png");
  ASSERT_EQ(TARV::ImageIO::Save(path, board.Render()), 0);
  const std::vector<cv::Point2f> truth = board.Corners();

  auto* main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "");
  main->projectFrame->MakeModal(false);
  main->ccdImageFiles = {{path}};
  main->SetPatternParameters(9, 6, 30.0, 1);
  main->ShapeImageState();
  CornerList displaced;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    // Each corner is moved by ±1.5 in x and +1.0 or -1.2 in y: corner 0 by (+1.5, +1.0), corner 1
    // by (-1.5, -1.2).
    const double dx = i % 2 == 0 ? 1.5 : -1.5, dy = i % 3 == 0 ? 1.0 : -1.2;
    displaced.emplace_back(truth[i].x + dx, truth[i].y + dy, 1.0);
  }
  // A corner at (-1, -1) is a marker that refinement must leave where it is.
  displaced[5] = TARV::HomgPoint2D(-1, -1, 1);  // a marker stays a marker
  main->ccdCornerLists[0][0] = displaced;
  {
    DialogRecorder boxes;
    // The recorder answers the "Accept?" question with No, so the corners keep their displaced
    // values.
    boxes.answers = {wxID_NO};
    Click(main, ID_REFINE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Accept?");
    EXPECT_EQ(boxes.shown[0].message, "Accept refined points ? ");
  }
  EXPECT_DOUBLE_EQ(main->ccdCornerLists[0][0][0][0], displaced[0][0]);
  {
    DialogRecorder boxes;
    // Answered with Yes, the refined points replace the displaced ones.
    boxes.answers = {wxID_YES};
    Click(main, ID_REFINE);
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const TARV::HomgPoint2D& p = main->ccdCornerLists[0][0][i];
    if (i == 5) {
      EXPECT_EQ(p[0], -1.0);
      continue;
    }
    worst = std::max(worst, std::hypot(p[0] - truth[i].x, p[1] - truth[i].y));
  }
  // OpenCV's refinement from the same start on the same image is the yardstick.
  const TARV::Image<unsigned char> rendered = board.Render();
  // The rendered pixels are wrapped without copying; cornerSubPix only reads them.
  cv::Mat grey(static_cast<int>(rendered.GetHeight()), static_cast<int>(rendered.GetWidth()), CV_8U,
               const_cast<unsigned char*>(rendered.GetImageData()));
  std::vector<cv::Point2f> oracle;
  for (const auto& p : displaced) oracle.emplace_back(p[0], p[1]);
  // The marker is dropped from both the start points and the truth, so their indices line up.
  oracle.erase(oracle.begin() + 5);
  // A half window of 12 gives a 25 x 25 search window, with no dead zone, stopping after 50 rounds
  // or a move below 1e-4.
  cv::cornerSubPix(grey, oracle, cv::Size(12, 12), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 1e-4));
  std::vector<cv::Point2f> rest(truth);
  rest.erase(rest.begin() + 5);
  double oracleWorst = 0.0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    oracleWorst = std::max(
        oracleWorst, std::hypot(double(oracle[i].x - rest[i].x), double(oracle[i].y - rest[i].y)));
  }
  std::cout << "largest refined corner error: " << worst << " px, OpenCV: " << oracleWorst
            << " px\n";
  // The refinement must be at least as close as OpenCV's, within 1e-3 pixel, and below 0.15 pixel
  // in any case.
  EXPECT_LE(worst, oracleWorst + 1e-3);
  EXPECT_LT(worst, 0.15);
  main->Destroy();
  Pump(3);
}

}  // namespace
}  // namespace KOV
