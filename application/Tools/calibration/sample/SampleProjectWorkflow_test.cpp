// The program's workflow on the sample project, driven in-process as a user would: the project
// is accepted, the automatic mode runs through every image, "Approximate" follows, then the 3-D
// view, the exports and a calibration run. Corners, first estimates and the view are held to the
// truth the sample was rendered from.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "GLviewer/ContextWXTestSupport.h"
#include "Geometry/Camera.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/ImageListFrame.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace {

using TARV::testsupport::Pump;
using testsupport::Click;
using testsupport::DialogRecorder;

constexpr int kCameras = SampleScene::kNumCameras;

int NotWhite(const wxImage& image) {
  int n = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      n += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 700;
  return n;
}

int Differing(const wxImage& a, const wxImage& b) {
  int n = 0;
  for (int y = 0; y < std::min(a.GetHeight(), b.GetHeight()); ++y)
    for (int x = 0; x < std::min(a.GetWidth(), b.GetWidth()); ++x)
      n += std::abs(a.GetRed(x, y) - b.GetRed(x, y)) +
               std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) +
               std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) >
           30;
  return n;
}

// The project copied into a scratch directory, opened and accepted in the main window.
class SampleProjectWorkflow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(KOV_SAMPLE_PROJECT_DIR, scratch_.path());
    ASSERT_EQ(truth_.XMLRead("truth-shots.xml"), 0);
    shots_ = static_cast<int>(truth_.shots.size());
    main_ = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0), wxSize(820, 650),
                                      "sample.dcp");
    DialogRecorder boxes;
    Click(main_->projectFrame, ID_PROJECT_OK);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
  }
  void TearDown() override {
    if (main_ != nullptr) main_->Destroy();
    Pump(3);
  }

  bool Ccd(int cam) const { return cam < SampleScene::kNumCCDCameras; }
  const TARV::Projection& Rig(int cam) const {
    return Ccd(cam) ? main_->ccdCameras[cam] : main_->pmdCameras[0];
  }
  const CornerList& Corners(int cam, int shot) const {
    return Ccd(cam) ? main_->ccdCornerLists[cam][shot] : main_->pmdCornerLists[0][shot];
  }
  const TARV::Vector3& BoardTranslation(int cam, int shot) const {
    return Ccd(cam) ? main_->ccdBoardTranslations[cam][shot] : main_->pmdBoardTranslations[0][shot];
  }
  // Row of an image in the image list: "NONE", then the images camera by camera.
  int Row(int cam, int shot) const { return 1 + cam * shots_ + shot; }

  void RunAuto() {
    DialogRecorder boxes;
    Click(main_, ID_AUTO);
    for (int i = 0; i < 3000 && main_->autoRunning; ++i) Pump(1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Last image done");
  }
  void Approximate() {
    DialogRecorder boxes;
    Click(main_, ID_APPROXIMATE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Reprojection error");
    const std::string& report = boxes.shown[0].message;
    EXPECT_EQ(report.rfind("Mean reprojection error CCD camera:0 : ", 0), 0u) << report;
    EXPECT_NE(report.find(" pixel\n\nMean reprojection error ToF camera:0 : "), std::string::npos)
        << report;
  }

  TARV::testsupport::ScopedScratchDirectory scratch_;
  SampleTruth truth_;
  int shots_ = 0;
  DepthCalibrationFrame* main_ = nullptr;
};

TEST_F(SampleProjectWorkflow, CornersAndApproximationMeetTheTruth) {
  EXPECT_EQ(main_->projectFrame->lists.ccdImageListFiles.size(), 2u);
  EXPECT_TRUE(main_->IsShown());
  EXPECT_FALSE(main_->projectFrame->IsShown());
  ASSERT_EQ(main_->numCCDCameras, 2);
  ASSERT_EQ(main_->numPMDCameras, 1);
  for (int c = 0; c < kCameras; ++c) {
    EXPECT_EQ(Rig(c).GetParameters(0)->GetIdentifier(),
              truth_.shots[0].rig.GetParameters(c)->GetIdentifier());
  }
  EXPECT_TRUE(main_->nextButton->IsEnabled());
  EXPECT_FALSE(main_->calibrateButton->IsEnabled());
  ASSERT_NE(main_->imageListFrame, nullptr);
  wxListCtrl* list = main_->imageListFrame->listCtrl;
  ASSERT_EQ(list->GetItemCount(), 1 + kCameras * shots_);
  EXPECT_EQ(list->GetItemText(0), "NONE");
  for (int c = 0; c < kCameras; ++c)
    for (int s = 0; s < shots_; ++s)
      EXPECT_EQ(list->GetItemText(Row(c, s)), truth_.shots[s].images[c]);

  ASSERT_NO_FATAL_FAILURE(RunAuto());
  EXPECT_FALSE(main_->autoRunning);
  EXPECT_EQ(main_->autoButton->GetLabel(), "Auto");
  EXPECT_TRUE(main_->AllImagesDone());
  for (int c = 0; c < kCameras; ++c) {
    double worst = 0.0;
    for (int s = 0; s < shots_; ++s) {
      ASSERT_TRUE(Ccd(c) ? main_->ccdCornersValid[c][s] : main_->pmdCornersValid[0][s])
          << c << "/" << s;
      const CornerList& found = Corners(c, s);
      const std::vector<TARV::HomgPoint2D>& expected = truth_.shots[s].corners[c];
      ASSERT_EQ(found.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        worst =
            std::max(worst, std::hypot(found[i][0] - expected[i][0], found[i][1] - expected[i][1]));
      }
    }
    EXPECT_LT(worst, 0.3) << "camera " << c;
  }
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main_, TARV::testsupport::ScreenshotPath("sample_project_corners.png")));

  ASSERT_NO_FATAL_FAILURE(Approximate());
  EXPECT_TRUE(main_->calibrateButton->IsEnabled());
  EXPECT_FALSE(main_->nextButton->IsEnabled());
  EXPECT_FALSE(main_->imageListSelects);
  for (int c = 0; c < kCameras; ++c) {
    const auto* model =
        dynamic_cast<TARV::ProjectionParametersPerspective*>(Rig(c).GetParameters(0));
    const auto* expected = dynamic_cast<TARV::ProjectionParametersPerspective*>(
        truth_.shots[0].rig.GetParameters(static_cast<unsigned>(c)));
    ASSERT_NE(model, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_NEAR(model->GetK()[0][0], expected->GetFocalLength(), 0.02 * expected->GetFocalLength())
        << c;
    for (int s = 0; s < shots_; ++s) {
      const TARV::Vector3 centre = truth_.shots[s].rig.GetGlobalC(static_cast<unsigned>(c));
      EXPECT_LT((BoardTranslation(c, s) - centre).NormL2(), 5.0) << c << "/" << s;
    }
  }
}

