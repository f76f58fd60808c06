// The calibration run driver and the result export of the main window. Most cases stand in for
// the worker: they raise the estimator's progress flags by hand and let the window's timer tick
// take them up, on a small rig whose images are never read. The cases that need the worker
// itself run it on the sample project.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/Camera.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace {

namespace fs = std::filesystem;
using TARV::testsupport::Pump;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::Click;
using testsupport::DialogRecorder;

constexpr int kAcross = 4, kDown = 3;
constexpr double kSquare = 10.0;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string StatusOf(wxFrame* frame, int field) {
  return dialogs::ToStd(frame->GetStatusBar()->GetStatusText(field));
}

// Exactly one box was shown, with this caption and text.
void ExpectOnlyBox(const DialogRecorder& boxes, const std::string& caption,
                   const std::string& message) {
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, caption);
  EXPECT_EQ(boxes.shown[0].message, message);
}

void Menu(wxFrame* frame, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(event);
}

// A perspective camera of 640 × 480 with focal length `f`, named `name`.
TARV::Projection PerspectiveRig(double f, const std::string& name) {
  TARV::KMatrix K;
  K[0][0] = K[1][1] = f;
  K[0][2] = 320.0;
  K[1][2] = 240.0;
  TARV::Projection rig;
  rig.AddPerspectiveCamera(TARV::Pose(), K, 640, 480, 0, std::vector<double>(2, 0.0));
  rig.GetParameters(0)->SetIdentifier(name);
  return rig;
}

// The working directory of one test case, emptied first; the previous one comes back after.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    path = TARV::testsupport::TestScratchFolder();
    original_ = fs::current_path();
    fs::current_path(path);
  }
  ~ScratchDirectory() { fs::current_path(original_); }
  fs::path path;

 private:
  fs::path original_;
};

// A main window over a rig without image files: `ccd` CCD cameras and `pmd` PMD cameras with
// `shots` shots each, every shot usable, the cameras as the project set-up leaves them.
class RunDriver : public ::testing::Test {
 protected:
  void Build(int ccd, int pmd, int shots) {
    main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "");
    main->projectFrame->MakeModal(false);
    main->projectFrame->Hide();
    main->timer.Stop();  // the cases tick by hand
    const auto names = [shots](const std::string& stem) {
      std::vector<std::string> files;
      for (int s = 0; s < shots; ++s) files.push_back(stem + std::to_string(s) + ".png");
      return files;
    };
    for (int c = 0; c < ccd; ++c) {
      main->ccdImageFiles.push_back(names("ccd" + std::to_string(c) + "-"));
      main->ccdCameras.push_back(
          PerspectiveRig(600.0 + c, "ccd-CCD-Perspective-Camera-0" + std::to_string(c)));
    }
    for (int c = 0; c < pmd; ++c) {
      main->pmdIntensityFiles.push_back(names("tof" + std::to_string(c) + "-int-"));
      main->pmdDepthFiles.push_back(names("tof" + std::to_string(c) + "-depth-"));
      main->pmdAmplitudeFiles.push_back(names("tof" + std::to_string(c) + "-amp-"));
      main->pmdCameras.push_back(
          PerspectiveRig(300.0 + c, "tof-PMD-Perspective-Camera-0" + std::to_string(c)));
    }
    main->ccdSpherical.assign(ccd, false);
    main->ccdFixedIntrinsics.assign(ccd, false);
    main->pmdSpherical.assign(pmd, false);
    main->pmdFixedIntrinsics.assign(pmd, false);
    main->pmdDepthModelFromFile.assign(pmd, false);
    main->SetPatternParameters(kAcross, kDown, kSquare, 1);
    main->ShapeImageState();
    for (auto* valid : {&main->ccdCornersValid, &main->pmdCornersValid})
      for (auto& camera : *valid) camera.assign(camera.size(), true);
  }
  void TearDown() override {
    if (main != nullptr) {
      main->Destroy();
      Pump(3);
    }
  }
  std::string Status(int field) { return StatusOf(main, field); }
  void Tick() {
    wxTimerEvent event(main->timer);
    main->OnTimer(event);
  }
  void BuildKnownErrors();
  // Pretends that the worker has started and publishes nothing yet.
  void PretendStarted() {
    main->calibrationStarted = true;
    DepthCalibration::running = true;
  }

  ScratchDirectory scratch;
  // Answers the boxes that a case does not look at (the loaders' messages, say).
  DialogRecorder unexpected;
  DepthCalibrationFrame* main = nullptr;
};

TEST(SeriesFileName, FiveDigitsAtLeast) {
  const struct {
    const char* prefix;
    int number;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"rigEstimated-", 0, ".proj", "rigEstimated-00000.proj"},
      {"rigEstimated-", 42, ".proj", "rigEstimated-00042.proj"},
      {"VRMLCalibration-", 99999, ".wrl", "VRMLCalibration-99999.wrl"},
      {"rigEstimated-", 100000, ".proj", "rigEstimated-100000.proj"},
      {"rigEstimated-", 1234567, ".proj", "rigEstimated-1234567.proj"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SeriesFileName(c.prefix, c.number, c.extension), c.expected) << c.number;
}

