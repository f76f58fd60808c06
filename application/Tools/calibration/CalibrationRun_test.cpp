// The calibration run driver and the result export of the main window. Most cases stand in for
// the worker: they raise the estimator's progress flags by hand and let the window's timer tick
// take them up, on a small rig whose images are never read. The cases that need the worker
// itself run it on the sample project.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Base/Image/ImageIO.h"
#include "Geometry/Camera.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/CalibrationGuiTestSupport.h"
#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/Dialogs.h"
#include "Tools/calibration/ReprojectionFrame.h"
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
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = fs::path(::testing::TempDir()) /
           (std::string("calibration-run-") + info->test_suite_name() + "-" + info->name());
    fs::remove_all(path);
    fs::create_directories(path);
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
  EXPECT_EQ(Status(1), "Iteration 3 of the reprojection stage");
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
  ExpectOnlyBox(boxes, "Info",
                "The calibration process is done! \nCamera parameters have been saved to your disk "
                "and you can save them again at \"Calibration\"->\"Save Rig\" ");
  EXPECT_EQ(Status(0), "Depth Calibration converged!");
  EXPECT_TRUE(fs::exists("rigEstimated-00000.proj"));
  EXPECT_FALSE(fs::exists("rigEstimated-00001.proj"));
}

// A series file that cannot be written is said once, with its reason, while the run goes on;
// the done box then does not claim that the parameters were saved.
TEST_F(RunDriver, ASeriesThatCannotBeWrittenIsShownOnceAndTheEndSaysSo) {
  Build(1, 0, 2);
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
  ExpectOnlyBox(boxes, "Info",
                "The calibration process is done! \nCamera parameters could not be saved to your "
                "disk; save them at \"Calibration\"->\"Save Rig\" ");
  {
    testsupport::FileAnswers files;
    files.Add("Save Rig", {"elsewhere.proj"});
    Menu(main, ID_SAVE_RIG);
  }
  EXPECT_TRUE(fs::exists("elsewhere.proj"));
}

TEST_F(RunDriver, TheReprojectionErrorBoxHasOneLinePerCamera) {
  Build(2, 1, 2);
  // CCD camera 0 sees every corner 3 px right and 4 px down of the board's projection; CCD
  // camera 1 exactly; the ToF camera has no usable shot.
  const auto corners = [](const TARV::ProjectionParametersBase& model, double dx, double dy) {
    CornerList list;
    for (int r = 0; r < kDown; ++r)
      for (int c = 0; c < kAcross; ++c) {
        const TARV::HomgPoint2D p =
            model.Project(TARV::HomgPoint3D(c * kSquare, r * kSquare, 1, 1), false);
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
  for (const auto& n : names) {
    SCOPED_TRACE(n.given);
    DialogRecorder boxes;
    testsupport::FileAnswers files;
    files.Add("Save Rig", {n.given});
    Menu(main, ID_SAVE_RIG);
    EXPECT_THAT(files.asked, ElementsAre("Save Rig"));
    EXPECT_TRUE(boxes.shown.empty());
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
}

TEST_F(RunDriver, EveryWriteThatFailsShowsAnErrorBox) {
  Build(1, 1, 2);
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

  DialogRecorder boxes;
  testsupport::FileAnswers files;
  files.Add("Select Directory to store images", {(scratch.path / "out").string()});
  Menu(main, ID_SAVE_IMAGES_WITH_POSES);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;

  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator("out")) written.insert(entry.path().filename());
  EXPECT_EQ(written,
            std::set<std::string>({"shot_res.png", "shot_ccd-CCD-Perspective-Camera-01_res.png",
                                   "tof_res.kov", "tof_tof-PMD-Perspective-Camera-00_res.kov"}));
  const struct {
    const char* name;
    float value;
  } contents[] = {{"out/shot_res.png", 60.0f},
                  {"out/shot_ccd-CCD-Perspective-Camera-01_res.png", 200.0f},
                  {"out/tof_res.kov", 1500.0f},
                  {"out/tof_tof-PMD-Perspective-Camera-00_res.kov", 42.0f}};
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
    for (std::size_t s = 0; s < truth.shots.size(); ++s) {
      for (int c = 0; c < 3; ++c) {
        const CameraKind kind = c < 2 ? CameraKind::CCD : CameraKind::PMD;
        const unsigned camera = c < 2 ? c : 0;
        const TARV::ProjectionParametersBase* model = truth.shots[s].rig.GetParameters(c);
        main->CornerLists(kind)[camera][s] = truth.shots[s].corners[c];
        main->CornersValid(kind)[camera][s] = true;
        main->Processed(kind)[camera][s] = true;
        (c < 2 ? main->ccdImageSizes : main->pmdImageSizes)[camera][s] =
            ImageSize(model->GetImageWidth(), model->GetImageHeight());
      }
    }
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

TEST_F(SampleRun, TheDepthAnalysisWritesTablesAndAScriptThatGnuplotRenders) {
  const std::set<std::string> worker = Calibrate();
  ASSERT_TRUE(main->calibrationStarted);
  EXPECT_FALSE(main->calibrateButton->IsEnabled());
  EXPECT_GE(worker.size(), 1u);
  EXPECT_EQ(main->estimator.GetImageCount(), 4 * truth.shots.size());
  ASSERT_TRUE(PumpUntil([] { return DepthCalibration::depthStageReached.load(); }, 600))
      << "the worker did not reach the depth stage";
  EXPECT_TRUE(fs::exists("rigEstimated-00000.proj"));

  Menu(main, ID_ANALYSE_DEPTH_ERROR);
  EXPECT_EQ(ReadFile("analysis.gpl"), kAnalysisScript);
  EXPECT_TRUE(main->depthAnalysisFrame->IsShown());
  EXPECT_EQ(Status(0), "Residuals written to files on harddisk: residuals*.mat");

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