TEST_F(SampleProjectWorkflow, TheThreeDViewShowsTheRigAndLooksThroughEveryCamera) {
  ASSERT_NO_FATAL_FAILURE(RunAuto());
  ASSERT_NO_FATAL_FAILURE(Approximate());
  ASSERT_TRUE(main_->scene);
  EXPECT_EQ(main_->scene->GetCameras().size(), static_cast<std::size_t>(kCameras * shots_));

  // The 3-D view has taken the checkerboard canvas's place and shows the rig on white.
  EXPECT_EQ(main_->checkerboardCanvas, nullptr);
  ASSERT_NE(main_->glCanvas, nullptr);
  EXPECT_TRUE(main_->glCanvas->IsShown());
  ASSERT_TRUE(main_->viewCamera);
  EXPECT_FALSE(main_->backgroundImage.IsVisible());
  const wxImage overview = testsupport::RenderedFrame(main_->glCanvas, "main_3d_overview.png");
  ASSERT_GT(overview.GetWidth(), 100);
  EXPECT_GT(NotWhite(overview), 500);
  EXPECT_NEAR(main_->viewCamera->GetC()[2], -3000.0, 1e-6);

  // The window's timer ticks (every 100 ms), but the view shows nothing new: it is not drawn
  // again (it was drawn more than twice a tick). Choosing an image draws it. The windows of test
  // programs running beside this one still uncover the view now and then: up to one paint a
  // tick is theirs, and one more may still be queued from the frame read above.
  Pump(5);
  // The counts outlive the test's body: the canvas is painted while the window is torn down too.
  const auto paints = std::make_shared<int>(0);
  const auto ticks = std::make_shared<int>(0);
  main_->glCanvas->Bind(wxEVT_PAINT, [paints](wxPaintEvent& event) {
    ++*paints;
    event.Skip();
  });
  main_->Bind(wxEVT_TIMER, [ticks](wxTimerEvent& event) {
    ++*ticks;
    event.Skip();
  });
  main_->timer.Start(main_->timerInterval);
  Pump(100);
  EXPECT_GE(*ticks, 5);
  EXPECT_LE(*paints, *ticks + 1);

  // Activating an image looks through its camera with the image behind the rig; the first PMD
  // image follows all CCD images; "NONE" brings the overview back.
  main_->ShowImageInScene(main_->ccdImageFiles[1][2], Row(1, 2));
  EXPECT_TRUE(main_->backgroundImage.IsVisible());
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(main_->viewCamera->GetC()[k], BoardTranslation(1, 2)[k], 1e-6) << k;
  const wxImage through = testsupport::RenderedFrame(main_->glCanvas, "main_3d_through_camera.png");
  EXPECT_GT(*paints, 0);
  EXPECT_GT(Differing(overview, through), overview.GetWidth() * overview.GetHeight() / 10);
  main_->ShowImageInScene(main_->pmdIntensityFiles[0][0], Row(2, 0));
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(main_->viewCamera->GetC()[k], BoardTranslation(2, 0)[k], 1e-6) << k;
  main_->ShowImageInScene("NONE", 0);
  EXPECT_FALSE(main_->backgroundImage.IsVisible());
  EXPECT_NEAR(main_->viewCamera->GetC()[2], -3000.0, 1e-6);
  const wxImage restored = testsupport::RenderedFrame(main_->glCanvas, "main_3d_restored.png");
  EXPECT_EQ(restored.GetSize(), overview.GetSize());
  EXPECT_LT(Differing(overview, restored), 50);

  {
    DialogRecorder boxes;
    Click(main_, ID_APPROXIMATE);  // a second run builds no second scene
  }
  EXPECT_EQ(main_->scene->GetCameras().size(), static_cast<std::size_t>(kCameras * shots_));
  EXPECT_EQ(main_->glCanvas->GetNumScenes(), 1u);
}