TEST(ProgressText, TheStatusThenTheTimeSinceTheStart) {
  const struct {
    const char* status;
    long seconds;
    const char* expected;
  } cases[] = {
      {"Rendering, iteration 2, handling image: 5 of 48", 0,
       "Rendering, iteration 2, handling image: 5 of 48, elapsed: 0:00"},
      {"Reprojection, iteration 1, handling image: 1 of 4", 125,
       "Reprojection, iteration 1, handling image: 1 of 4, elapsed: 2:05"},
      {"", 59, "elapsed: 0:59"},
      {"x", 3600 + 2 * 60 + 5, "x, elapsed: 1:02:05"},
      {"x", 36000, "x, elapsed: 10:00:00"},
      {"x", -3, "x, elapsed: 0:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressText(c.status, std::chrono::seconds(c.seconds)), c.expected) << c.seconds;
}

TEST_F(RunDriver, PauseIsUsableOnlyWhileAWorkerRuns) {
  Build(1, 0, 1);
  EXPECT_FALSE(main->pauseButton->IsEnabled());
  Tick();
  EXPECT_FALSE(main->pauseButton->IsEnabled());
  PretendStarted();
  Tick();
  EXPECT_TRUE(main->pauseButton->IsEnabled());
  Click(main, ID_PAUSE);  // paused, the worker still runs: "Continue" must stay reachable
  Tick();
  EXPECT_TRUE(main->pauseButton->IsEnabled());
  Click(main, ID_PAUSE);
  DialogRecorder boxes;
  DepthCalibration::finished = true;
  Tick();
  EXPECT_FALSE(main->pauseButton->IsEnabled());
  // The time in the status bar stops with the run.
  const std::string ended = Status(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Tick();
  EXPECT_EQ(Status(1), ended);
  DepthCalibration::finished = false;
  main->estimator.lastResult = -3;  // a failed run
  Tick();
  EXPECT_FALSE(main->pauseButton->IsEnabled());
}

TEST_F(RunDriver, EveryResultTakenGetsItsOwnSeriesFilesAndTheStatusTexts) {
  Build(1, 1, 2);
  main->scene = std::make_unique<TARV::ThreeDOut>();
  PretendStarted();
  {
    std::lock_guard<std::recursive_mutex> lock(main->estimator.parameterMutex);
    main->estimator.status = "Iteration 3 of the reprojection stage";
  }
  DialogRecorder boxes;
  Tick();  // nothing new yet
  EXPECT_THAT(Status(1),
              ::testing::MatchesRegex("Iteration 3 of the reprojection stage, elapsed: [0-9:]+"));
  EXPECT_FALSE(fs::exists("rigEstimated-00000.proj"));

  DepthCalibration::newResult = true;
  Tick();
  // "Updated internal poses and visualization", then the series rig's own line.
  EXPECT_EQ(Status(0), "Saved rig to:rigEstimated-00000.proj");
  EXPECT_TRUE(fs::exists("rigEstimated-00000.proj"));
  EXPECT_FALSE(fs::exists("VRMLCalibration-00000.wrl"));  // not switched on

  Menu(main, ID_SAVE_VRML_DURING_CALIBRATION);
  DepthCalibration::newResult = true;
  Tick();
  EXPECT_TRUE(fs::exists("rigEstimated-00001.proj"));
  EXPECT_TRUE(fs::exists("VRMLCalibration-00001.wrl"));
  EXPECT_EQ(Status(1), "Saved VRML");

  // Paused by the user: the ticks neither copy the status nor take the result.
  Click(main, ID_PAUSE);
  EXPECT_EQ(main->pauseButton->GetLabel(), "Continue");
  EXPECT_TRUE(main->estimator.pauseRequest);
  main->SetStatus("", 1);
  DepthCalibration::newResult = true;
  Tick();
  EXPECT_EQ(Status(1), "");
  EXPECT_FALSE(fs::exists("rigEstimated-00002.proj"));
  Click(main, ID_PAUSE);
  EXPECT_EQ(main->pauseButton->GetLabel(), "Pause");
  EXPECT_FALSE(main->estimator.pauseRequest);
  EXPECT_FALSE(main->estimator.paused);
  Tick();
  EXPECT_TRUE(fs::exists("rigEstimated-00002.proj"));
  EXPECT_TRUE(fs::exists("VRMLCalibration-00002.wrl"));
  EXPECT_TRUE(boxes.shown.empty());

  TARV::Projection saved;
  ASSERT_EQ(saved.Load("rigEstimated-00002.proj"), 0);
  EXPECT_EQ(saved.GetNumCameras(), 2u);
}

TEST_F(RunDriver, TheReprojectionWindowShowsEachPublishedImageWhileTheMenuIsOn) {
  Build(1, 0, 1);
  PretendStarted();
  wxCommandEvent on(wxEVT_MENU, ID_SHOW_REPROJECTION);
  on.SetInt(1);
  main->GetEventHandler()->ProcessEvent(on);
  EXPECT_TRUE(main->estimator.publishDisplayImage);
  Tick();  // nothing published yet
  EXPECT_FALSE(main->reprojectionFrame->IsShown());
  {
    std::lock_guard<std::mutex> lock(main->estimator.displayImageMutex);
    main->estimator.displayImage.Init(64, 48, 1);
    main->estimator.displayImage.FillROIWithValue(128);
    main->estimator.displayImageTaken = false;
  }
  Tick();
  EXPECT_TRUE(main->reprojectionFrame->IsShown());
  EXPECT_TRUE(main->estimator.displayImageTaken);
  wxCommandEvent off(wxEVT_MENU, ID_SHOW_REPROJECTION);
  off.SetInt(0);
  main->GetEventHandler()->ProcessEvent(off);
  Tick();
  EXPECT_FALSE(main->reprojectionFrame->IsShown());
}

TEST_F(RunDriver, AResultArrivingWhileABoxIsOpenIsNotTakenIntoTheOpenTick) {
  Build(1, 0, 2);
  PretendStarted();
  DialogRecorder boxes;
  // The toolkit runs ticks inside the modal loop of the box; one of them sees a new result.
  int inner = 0;
  boxes.whileOpen = [&] {
    if (inner++ > 0) return;
    DepthCalibration::newResult = true;
    Tick();
  };
  DepthCalibration::newResult = true;
  DepthCalibration::renderingStageEntered = true;
  Tick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Reprojection error");
  EXPECT_EQ(inner, 1);
  EXPECT_TRUE(fs::exists("rigEstimated-00000.proj"));
  EXPECT_FALSE(fs::exists("rigEstimated-00001.proj"));
  // The result that came in meanwhile is taken by the next tick, under the next number.
  boxes.whileOpen = nullptr;
  Tick();
  EXPECT_TRUE(fs::exists("rigEstimated-00001.proj"));
  EXPECT_FALSE(fs::exists("rigEstimated-00002.proj"));
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(RunDriver, AFailureStopsTheTimerAndIsShownOnce) {
  Build(1, 0, 2);
  PretendStarted();
  main->timer.Start(main->timerInterval);
  DialogRecorder boxes;
  bool timerRanDuringBox = true;
  int inner = 0;
  boxes.whileOpen = [&] {
    if (inner++ > 0) return;
    timerRanDuringBox = main->timer.IsRunning();
    Tick();  // a tick dispatched while the box is open
  };
  main->estimator.lastResult = -7;
  DepthCalibration::newResult = true;  // the tick goes on after the box
  Tick();
  ExpectOnlyBox(
      boxes, "Error",
      "Optimization failed, errorcode: -7\nThe Calibration is halted, you can save stuff and "
      "then exit.");
  EXPECT_FALSE(timerRanDuringBox);
  EXPECT_FALSE(main->timer.IsRunning());
  EXPECT_TRUE(fs::exists("rigEstimated-00000.proj"));
  Pump(3);  // no tick comes any more
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(RunDriver, TheEndIsShownOnceEvenWhenItComesAfterTheLastResult) {
  Build(1, 0, 2);
  PretendStarted();
  DialogRecorder boxes;
  DepthCalibration::newResult = true;
  Tick();  // the last result, taken just before the worker raises "finished"
  EXPECT_TRUE(boxes.shown.empty());
  DepthCalibration::finished = true;
  DepthCalibration::running = false;
  Tick();
  Tick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Info");
  EXPECT_THAT(boxes.shown[0].message,
              ::testing::StartsWith("The calibration process is done! \nCamera parameters have "
                                    "been saved to your disk and you can save them again at "
                                    "\"Calibration\"->\"Save Rig\" \n"));
  EXPECT_THAT(boxes.shown[0].message, HasSubstr("\nLast saved rig: rigEstimated-00000.proj"));
  EXPECT_EQ(Status(0), "Depth Calibration converged!");
  EXPECT_TRUE(fs::exists("rigEstimated-00000.proj"));
  EXPECT_FALSE(fs::exists("rigEstimated-00001.proj"));
}

// When a run ends, converged or with an "Error" box, its progress stays until the box is closed,
// then gives its room back: at the window's default width the message after the run shows
// whole, "Saved rig to:" with its path too, and no later tick brings the progress back. A path
// too long for the field loses its middle.
TEST_F(RunDriver, AfterARunTheWindowsMessagesShowWhole) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "converged");
    if (main != nullptr) {
      main->Destroy();
      Pump(3);
    }
    Build(1, 0, 2);
    main->sceneInitialized = true;  // approximated
    main->Show();
    PretendStarted();
    {
      std::lock_guard<std::recursive_mutex> lock(main->estimator.parameterMutex);
      main->estimator.status =
          "Rendering, iteration 4, handling image: 44 of 44 Improvement:0.00587303";
    }
    DialogRecorder boxes;
    boxes.answers = {wxID_OK, wxID_YES};  // the box of the end; "Write it anyway?" after a failure
    std::string progressWhileTheBoxIsOpen;
    boxes.whileOpen = [&] {
      if (progressWhileTheBoxIsOpen.empty()) progressWhileTheBoxIsOpen = Status(1);
    };
    Tick();
    wxStatusBar* bar = main->GetStatusBar();
    EXPECT_TRUE(testsupport::StatusShowsWhole(bar, 1)) << Status(1);
    if (fails) {
      main->estimator.lastResult = -7;
    } else {
      DepthCalibration::finished = true;
      DepthCalibration::running = false;
    }
    Tick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_THAT(progressWhileTheBoxIsOpen, HasSubstr("Improvement:0.00587303, elapsed: "));
    if (!fails) {
      EXPECT_EQ(Status(0), "Depth Calibration converged!");
      Tick();  // a run that converged is still ticked
    }
    EXPECT_EQ(Status(1), "");
    EXPECT_TRUE(testsupport::StatusShowsWhole(bar, 0)) << Status(0);

    testsupport::FileAnswers files;
    const fs::path rig = scratch.path / "calibrated-rig";
    files.Add("Save Rig", {rig.string()});
    Menu(main, ID_SAVE_RIG);
    EXPECT_EQ(Status(0), "Saved rig to:" + rig.string() + ".proj");
    EXPECT_TRUE(testsupport::StatusShowsWhole(bar, 0)) << Status(0);
    if (!fails) {
      EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
          main, TARV::testsupport::ScreenshotPath("main_window_after_save_rig.png")));
      fs::path deep = scratch.path;
      for (int i = 0; i < 8; ++i) deep /= "a-folder-of-a-long-name-" + std::to_string(i);
      fs::create_directories(deep);
      files.Add("Save Rig", {(deep / "calibrated-rig").string()});
      Menu(main, ID_SAVE_RIG);
      EXPECT_FALSE(testsupport::StatusShowsWhole(bar, 0));
      EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
          main, TARV::testsupport::ScreenshotPath("main_window_saved_rig_long_path.png")));
    }
  }
}

// A series file that cannot be written is said once, with its reason, while the run goes on;
// the done box then does not claim that the parameters were saved.
TEST_F(RunDriver, ASeriesThatCannotBeWrittenIsShownOnceAndTheEndSaysSo) {
  Build(1, 0, 2);
  main->sceneInitialized = true;  // approximated
  for (const char* name :
       {"rigEstimated-00000.proj", "rigEstimated-00001.proj", "rigEstimated-00002.proj"})
    fs::create_directory(name);
  PretendStarted();
  DialogRecorder boxes;
  for (int result = 0; result < 3; ++result) {
    DepthCalibration::newResult = true;
    Tick();
  }
  ExpectOnlyBox(boxes, "Error",
                "Could not save:rigEstimated-00000.proj\nThe reason: a folder of that name is in "
                "the way.\nThe calibration goes on, and this is not shown again for later files "
                "of this series; the rig can still be saved elsewhere with \"Save Rig\".");
  EXPECT_TRUE(main->calibrationStarted);  // the run goes on
  boxes.shown.clear();
  DepthCalibration::finished = true;
  DepthCalibration::running = false;
  Tick();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Info");
  EXPECT_THAT(boxes.shown[0].message,
              ::testing::StartsWith("The calibration process is done! \nCamera parameters could "
                                    "not be saved to your disk; save them at "
                                    "\"Calibration\"->\"Save Rig\" \n"));
  EXPECT_THAT(boxes.shown[0].message, ::testing::Not(HasSubstr("Last saved rig")));
  {
    testsupport::FileAnswers files;
    files.Add("Save Rig", {"elsewhere.proj"});
    Menu(main, ID_SAVE_RIG);
  }
  EXPECT_TRUE(fs::exists("elsewhere.proj"));
}