TEST_F(SampleProjectWorkflow, SavesTheRigAndEveryImageWithItsPose) {
  ASSERT_NO_FATAL_FAILURE(RunAuto());
  ASSERT_NO_FATAL_FAILURE(Approximate());

  // Save Rig before a run: the set-up models, the name completed.
  ASSERT_EQ(main_->SaveRig("approximated.xml"), 0);
  TARV::Projection saved;
  ASSERT_EQ(saved.Load("approximated.proj"), 0);
  EXPECT_EQ(saved.GetNumCameras(), static_cast<unsigned>(kCameras));
  EXPECT_EQ(main_->GetStatusBar()->GetStatusText(0), "Saved rig to:approximated.proj");

  // Every CCD image, depth image and amplitude image; the time-of-flight frames serve as depth
  // and amplitude images alike, and their names say which they are.
  std::filesystem::create_directory("saved");
  testsupport::FileAnswers files;
  files.Add("Select Directory to store images", {scratch_.path() + "/saved"});
  DialogRecorder boxes;
  wxCommandEvent menu(wxEVT_MENU, ID_SAVE_IMAGES_WITH_POSES);
  main_->GetEventHandler()->ProcessEvent(menu);
  const auto saved_files = std::distance(std::filesystem::directory_iterator("saved"),
                                         std::filesystem::directory_iterator());
  EXPECT_EQ(saved_files, (SampleScene::kNumCCDCameras + 2) * shots_);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Info");
  EXPECT_EQ(boxes.shown[0].message.rfind("Saved " + std::to_string(saved_files) +
                                             " images, each with its camera and pose, to " +
                                             scratch_.path() + "/saved:\n",
                                         0),
            0u)
      << boxes.shown[0].message;
  for (const std::string& name : std::vector<std::string>{
           "right-03_res.png", "tof-03_depth_res.kov", "tof-03_amplitude_res.kov"}) {
    EXPECT_TRUE(std::filesystem::exists("saved/" + name)) << name;
  }
  TARV::Camera<unsigned char> image;
  ASSERT_EQ(TARV::ImageIO::Load("saved/left-01_res.png", image), 0);
}

TEST_F(SampleProjectWorkflow, CalibrationRunsAndQuittingStopsIt) {
  ASSERT_NO_FATAL_FAILURE(RunAuto());
  ASSERT_NO_FATAL_FAILURE(Approximate());
  // On a fast machine the run can end while the windows are shot below: its box is recorded,
  // not shown, for a shown box would wait for a click.
  DialogRecorder boxes;
  {
    Click(main_, ID_CALIBRATE);
    EXPECT_TRUE(main_->calibrationStarted);
    EXPECT_FALSE(main_->calibrateButton->IsEnabled());
    ASSERT_EQ(main_->imageIndices.size(), static_cast<std::size_t>(kCameras));
    EXPECT_EQ(main_->imageIndices[0].size(), static_cast<std::size_t>(shots_));
    EXPECT_EQ(main_->depthImageIndices[0].size(), static_cast<std::size_t>(shots_));
    // Every colour image, and intensity and depth image of the time-of-flight camera.
    EXPECT_EQ(main_->estimator.GetImageCount(),
              static_cast<std::size_t>((SampleScene::kNumCCDCameras + 2) * shots_));
    const auto start = std::chrono::steady_clock::now();
    while (!std::filesystem::exists("rigEstimated-00000.proj") &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      Pump(5);
    }
    EXPECT_TRUE(std::filesystem::exists("rigEstimated-00000.proj"));
  }
  main_->SetSize(wxSize(900, 700));
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main_, TARV::testsupport::ScreenshotPath("main_window_corners.png")));
  // The image list window shows its rows with the green marks of images done. The screen is
  // shared with test programs running beside this one, whose windows may cover the list for a
  // moment: the list is shot again until one shot shows it, five times at most.
  const std::string listShot = TARV::testsupport::ScreenshotPath("image_list.png");
  int green = 0;
  for (int shot = 0; shot < 5 && green <= 20 * 10; ++shot) {
    if (shot > 0) Pump(50);
    ASSERT_TRUE(TARV::testsupport::SaveScreenshot(main_->imageListFrame, listShot));
    const wxImage list(listShot, wxBITMAP_TYPE_PNG);
    green = 0;
    for (int y = 0; y < list.GetHeight(); ++y)
      for (int x = 0; x < list.GetWidth(); ++x)
        green += list.GetGreen(x, y) > 120 && list.GetRed(x, y) < 60 && list.GetBlue(x, y) < 60;
  }
  EXPECT_GT(green, 20 * 10) << "no marks of images done in " << listShot;
  main_->projectFrame->Show();
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main_->projectFrame, TARV::testsupport::ScreenshotPath("sample_project_window.png")));
  // Quitting while the worker runs stops and joins it.
  const auto quitStart = std::chrono::steady_clock::now();
  main_->Close(true);
  main_ = nullptr;
  Pump(5);
  EXPECT_LT(std::chrono::steady_clock::now() - quitStart, std::chrono::seconds(15));
}

}  // namespace
}  // namespace KOV