// The worker's last result can come while a box of the tick is open (the toolkit dispatches ticks
// inside it, which wait), or while the user has paused the run. The end writes it to the series
// first, and the done box names that file, which holds what "Save Rig" writes; when that write
// fails, the box says so and names no older file as if it held the result.
TEST_F(RunDriver, TheDoneBoxNamesTheFileOfTheFinalEstimateWhateverTheOrderOfEvents) {
  const struct {
    const char* name;
    bool boxHeldUntilTheEnd;  // else the user paused before the end
    bool finalWriteFails;
  } cases[] = {
      {"box held until the worker finished", true, false},
      {"paused when the worker finished", false, false},
      {"box held, the final file cannot be written", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (main != nullptr) {
      main->Destroy();
      Pump(3);
    }
    fs::create_directory(scratch.path / c.name);
    fs::current_path(scratch.path / c.name);
    Build(1, 0, 2);
    main->sceneInitialized = true;  // approximated
    main->scene = std::make_unique<TARV::ThreeDOut>();
    Menu(main, ID_SAVE_VRML_DURING_CALIBRATION);
    main->PrepareCalibration();
    ASSERT_TRUE(main->estimatorPrepared);
    if (c.finalWriteFails) fs::create_directory("rigEstimated-00001.proj");
    PretendStarted();
    // The worker publishes an estimate whose focal length is `f`; its last one before "finished".
    const auto publish = [this](double f, bool last) {
      {
        std::lock_guard<std::recursive_mutex> lock(main->estimator.parameterMutex);
        main->estimator.intrinsics[0][0] = main->estimator.intrinsics[0][1] = f;
      }
      DepthCalibration::newResult = true;
      if (!last) return;
      DepthCalibration::finished = true;
      DepthCalibration::running = false;
    };
    DialogRecorder boxes;
    boxes.whileOpen = [&] {
      if (boxes.shown.back().caption != "Reprojection error") return;
      publish(620.5, true);
      Tick();  // dispatched inside the box: it waits
    };
    publish(610.25, false);
    DepthCalibration::renderingStageEntered = c.boxHeldUntilTheEnd;
    Tick();
    if (!c.boxHeldUntilTheEnd) {
      Click(main, ID_PAUSE);
      publish(620.5, true);
    }
    for (int tick = 0; tick < 3; ++tick) Tick();

    std::vector<std::string> captions;
    for (const auto& box : boxes.shown) captions.push_back(box.caption);
    std::vector<std::string> expected;
    if (c.boxHeldUntilTheEnd) expected.push_back("Reprojection error");
    if (c.finalWriteFails) expected.push_back("Error");
    expected.push_back("Info");
    EXPECT_EQ(captions, expected);
    if (captions != expected) continue;
    const std::string done = boxes.shown.back().message;
    EXPECT_TRUE(fs::exists("VRMLCalibration-00001.wrl"));
    EXPECT_FALSE(fs::exists("rigEstimated-00002.proj"));
    testsupport::FileAnswers files;
    files.Add("Save Rig", {(fs::current_path() / "saved").string()});
    Menu(main, ID_SAVE_RIG);
    const std::string saved = ReadFile("saved.proj");
    ASSERT_FALSE(saved.empty());
    if (c.finalWriteFails) {
      EXPECT_THAT(done, ::testing::StartsWith("The calibration process is done! \nCamera "
                                              "parameters could not be saved to your disk; save "
                                              "them at \"Calibration\"->\"Save Rig\" \n"));
      EXPECT_THAT(done, ::testing::Not(HasSubstr("Last saved rig")));
      EXPECT_NE(ReadFile("rigEstimated-00000.proj"), saved);  // an older estimate
    } else {
      EXPECT_THAT(done, ::testing::StartsWith("The calibration process is done! \nCamera "
                                              "parameters have been saved to your disk"));
      const std::string named = "\nLast saved rig: ";
      const std::size_t at = done.rfind(named);
      ASSERT_NE(at, std::string::npos) << done;
      const std::string file = done.substr(at + named.size());
      EXPECT_EQ(file, "rigEstimated-00001.proj");
      EXPECT_EQ(ReadFile(file), saved);
    }
    TARV::Projection rig;
    ASSERT_EQ(rig.Load("saved.proj"), 0);
    const auto* camera =
        dynamic_cast<const TARV::ProjectionParametersPerspective*>(rig.GetParameters(0));
    ASSERT_NE(camera, nullptr);
    EXPECT_DOUBLE_EQ(camera->GetK()[0][0], 620.5);  // the final estimate
  }
}

// Two CCD cameras and a ToF camera over two shots: CCD camera 0 sees every corner 3 px right and
// 4 px down of the board's projection, CCD camera 1 exactly; the ToF camera has no usable shot.
void RunDriver::BuildKnownErrors() {
  Build(2, 1, 2);
  const auto corners = [](const TARV::ProjectionParametersBase& model, double dx, double dy) {
    CornerList list;
    for (int r = 0; r < kDown; ++r)
      for (int c = 0; c < kAcross; ++c) {
        const TARV::HomgPoint2D p =
            model.Project(TARV::HomgPoint3D(c * kSquare, r * kSquare, kBoardPlaneZ, 1), false);
        list.emplace_back(p[0] + dx, p[1] + dy, 1.0);
      }
    return list;
  };
  for (int c = 0; c < 2; ++c) {
    TARV::ProjectionParametersBase* model = main->ccdCameras[c].GetParameters(0);
    for (int s = 0; s < 2; ++s) {
      main->ccdBoardTranslations[c][s] = TARV::Vector3(15.0 + 5 * s, 10.0, -200.0 - 50 * c);
      model->SetC(main->ccdBoardTranslations[c][s]);
      model->SetR(main->ccdBoardRotations[c][s]);
      main->ccdCornerLists[c][s] = corners(*model, c == 0 ? 3.0 : 0.0, c == 0 ? 4.0 : 0.0);
    }
  }
  main->pmdCornersValid[0].assign(2, false);
}

TEST_F(RunDriver, TheReprojectionErrorBoxHasOneLinePerCamera) {
  BuildKnownErrors();
  PretendStarted();
  DialogRecorder boxes;
  DepthCalibration::newResult = true;
  DepthCalibration::renderingStageEntered = true;
  Tick();
  ExpectOnlyBox(boxes, "Reprojection error",
                "Mean reprojection error CCD camera:0 : 5 pixel\n"
                "Mean reprojection error CCD camera:1 : 0 pixel\n"
                "\n"
                "Mean reprojection error ToF camera:0 : - (no usable image)\n");
  // The stage is announced once.
  DepthCalibration::newResult = true;
  Tick();
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// The end of a run gives every camera's final error over all its corners and the last rig file
// saved; "Show Reprojection" then shows what the estimator published last, the final estimate.
TEST_F(RunDriver, TheDoneBoxGivesEveryCamerasFinalErrorAndTheLastRigFile) {
  BuildKnownErrors();
  // CCD camera 1 is 1 px off in its second shot only: its RMS is sqrt((0 + 1) / 2).
  for (TARV::HomgPoint2D& p : main->ccdCornerLists[1][1]) p[0] += 1.0;
  PretendStarted();
  DialogRecorder boxes;
  for (int result = 0; result < 2; ++result) {
    DepthCalibration::newResult = true;
    Tick();
  }
  DepthCalibration::finished = true;
  DepthCalibration::running = false;
  Tick();
  ExpectOnlyBox(boxes, "Info",
                "The calibration process is done! \nCamera parameters have been saved to your disk "
                "and you can save them again at \"Calibration\"->\"Save Rig\" \n\n"
                "Final reprojection error (RMS) CCD camera:0 : 5 pixel\n"
                "Final reprojection error (RMS) CCD camera:1 : 0.707107 pixel\n"
                "Final reprojection error (RMS) ToF camera:0 : - (no usable image)\n"
                "\n"
                "Lens blur (sigma) CCD camera:0 : 0.600 pixel (not determined by its images)\n"
                "Lens blur (sigma) CCD camera:1 : 0.600 pixel (not determined by its images)\n"
                "Lens blur (sigma) ToF camera:0 : 0.600 pixel (not determined by its images)\n"
                "\nLast saved rig: rigEstimated-00001.proj");
  EXPECT_EQ(Status(0), "Depth Calibration converged!");

  {
    std::lock_guard<std::mutex> lock(main->estimator.displayImageMutex);
    main->estimator.displayImage.Init(64, 48, 1);
    main->estimator.displayImage.FillROIWithValue(200);
    main->estimator.displayImageTaken = false;
  }
  wxCommandEvent on(wxEVT_MENU, ID_SHOW_REPROJECTION);
  on.SetInt(1);
  main->GetEventHandler()->ProcessEvent(on);
  Tick();
  EXPECT_TRUE(main->reprojectionFrame->IsShown());
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// A run the estimator ended on an unusable estimate says which stage and camera, never
// "converged".
TEST_F(RunDriver, AnUnusableEstimateNamesTheStageAndTheCamera) {
  Build(2, 1, 2);
  // Images 0 to 3 of the CCD cameras, 4 and 5 the ToF intensities, 6 and 7 its depths.
  main->imageIndices = {{0, 1}, {2, 3}, {4, 5}};
  main->depthImageIndices = {{6, 7}};
  const struct {
    DepthCalibrationFailure::Kind kind;
    int stage, image;
    double rms;
    const char* line;
  } cases[] = {
      {DepthCalibrationFailure::kCornerError, DepthCalibration::STAGE_REPROJECTION, 3, 18.25,
       "Stage Reprojection, CCD camera:1: the corners lie 18.25 pixels (RMS) from the estimate; a "
       "usable calibration stays below 5 pixels."},
      {DepthCalibrationFailure::kNonFiniteCost, DepthCalibration::STAGE_RENDERING, 7, 0.0,
       "Stage Rendering, ToF camera:0: the cost is no finite number."},
      {DepthCalibrationFailure::kBoardBehindCamera, DepthCalibration::STAGE_DEPTH, 0, 0.0,
       "Stage ReprojectionWithDepth, CCD camera:0: the board lies behind the camera, no rendering "
       "can show it."},
      {DepthCalibrationFailure::kNonFiniteCost, DepthCalibration::STAGE_RENDERING, -1, 0.0,
       "Stage Rendering: the cost is no finite number."},
  };
  for (const auto& c : cases) {
    main->estimator.SetFailure_(c.kind, c.stage, c.image, c.rms);
    main->estimator.lastResult = DepthCalibration::kUnusableEstimate;
    PretendStarted();
    DialogRecorder boxes;
    Tick();
    ExpectOnlyBox(boxes, "Error",
                  std::string("Optimization failed, errorcode: -101\n") + c.line +
                      "\nThe Calibration is halted, you can save stuff and then exit.");
    EXPECT_NE(Status(0), "Depth Calibration converged!");
  }
}

TEST_F(RunDriver, WithoutCamerasNoWorkerStarts) {
  Build(0, 0, 0);
  main->timer.Start(main->timerInterval);
  ::testing::internal::CaptureStdout();
  Click(main, ID_CALIBRATE);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(console, HasSubstr("KOV::DepthCalibrationFrame::PrepareDepthCalibrationProc_"));
  EXPECT_THAT(console, HasSubstr("No Cameras!"));
  EXPECT_EQ(Status(0), "Compute MeanRelativeTransform..");
  EXPECT_EQ(main->PrepareDepthCalibrationProc_(), -2);
  EXPECT_FALSE(main->estimatorPrepared);
  EXPECT_FALSE(main->calibrationStarted);
  EXPECT_FALSE(main->estimator.workerThread.joinable());
  EXPECT_FALSE(DepthCalibration::running);
  EXPECT_TRUE(main->timer.IsRunning());  // the idle ticks go on
}

TEST_F(RunDriver, QuittingBeforeAnyRunClosesTheWindow) {
  Build(1, 0, 1);
  const wxWeakRef<DepthCalibrationFrame> alive(main);
  Menu(main, wxID_EXIT);
  Pump(3);
  EXPECT_EQ(alive.get(), nullptr);
  main = nullptr;
}

// The estimator's blocks and images after the feed, for rigs of the kinds the feed tells apart.
TEST_F(RunDriver, TheFeedHandsEveryUsableShotToTheEstimatorOnce) {
  struct Expected {
    std::size_t intrinsics, poses, intensityBlocks, depthBlocks, depthIntensityBlocks, images;
    std::vector<std::vector<int>> imageIndices, depthImageIndices, intensityBlockIndices;
    std::vector<int> depthBlockIndices, depthIntensityBlockIndices;
    std::map<int, int> paired;
  };
  const struct {
    const char* name;
    int ccd, pmd;
    std::function<void(DepthCalibrationFrame&)> setUp;
    Expected expected;
  } cases[] = {
      {"one CCD camera, shot 1 unusable",
       1,
       0,
       [](DepthCalibrationFrame& m) { m.ccdCornersValid[0][1] = false; },
       {1, 2, 2, 0, 0, 2, {{0, -1, 1}}, {}, {{0, 1}}, {}, {}, {}}},
      // Shot 2 is unusable for the reference camera, so no camera adds it; CCD camera 1 has
      // fixed intrinsics and lost shot 1; intensity calibration is on.
      {"two CCD and one PMD camera",
       2,
       1,
       [](DepthCalibrationFrame& m) {
         m.ccdCornersValid[0][2] = false;
         m.ccdCornersValid[1][1] = false;
         m.ccdFixedIntrinsics[1] = true;
         m.intensityCalibration = true;
       },
       {2,
        4,
        5,
        1,
        1,
        7,
        {{0, 1, -1}, {2, -1, -1}, {3, 5, -1}},
        {{4, 6, -1}},
        {{0, 1}, {2}, {3, 4}},
        {0},
        {0},
        {{4, 3}, {6, 5}}}},
      // A camera without any usable shot adds no image but keeps its relative pose block.
      {"CCD camera 1 without a usable shot",
       2,
       0,
       [](DepthCalibrationFrame& m) { m.ccdCornersValid[1].assign(3, false); },
       {2, 4, 3, 0, 0, 3, {{0, 1, 2}, {-1, -1, -1}}, {}, {{0, 1, 2}, {}}, {}, {}, {}}},
      // PMD camera 0 is the reference; PMD camera 1 brought its depth model with its file.
      {"two PMD cameras",
       0,
       2,
       [](DepthCalibrationFrame& m) { m.pmdDepthModelFromFile[1] = true; },
       {2,
        4,
        6,
        1,
        0,
        12,
        {{0, 2, 4}, {6, 8, 10}},
        {{1, 3, 5}, {7, 9, 11}},
        {{0, 1, 2}, {3, 4, 5}},
        {0, -1},
        {-1, -1},
        {{1, 0}, {3, 2}, {5, 4}, {7, 6}, {9, 8}, {11, 10}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.ccd, c.pmd, 3);
    c.setUp(*main);
    main->PrepareCalibration();
    const DepthCalibration& e = main->estimator;
    const Expected& x = c.expected;
    EXPECT_TRUE(main->estimatorPrepared);
    EXPECT_EQ(e.intrinsics.size(), x.intrinsics);
    EXPECT_EQ(e.poses.size(), x.poses);
    EXPECT_EQ(e.intensityParams.size(), x.intensityBlocks);
    EXPECT_EQ(e.depthParams.size(), x.depthBlocks);
    EXPECT_EQ(e.depthIntensityParams.size(), x.depthIntensityBlocks);
    EXPECT_EQ(e.GetImageCount(), x.images);
    EXPECT_EQ(main->imageIndices, x.imageIndices);
    EXPECT_EQ(main->depthImageIndices, x.depthImageIndices);
    EXPECT_EQ(main->intensityBlockIndices, x.intensityBlockIndices);
    EXPECT_EQ(main->depthBlockIndices, x.depthBlockIndices);
    EXPECT_EQ(main->depthIntensityBlockIndices, x.depthIntensityBlockIndices);
    EXPECT_EQ(e.pairedImage, x.paired);
    // Every image names a pose and, outside camera 0, the rig pose of its shot.
    for (unsigned i = 0; i < e.GetImageCount(); ++i) {
      EXPECT_GE(e.imagePose[i], 0) << i;
      if (e.imageInRig[i]) {
        EXPECT_GE(e.imageRigPose[i], 0) << i;
      }
    }
    // A second feed adds nothing.
    EXPECT_EQ(main->PrepareDepthCalibrationProc_(), 1);
    EXPECT_EQ(e.GetImageCount(), x.images);
    EXPECT_EQ(e.poses.size(), x.poses);
    main->Destroy();
    Pump(3);
    main = nullptr;
  }
}

TEST_F(RunDriver, TheFeedUsesTheOperationOfEachCameraKind) {
  Build(2, 1, 1);
  main->ccdFixedIntrinsics = {true, false};
  main->pmdFixedIntrinsics = {true};
  main->pmdDepthModelFromFile = {true};
  main->PrepareCalibration();
  const DepthCalibration& e = main->estimator;
  ASSERT_EQ(e.GetImageCount(), 4u);
  // CCD 0 (reference, fixed), CCD 1 (rig, estimated), PMD intensity and depth (rig, fixed).
  EXPECT_EQ(e.imageInRig, std::vector<bool>({false, true, true, true}));
  EXPECT_EQ(e.imageHasProjection, std::vector<bool>({true, false, true, true}));
  EXPECT_EQ(e.imageIsDepth, std::vector<bool>({false, false, false, true}));
  EXPECT_EQ(e.imageHasDepthBlock, std::vector<bool>({false, false, false, false}));
  EXPECT_EQ(e.imageModelBlock, std::vector<int>({0, 1, 2, -1}));
  EXPECT_EQ(e.imageDepthIntensityBlock, std::vector<int>({-1, -1, -1, -1}));
  EXPECT_EQ(e.imageFiles[3], "tof0-depth-0.png");
  EXPECT_EQ(e.imageFiles[2], "tof0-int-0.png");
}

// A fisheye camera reaches the estimator with its polynomial, copied through the window's
// rigs; one known only by its angle table (as the project set-up or a file leaves it) stops
// the run with a box before anything is fed.
TEST_F(RunDriver, AFisheyeCameraIsFedWithItsPolynomialOrTheRunDoesNotStart) {
  Build(2, 0, 1);
  main->ccdSpherical = {false, true};
  TARV::Projection tableOnly;
  tableOnly.AddSphericalCamera(TARV::Pose(), 640, 480, 320, 240, 290, 1.0);
  main->ccdCameras[1] = tableOnly;
  {
    DialogRecorder boxes;
    ::testing::internal::CaptureStdout();
    Click(main, ID_CALIBRATE);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_THAT(boxes.shown[0].message, HasSubstr("has no angle calibration polynomial"));
    EXPECT_FALSE(main->estimatorPrepared);
    EXPECT_FALSE(main->calibrationStarted);
    EXPECT_EQ(main->estimator.GetImageCount(), 0u);
    EXPECT_TRUE(main->estimator.intrinsics.empty());
  }
  main->timer.Stop();
  auto* fisheye = dynamic_cast<TARV::ProjectionParametersSpherical*>(tableOnly.GetParameters(0));
  ASSERT_NE(fisheye, nullptr);
  double maxAngle = M_PI / 2;
  ASSERT_EQ(fisheye->SetAngleCalibPoly(maxAngle, {-230, 0, 3e-3, -1e-6}, true), 0);
  const TARV::Projection copied = tableOnly;  // the window keeps copies of the approximated rig
  main->ccdCameras[1] = copied;
  main->PrepareCalibration();
  ASSERT_TRUE(main->estimatorPrepared);
  ASSERT_EQ(main->estimator.intrinsics.size(), 2u);
  const std::vector<double>& block = main->estimator.intrinsics[1];
  EXPECT_EQ(std::vector<double>(block.begin(), block.begin() + 4),
            (std::vector<double>{-230, 0, 3e-3, -1e-6}));
  EXPECT_EQ(main->estimator.imageIsSpherical, std::vector<bool>({false, true}));
}

// A camera marked spherical whose projection file holds another model is refused with the
// project, for either kind of camera.
TEST_F(RunDriver, ASphericalCameraWhoseFileIsNotSphericalIsRefused) {
  Build(0, 0, 0);
  TARV::Projection perspective = PerspectiveRig(600.0, "perspective");
  ASSERT_EQ(perspective.XMLWrite("perspective.proj"), 0);
  std::ofstream("list.txt") << "a.png\n";
  for (const bool ccd : {true, false}) {
    SCOPED_TRACE(ccd ? "CCD" : "PMD");
    AcceptedProject project;
    project.cornersX = kAcross;
    project.cornersY = kDown;
    project.squareSize = kSquare;
    ProjectLists& lists = project.lists;
    if (ccd) {
      lists.ccdImageListFiles = {"list.txt"};
      lists.ccdSpherical = {true};
      lists.ccdFixed = {true};
      lists.ccdFixedProjectionFiles = {"perspective.proj"};
    } else {
      lists.intensityImageListFiles = lists.depthImageListFiles = {"list.txt"};
      lists.amplitudeImageListFiles = {"list.txt"};
      lists.pmdSpherical = {true};
      lists.pmdFixed = {true};
      lists.pmdFixedProjectionFiles = {"perspective.proj"};
    }
    DialogRecorder boxes;
    EXPECT_EQ(main->SetProject(project), -1);
    ExpectOnlyBox(boxes, "Error", "perspective.proj is not a spherical camera!");
  }
}

TEST_F(RunDriver, SaveRigCompletesTheNameAndWritesTheSetUpCamerasBeforeARun) {
  Build(1, 2, 2);
  main->pmdCornersValid[1].assign(2, false);  // no usable shot: left out of the rig
  main->pmdCameras[0].GetParameters(0)->SetC(TARV::Vector3(100.0, 0.0, 0.0));
  fs::create_directory("out.d");
  const struct {
    const char* given;
    const char* written;
  } names[] = {{"rig", "rig.proj"},
               {"rig.xml", "rig.proj"},
               {"other.proj", "other.proj"},
               {"out.d/rig", "out.d/rig.proj"}};
  {
    // Nothing estimated yet: the user is asked, and "No" writes nothing.
    DialogRecorder boxes;
    boxes.answers = {wxID_NO};
    testsupport::FileAnswers files;
    files.Add("Save Rig", {"rig"});
    Menu(main, ID_SAVE_RIG);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Nothing estimated yet");
    EXPECT_EQ(boxes.shown[0].message,
              "Nothing has been estimated yet: press \"Approximate\" (and \"Calibrate\") first.\n"
              "Saving the rig now would write the cameras as the project set them up (default "
              "focal length, principal point at the origin, no poses), and time-of-flight "
              "cameras without corners would be left out.\n\nWrite them anyway?");
    EXPECT_TRUE(files.asked.empty());
    EXPECT_FALSE(fs::exists("rig.proj"));
  }
  for (const auto& n : names) {
    SCOPED_TRACE(n.given);
    DialogRecorder boxes;
    boxes.answers = {wxID_YES};
    testsupport::FileAnswers files;
    files.Add("Save Rig", {n.given});
    Menu(main, ID_SAVE_RIG);
    EXPECT_THAT(files.asked, ElementsAre("Save Rig"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Nothing estimated yet");
    EXPECT_EQ(Status(0), std::string("Saved rig to:") + n.written);
    TARV::Projection saved;
    ASSERT_EQ(saved.Load(n.written), 0);
    ASSERT_EQ(saved.GetNumCameras(), 2u);
    const auto* tof =
        dynamic_cast<const TARV::ProjectionParametersPerspective*>(saved.GetParameters(1));
    ASSERT_NE(tof, nullptr);
    EXPECT_EQ(tof->GetIdentifier(), "tof-PMD-Perspective-Camera-00");
    EXPECT_DOUBLE_EQ(tof->GetK()[0][0], 300.0);
    EXPECT_NEAR(saved.GetGlobalC(1)[0], 100.0, 1e-9);
  }
  EXPECT_FALSE(fs::exists("rig.xml"));
}

// After a run that ended with an "Error" box the estimate is the last one before the failure:
// both writers say so and ask first; "No" writes nothing, "Yes" writes it.
TEST_F(RunDriver, AfterAFailedRunTheWritersAskBeforeWritingTheLastEstimate) {
  Build(1, 1, 2);
  main->sceneInitialized = true;  // approximated
  PretendStarted();
  main->estimator.lastResult = -1;
  const struct {
    int menu;
    const char* fileDialog;
    std::string what;
  } writers[] = {{ID_SAVE_RIG, "Save Rig", "Saving the rig"},
                 {ID_SAVE_IMAGES_WITH_POSES, "Select Directory to store images",
                  "Saving the images with poses"}};
  for (const auto& w : writers) {
    for (const int answer : {wxID_NO, wxID_YES}) {
      SCOPED_TRACE(w.what + (answer == wxID_YES ? ", yes" : ", no"));
      DialogRecorder boxes;
      boxes.answers = {answer};
      testsupport::FileAnswers files;
      files.Add(w.fileDialog, {(scratch.path / "failed").string()});
      Menu(main, w.menu);
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(boxes.shown[0].caption, "Calibration failed");
      EXPECT_EQ(boxes.shown[0].message,
                "The calibration ended with an error: the estimate is the last one before the "
                "failure, not a calibrated rig.\n" +
                    w.what + " now would write that estimate.\n\nWrite it anyway?");
      EXPECT_EQ(files.asked.size(), answer == wxID_YES ? 1u : 0u);
    }
  }
  EXPECT_TRUE(fs::exists(scratch.path / "failed.proj"));
  DepthCalibration::running = false;
}

TEST_F(RunDriver, EverySavedCameraKeepsItsNameOnceTheEstimatorHoldsIt) {
  Build(1, 2, 2);
  main->sceneInitialized = true;  // approximated
  main->PrepareCalibration();
  ASSERT_TRUE(main->estimatorPrepared);
  ASSERT_EQ(main->SaveRig("rig.proj"), 0);
  TARV::Projection saved;
  ASSERT_EQ(saved.Load("rig.proj"), 0);
  std::vector<std::string> names;
  for (unsigned c = 0; c < saved.GetNumCameras(); ++c)
    names.push_back(saved.GetParameters(c)->GetIdentifier());
  EXPECT_THAT(names, ElementsAre("ccd-CCD-Perspective-Camera-00", "tof-PMD-Perspective-Camera-00",
                                 "tof-PMD-Perspective-Camera-01"));
}

// The depth model named and in units, for each kind of model.
TEST(DepthCalibrationText, NamesEveryParameterWithItsUnit) {
  const struct {
    const char* name;
    int model;
    std::vector<double> parameters, knots;
    bool intensity;
    std::vector<double> intensityParameters;
    const char* expected;
  } cases[] = {
      {"linear",
       1,
       {10.122, 0.00999222},
       {},
       false,
       {},
       "Depth Calibration: Linear\n"
       "measured = (1 + d1)·z + d0, z the true depth\n"
       "offset d0: 10.122 mm\n"
       "scale d1: 0.00999222 (0.999222 % of the depth)\n"
       "\nMinDepth:500 mm\nMaxDepth:1500 mm\n"},
      {"polynomial with intensity",
       0,
       {1, 0.5, 0.25, -0.25, 1e-05, -2e-08},
       {},
       true,
       {0.5, -1, 2},
       "Depth Calibration: Polynom\n"
       "measured = (1 + d1)·z + d0 + d2·x + d3·y + d4·z² + d5·z³\n"
       "offset d0: 1 mm\n"
       "scale d1: 0.5 (50 % of the depth)\n"
       "per column d2: 0.25 mm/pixel\n"
       "per row d3: -0.25 mm/pixel\n"
       "quadratic d4: 1e-05 1/mm\n"
       "cubic d5: -2e-08 1/mm²\n"
       "\nMinDepth:500 mm\nMaxDepth:1500 mm\n"
       "\nIntensity Depth Calibration:\n"
       "correction = (1 + i0) + i1·t + i2·t² mm, t the normalised intensity\n"
       "i0: 0.5\ni1: -1\ni2: 2\n"},
      {"spline",
       2,
       {-100, 510, 2100},
       {-100, 500, 2100},
       false,
       {},
       "Depth Calibration: Spline\n"
       "Measured [mm]:  Correct [mm]:\n"
       "-100\t\t -100\n"
       "510\t 500\n"
       "2100\t 2100\n"
       "\nMinDepth:500 mm\nMaxDepth:1500 mm\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DepthCalibrationText(c.model, c.parameters, c.knots, 500.0, 1500.0, c.intensity,
                                   c.intensityParameters),
              c.expected)
        << c.name;
  }
}

TEST_F(RunDriver, BeforeARunTheDepthMenusSayItHasNotStarted) {
  Build(1, 1, 2);
  const int menus[] = {ID_ANALYSE_DEPTH_ERROR, ID_SHOW_DEPTH_CALIBRATION};
  for (const int id : menus) {
    DialogRecorder boxes;
    Menu(main, id);
    SCOPED_TRACE(id);
    ExpectOnlyBox(boxes, "Error", "Depth Calibration not started!");
  }
  EXPECT_FALSE(fs::exists("analysis.gpl"));
  EXPECT_FALSE(main->depthAnalysisFrame->IsShown());
}

// The plot script, byte for byte.
constexpr char kAnalysisScript[] =
    "set terminal png\n"
    "set xrange[-150:150]\n"
    "set yrange[-30:30]\n"
    "set xlabel \"Distance [mm]\"\n"
    "set ylabel \"Distance Error [mm]\"\n"
    "set output \"errors.png\"\n"
    "plot \"residualsMean.mat\" using ($3):($4):($7) title \"Depth Error per Image (Mean and "
    "Standard Deviation)\" with errorbars,\"residualsMean.mat\" using ($3):($4) title \"Mean "
    "Depth Error\" \n";

// The script's ranges fit the mean depths and errors; without any the old ranges stand.
TEST(AnalysisScript, RangesFitTheMeanDepthsAndErrors) {
  const std::string rest =
      "set xlabel \"Distance [mm]\"\n"
      "set ylabel \"Distance Error [mm]\"\n"
      "set output \"errors.png\"\n"
      "plot \"residualsMean.mat\" using ($3):($4):($7) title \"Depth Error per Image (Mean and "
      "Standard Deviation)\" with errorbars,\"residualsMean.mat\" using ($3):($4) title \"Mean "
      "Depth Error\" \n";
  const struct {
    const char* name;
    std::vector<double> depths, errors, deviations;
    const char* ranges;
  } cases[] = {
      {"no depth image", {}, {}, {}, "set xrange[-150:150]\nset yrange[-30:30]\n"},
      // Depths 700…1700 widened by 100 each side; errors 14…28 with deviations, and zero,
      // widened by a tenth (at least 2) and rounded to 5 mm.
      {"a real board",
       {700.4, 1200, 1699.6},
       {17.0, 22.0, 27.0},
       {3.0, 2.0, 1.0},
       "set xrange[600:1800]\nset yrange[-5:35]\n"},
      {"one image, negative error",
       {650.0},
       {-4.0},
       {0.5},
       "set xrange[600:700]\nset yrange[-10:5]\n"},
      {"an image without a number",
       {800.0, std::nan("")},
       {1.0, 3.0},
       {0.0, 0.0},
       "set xrange[750:850]\nset yrange[-5:5]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnalysisScript(c.depths, c.errors, c.deviations),
              std::string("set terminal png\n") + c.ranges + rest)
        << c.name;
  }
}

TEST_F(RunDriver, TheAnalysisWritesThePlotScript) {
  Build(1, 1, 2);
  main->estimatorPrepared = true;
  DepthCalibration::depthStageReached = true;  // no depth image was fed: empty tables
  std::ofstream("analysis.gpl") << "an older script that is longer than the new one\n"
                                << std::string(400, 'x');
  DialogRecorder boxes;
  Menu(main, ID_ANALYSE_DEPTH_ERROR);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(ReadFile("analysis.gpl"), kAnalysisScript);
  EXPECT_TRUE(fs::exists("residualsMean.mat"));
  EXPECT_TRUE(main->depthAnalysisFrame->IsShown());
  EXPECT_EQ(Status(0), "Residuals written to files on harddisk: residuals*.mat");
  // The window grew until the whole plot (1024 × 768) shows, the axes along its lower edge.
  Pump(5);
  const TARV::ImageCanvas* canvas = main->depthAnalysisFrame->canvas;
  EXPECT_GE(canvas->GetClientSize().x, 1024);
  EXPECT_GE(canvas->GetClientSize().y, 768);
  EXPECT_TRUE(wxDisplay(main->depthAnalysisFrame)
                  .GetClientArea()
                  .Contains(main->depthAnalysisFrame->GetScreenRect()));
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->depthAnalysisFrame, TARV::testsupport::ScreenshotPath("depth_analysis_window.png")));
}

TEST_F(RunDriver, EveryWriteThatFailsShowsAnErrorBox) {
  Build(1, 1, 2);
  main->sceneInitialized = true;  // approximated
  main->scene = std::make_unique<TARV::ThreeDOut>();
  main->saveVRMLDuringCalibration = true;
  main->estimatorPrepared = true;
  DepthCalibration::depthStageReached = true;
  // Directories stand where the files go.
  for (const char* name : {"rigEstimated-00000.proj", "VRMLCalibration-00000.wrl", "analysis.gpl",
                           "residuals.mat", "residualsMean.mat", "locked.proj"})
    fs::create_directory(name);
  PretendStarted();
  DialogRecorder boxes;
  DepthCalibration::newResult = true;
  Tick();
  DepthCalibration::running = false;  // the export would wait for a running worker's pause
  Menu(main, ID_ANALYSE_DEPTH_ERROR);
  {
    testsupport::FileAnswers files;
    files.Add("Save Rig", {"locked.proj"});
    Menu(main, ID_SAVE_RIG);
  }
  {
    testsupport::FileAnswers files;
    files.Add("Select Directory to store images", {(scratch.path / "missing").string()});
    // Images that exist, into a directory that does not.
    TARV::Image<unsigned char> grey(8, 6, 1);
    grey.FillROIWithValue(90);
    ASSERT_EQ(TARV::ImageIO::Save("ccd0-0.png", grey), 0);
    Menu(main, ID_SAVE_IMAGES_WITH_POSES);
  }
  std::vector<std::string> errors;
  for (const auto& box : boxes.shown) {
    EXPECT_EQ(box.caption, "Error") << box.message;
    errors.push_back(box.message);
  }
  const std::string missing = (scratch.path / "missing" / "ccd0-0_res.png").string();
  const std::string inTheWay =
      "\nThe reason: a folder of that name is in the way.\nThe calibration goes on, and this is "
      "not shown again for later files of this series; the rig can still be saved elsewhere "
      "with \"Save Rig\".";
  EXPECT_THAT(errors, ::testing::IsSupersetOf(std::vector<std::string>{
                          "Could not save:rigEstimated-00000.proj" + inTheWay,
                          "Could not save:VRMLCalibration-00000.wrl" + inTheWay,
                          "Could not save:analysis.gpl", "Could not save:residuals.mat",
                          "Could not save:residualsMean.mat", "Could not save:locked.proj"}));
  EXPECT_THAT(errors.back(), ::testing::StartsWith("Could not save:\n" + missing));
}

TEST_F(RunDriver, SavedImagesKeepTheirCameraAndTheirKind) {
  Build(2, 1, 1);
  // Both CCD cameras took "shot.png", in two folders; the ToF frame holds distances and
  // amplitudes that differ everywhere.
  fs::create_directories("a");
  fs::create_directories("b");
  fs::create_directories("out");
  TARV::Image<unsigned char> grey(8, 6, 1);
  grey.FillROIWithValue(60);
  ASSERT_EQ(TARV::ImageIO::Save("a/shot.png", grey), 0);
  grey.FillROIWithValue(200);
  ASSERT_EQ(TARV::ImageIO::Save("b/shot.png", grey), 0);
  TARV::Image<float> distance(8, 6, 1), amplitude(8, 6, 1);
  distance.FillROIWithValue(1500.0f);
  amplitude.FillROIWithValue(42.0f);
  ASSERT_EQ(WritePMDFrame("tof.pmd", distance, amplitude, grey), 0);
  main->ccdImageFiles = {{"a/shot.png"}, {"b/shot.png"}};
  main->pmdDepthFiles = main->pmdAmplitudeFiles = main->pmdIntensityFiles = {{"tof.pmd"}};
  main->ccdBoardTranslations[1][0] = TARV::Vector3(1, 2, -300);
  main->sceneInitialized = true;  // approximated

  DialogRecorder boxes;
  testsupport::FileAnswers files;
  files.Add("Select Directory to store images", {(scratch.path / "out").string()});
  Menu(main, ID_SAVE_IMAGES_WITH_POSES);
  ExpectOnlyBox(boxes, "Info",
                "Saved 4 images, each with its camera and pose, to " +
                    (scratch.path / "out").string() +
                    ":\n"
                    "CCD camera 0: 1 image, e.g. shot_res.png\n"
                    "CCD camera 1: 1 image, e.g. shot_ccd-CCD-Perspective-Camera-01_res.png\n"
                    "ToF camera 0: 1 depth image (distances in mm), e.g. tof_depth_res.kov\n"
                    "ToF camera 0: 1 amplitude image, e.g. tof_amplitude_res.kov");

  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator("out")) written.insert(entry.path().filename());
  EXPECT_EQ(written,
            std::set<std::string>({"shot_res.png", "shot_ccd-CCD-Perspective-Camera-01_res.png",
                                   "tof_depth_res.kov", "tof_amplitude_res.kov"}));
  const struct {
    const char* name;
    float value;
  } contents[] = {{"out/shot_res.png", 60.0f},
                  {"out/shot_ccd-CCD-Perspective-Camera-01_res.png", 200.0f},
                  {"out/tof_depth_res.kov", 1500.0f},
                  {"out/tof_amplitude_res.kov", 42.0f}};
  for (const auto& c : contents) {
    TARV::Image<float> image;
    ASSERT_EQ(DepthCalibration::LoadFloatImage(c.name, image, true), 0) << c.name;
    EXPECT_NEAR(image.GetImageData()[0], c.value, 0.5) << c.name;
  }
  TARV::Camera<unsigned char> second;
  ASSERT_EQ(TARV::ImageIO::Load("out/shot_ccd-CCD-Perspective-Camera-01_res.png", second), 0);
  // The image carries its camera at the pose of its shot.
  TARV::MetaDataEntry rig;
  ASSERT_GE(second.GetMetaData().Find("#[Projection]", rig), 0);
  EXPECT_THAT(rig.GetText(), HasSubstr("ccd-CCD-Perspective-Camera-01"));
  EXPECT_THAT(rig.GetText(), HasSubstr("<Center x=\"1\" y=\"2\" z=\"-300\"/>"));
}

// The lines of a table file split into their fields; fields are parted by one blank.
std::vector<std::vector<std::string>> TableRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string joined;
    for (std::string field; in >> field;) {
      joined += (fields.empty() ? "" : " ") + field;
      fields.push_back(field);
    }
    EXPECT_EQ(joined, line);
    rows.push_back(fields);
  }
  return rows;
}

bool Unsigned(const std::string& field) {
  return !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
}

// The tasks of this process now.
std::set<std::string> Threads() {
  std::set<std::string> tasks;
  for (const auto& entry : fs::directory_iterator("/proc/self/task"))
    tasks.insert(entry.path().filename());
  return tasks;
}

// Pumps until `done` holds or `seconds` have passed; whether it holds.
bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    Pump(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The sample project, accepted, with the true corners of every image and approximated, ready
// for "Calibrate".
class SampleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(KOV_SAMPLE_PROJECT_DIR, scratch.path, fs::copy_options::recursive);
    ASSERT_EQ(truth.XMLRead("truth-shots.xml"), 0);
    main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), "sample.dcp");
    Click(main->projectFrame, ID_PROJECT_OK);
    ASSERT_EQ(main->numCCDCameras, 2);
    ASSERT_EQ(main->numPMDCameras, 1);
    testsupport::GiveTrueCorners(*main, truth);
    alive = main;
    ASSERT_EQ(main->Approximate(), 0);
  }
  void TearDown() override {
    if (alive) {
      main->Destroy();
      Pump(3);
    }
  }
  // Starts the run and returns the threads it started.
  std::set<std::string> Calibrate() {
    const std::set<std::string> before = Threads();
    Click(main, ID_CALIBRATE);
    std::set<std::string> started;
    for (const std::string& task : Threads())
      if (before.count(task) == 0) started.insert(task);
    return started;
  }
  // Quits through `how` and waits, with a generous bound, until the window has been deleted;
  // whether none of `threads` is left.
  bool QuitLeavesNoneOf(const std::set<std::string>& threads, const std::function<void()>& how) {
    how();
    EXPECT_TRUE(PumpUntil([this] { return !alive; }, 120)) << "the window stays";
    for (const std::string& task : Threads())
      if (threads.count(task) != 0) return false;
    return true;
  }

  std::string Status(int field) { return StatusOf(main, field); }

  ScratchDirectory scratch;
  DialogRecorder boxes;
  SampleTruth truth;
  DepthCalibrationFrame* main = nullptr;
  wxWeakRef<DepthCalibrationFrame> alive;
};

TEST_F(SampleRun, AfterTheApproximationEveryToolStaysReachable) {
  Pump(10);
  EXPECT_TRUE(main->calibrateButton->IsEnabled());
  EXPECT_FALSE(main->pauseButton->IsEnabled());  // no run yet
  std::string why;
  EXPECT_TRUE(testsupport::EveryToolShows(main, why)) << why;
  const int narrowest = main->GetMinSize().x;
  EXPECT_GE(narrowest, main->GetToolBar()->GetBestSize().x);
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath("main_window_after_approximation.png")));
  // The window does not shrink below its tools.
  main->SetSize(wxSize(500, 500));
  Pump(10);
  EXPECT_GE(main->GetSize().x, narrowest);
  EXPECT_TRUE(testsupport::EveryToolShows(main, why)) << why;
}

TEST_F(SampleRun, TheDepthAnalysisWritesTablesAndAScriptThatGnuplotRenders) {
  const std::set<std::string> worker = Calibrate();
  ASSERT_TRUE(main->calibrationStarted);
  EXPECT_FALSE(main->calibrateButton->IsEnabled());
  EXPECT_GE(worker.size(), 1u);
  EXPECT_EQ(main->estimator.GetImageCount(), 4 * truth.shots.size());
  EXPECT_TRUE(main->pauseButton->IsEnabled());
  // The status bar tells the stage, the iteration, the image of how many, and the time so far.
  const auto progress = ::testing::MatchesRegex(
      "ReprojectionWithDepth, iteration [0-9]+, handling image: [0-9]+ of 48( Improvement:.*)?, "
      "elapsed: [0-9]+:[0-9][0-9]");
  ASSERT_TRUE(PumpUntil([&] { return ::testing::Value(Status(1), progress); }, 600))
      << "the worker did not reach the depth stage: " << Status(1);
  EXPECT_TRUE(DepthCalibration::depthStageReached);
  EXPECT_TRUE(fs::exists("rigEstimated-00000.proj"));

  Menu(main, ID_ANALYSE_DEPTH_ERROR);
  // Read before the screenshot pumps events, during which the run may save its next rig.
  EXPECT_EQ(Status(0), "Residuals written to files on harddisk: residuals*.mat");
  const std::string script = ReadFile("analysis.gpl");
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main->depthAnalysisFrame, TARV::testsupport::ScreenshotPath("depth_analysis_sample.png")));
  EXPECT_TRUE(main->depthAnalysisFrame->IsShown());

  // One line per depth image: its index, eight numbers, the number of its board pixels.
  std::set<int> depthImages(main->depthImageIndices[0].begin(), main->depthImageIndices[0].end());
  const auto means = TableRows("residualsMean.mat");
  double pixels = 0.0;
  for (const auto& fields : means) {
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(depthImages.count(std::stoi(fields[0])), 1u) << fields[0];
    EXPECT_TRUE(Unsigned(fields[9])) << fields[9];
    EXPECT_GT(std::stod(fields[2]), 500.0) << fields[2];  // mean estimated depth, mm
    pixels += std::stod(fields[9]);
  }
  // The script's ranges hold every mean depth, and every mean error with its deviation.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  ASSERT_EQ(
      std::sscanf(script.c_str(), "set terminal png\nset xrange[%lf:%lf]\nset yrange[%lf:%lf]", &x0,
                  &x1, &y0, &y1),
      4)
      << script;
  for (const auto& fields : means) {
    const double depth = std::stod(fields[2]), error = std::stod(fields[3]),
                 deviation = std::stod(fields[6]);
    EXPECT_TRUE(x0 < depth && depth < x1) << depth << " outside " << x0 << ":" << x1;
    EXPECT_TRUE(y0 < error - deviation && error + deviation < y1) << error << " outside";
  }
  EXPECT_EQ(means.size(), truth.shots.size());
  // One line per board pixel: image index, column, row, six numbers.
  const auto pixelRows = TableRows("residuals.mat");
  for (const auto& fields : pixelRows) {
    ASSERT_EQ(fields.size(), 9u);
    ASSERT_TRUE(Unsigned(fields[0]) && Unsigned(fields[1]) && Unsigned(fields[2]));
  }
  EXPECT_EQ(static_cast<double>(pixelRows.size()), pixels);

  // gnuplot renders the script as it stands, silently.
  ASSERT_TRUE(fs::exists("/usr/bin/gnuplot")) << "gnuplot is missing (scripts/install-deps.sh)";
  EXPECT_EQ(std::system("/usr/bin/gnuplot analysis.gpl > gnuplot.log 2>&1"), 0);
  EXPECT_EQ(ReadFile("gnuplot.log"), "");
  ASSERT_TRUE(fs::exists("errors.png"));
  EXPECT_EQ(ReadFile("errors.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  fs::copy_file("errors.png", TARV::testsupport::ScreenshotPath("depth_errors_gnuplot.png"),
                fs::copy_options::overwrite_existing);

  {
    DialogRecorder shown;
    Menu(main, ID_SHOW_DEPTH_CALIBRATION);
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0].caption, "Info");
    EXPECT_THAT(shown.shown[0].message, ::testing::StartsWith("Depth Calibration: Linear\n"));
    EXPECT_THAT(shown.shown[0].message,
                ::testing::MatchesRegex("(.|\n)*\nMinDepth:.*\nMaxDepth:.*\n"));
  }

  // Quitting while the worker runs stops and joins it.
  EXPECT_TRUE(QuitLeavesNoneOf(worker, [this] { Menu(main, wxID_EXIT); }));
}

// The corners of CCD camera 1 scrambled after the approximation: the corner stage cannot meet
// them, and the run ends at once with an "Error" box naming the stage and camera.
TEST_F(SampleRun, ScrambledCornersOfOneCameraEndTheRunWithAnErrorBox) {
  std::mt19937 random(3);
  for (CornerList& corners : main->ccdCornerLists[1])
    std::shuffle(corners.begin(), corners.end(), random);
  boxes.shown.clear();  // the approximation's
  const std::set<std::string> worker = Calibrate();
  ASSERT_TRUE(PumpUntil([this] { return !boxes.shown.empty(); }, 300)) << "no box";
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_THAT(boxes.shown[0].message,
              ::testing::MatchesRegex("Optimization failed, errorcode: -101\n"
                                      "Stage Reprojection, CCD camera:1: the corners lie [0-9.]+ "
                                      "pixels \\(RMS\\) from the estimate; a usable calibration "
                                      "stays below 5 pixels.\n"
                                      "The Calibration is halted, you can save stuff and then "
                                      "exit."));
  EXPECT_FALSE(DepthCalibration::IsFinished());
  EXPECT_FALSE(DepthCalibration::depthStageReached);
  EXPECT_NE(Status(0), "Depth Calibration converged!");
  EXPECT_TRUE(QuitLeavesNoneOf(worker, [this] { main->Close(true); }));
}

TEST_F(SampleRun, PausedBeforeTheStartTheWorkerWaitsAndClosingJoinsIt) {
  Click(main, ID_PAUSE);
  const std::set<std::string> worker = Calibrate();
  EXPECT_GE(worker.size(), 1u);
  ASSERT_TRUE(PumpUntil([this] { return main->estimator.IsPaused(); }, 120));
  Pump(5);
  EXPECT_FALSE(fs::exists("rigEstimated-00000.proj"));
  EXPECT_TRUE(QuitLeavesNoneOf(worker, [this] { main->Close(true); }));
}

}  // namespace
}  // namespace KOV
