#pragma once
// The whole program on a generated rig, driven in-process as a user would: the project is
// accepted, the automatic mode finds the corners of every image, "Approximate" and "Calibrate"
// run, and once the "done" box has been shown "Save Rig" writes the rig; the saved rig is then
// held to the truth the images were made from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Gui/FitCircleFrame.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace sampletest {

using TARV::testsupport::Pump;
using testsupport::Click;
using testsupport::DialogRecorder;

inline const char* const kDone =
    "The calibration process is done! \nCamera parameters have been saved to your disk and you "
    "can save them again at \"Calibration\"->\"Save Rig\" ";

struct RenderingMode {
  const char* name;
  bool software;
};

inline void PrintTo(const RenderingMode& mode, std::ostream* out) {
  *out << mode.name;
}

/// The test names' part for a renderer.
inline std::string RenderingModeName(const ::testing::TestParamInfo<RenderingMode>& info) {
  return info.param.name;
}

inline bool Shown(const DialogRecorder& boxes, const std::string& caption) {
  return std::any_of(boxes.shown.begin(), boxes.shown.end(),
                     [&](const DialogRecorder::Shown& s) { return s.caption == caption; });
}

// How far the saved rig may lie from the truth: camera 1 relative to camera 0 (mm, degrees),
// every perspective camera's focal length (relative) and principal point (pixels), the depth
// error's offset (mm) and gain.
struct TruthBounds {
  double position, angle, focal, principal, depthOffset, depthGain;
};
constexpr TruthBounds kLoose = {1.0, 0.05, 0.001, 1.0, 3.0, 0.001};

// The right camera a fisheye of 190 degrees, turned away from the others; a board of 7 x 4
// inner corners of 60 mm, whose squares the fisheye sees some 15 pixels wide, shot from 700 to
// 760 mm; the other cameras with wider views (the same lenses on larger sensors) and the shots
// aimed 25 times as far off the board's centre, so that the board wanders from 20 to 85 degrees
// off the fisheye's axis, on either side of its horizontal.
inline SampleRigOptions FisheyeRig(double blur) {
  SampleRigOptions rig;
  rig.blur = blur;
  rig.board = {7, 4, 60, true};
  rig.colourWidth = 1280;
  rig.colourHeight = 960;
  rig.tofWidth = rig.tofHeight = 400;
  rig.nearest = 700.0;
  rig.farthest = 760.0;
  rig.aimSpread = 25.0;
  rig.fisheye = true;
  return rig;
}

class SampleCalibrationRun : public ::testing::TestWithParam<RenderingMode> {
 protected:
  // Writes the sample of `shots` shots with colour images scaled by `colourScale` into a
  // scratch folder and plays the user: accept the project (with the rendering mode of the
  // test), find every image's corners automatically, "Approximate", "Calibrate" until the
  // "done" box, then "Save Rig" as "calibrated.xml". `saved` gets the rig file that results,
  // `truth` the rig the sample was rendered from.
  void RunThroughTheMenus(int shots, double colourScale, double rightTurn = 0.0,
                          double tofTurn = 0.0, const SampleRigOptions& rig = SampleRigOptions()) {
    const RenderingMode mode = GetParam();
    work_ = std::filesystem::path(TARV::testsupport::ProcessScratchFolder()) /
            ("sample-calibration-" + std::to_string(shots) + "-" + mode.name + "-" +
             std::to_string(static_cast<int>(rightTurn)) + "-" +
             std::to_string(static_cast<int>(tofTurn)) + "-" + std::to_string(rig.tofWidth) +
             "-blur" + std::to_string(static_cast<int>(std::lround(100 * rig.blur))) +
             (rig.fisheye ? "-fisheye" : ""));
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    SampleScene scene(shots, colourScale, rig);
    if (rightTurn != 0.0) scene.TurnCamera(1, rightTurn);
    if (tofTurn != 0.0) scene.TurnCamera(2, tofTurn);
    ASSERT_EQ(WriteSampleProject(scene, work_.string()), 0);
    sceneRig_ = scene.Rig();
    screenshot_ =
        std::filesystem::absolute(TARV::testsupport::ScreenshotPath(
                                      std::string("sample_calibrated_") + mode.name + ".png"))
            .string();
    reprojectionShot_ = std::filesystem::absolute(
                            TARV::testsupport::ScreenshotPath(
                                std::string("sample_final_reprojection_") + mode.name + ".png"))
                            .string();
    original_ = std::filesystem::current_path();
    std::filesystem::current_path(work_);
    ASSERT_EQ(truth.Load("truth.proj"), 0);

    main_ = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0), wxSize(820, 650),
                                      "sample.dcp");
    {
      auto* software = dynamic_cast<wxCheckBox*>(
          wxWindow::FindWindowByName("softwareRenderingCheck", main_->projectFrame));
      ASSERT_NE(software, nullptr);
      software->SetValue(mode.software);
      DialogRecorder boxes;
      Click(main_->projectFrame, ID_PROJECT_OK);
      ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
    }
    {
      DialogRecorder boxes;
      Click(main_, ID_AUTO);
      for (int i = 0; i < 3000 && main_->autoRunning; ++i) Pump(1);
      ASSERT_EQ(boxes.shown.size(), 1u);
      ASSERT_EQ(boxes.shown[0].caption, "Last image done");
    }
    {
      DialogRecorder boxes;
      std::vector<std::string> expected{"Reprojection error"};
      if (rig.fisheye) {
        // The user fits the fisheye's image circle: its rim shows left and right, so the centre
        // lands on the nearest pixel across; the rim is cut off above and below, so the centre
        // stays on the image's middle row there. The field of view is the lens's.
        boxes.answers = {wxID_YES};
        boxes.whileOpen = [] {
          for (wxWindow* window : wxTopLevelWindows) {
            if (auto* fit = dynamic_cast<TARV::FitCircleFrame*>(window))
              fit->SetCircle(322.0f, 240.0f, 309.0f, 190.0f);
          }
        };
        expected = {"Orbelt?", "Fit circle to fisheye image.", "Reprojection error"};
      }
      Click(main_, ID_APPROXIMATE);
      std::vector<std::string> captions;
      for (const DialogRecorder::Shown& s : boxes.shown) captions.push_back(s.caption);
      ASSERT_EQ(captions, expected) << boxes.shown.back().message;
    }
    {
      DialogRecorder boxes;
      Click(main_, ID_CALIBRATE);
      ASSERT_TRUE(main_->calibrationStarted);
      const auto start = std::chrono::steady_clock::now();
      while (!Shown(boxes, "Info") && !Shown(boxes, "Error") &&
             !(quitInRenderingStage_ && Shown(boxes, "Reprojection error")) &&
             std::chrono::steady_clock::now() - start < std::chrono::minutes(30)) {
        Pump(5);
      }
      if (quitInRenderingStage_) {
        // One more estimate of the rendering stage; TearDown then quits, which joins the
        // worker in the middle of the stage.
        ASSERT_TRUE(Shown(boxes, "Reprojection error"));
        const int next = DepthCalibrationFrame::seriesCounter + 1;
        while (DepthCalibrationFrame::seriesCounter < next && !Shown(boxes, "Error") &&
               std::chrono::steady_clock::now() - start < std::chrono::minutes(30)) {
          Pump(5);
        }
        EXPECT_FALSE(Shown(boxes, "Error")) << boxes.shown.back().message;
        return;
      }
      std::vector<std::string> captions;
      for (const DialogRecorder::Shown& s : boxes.shown) captions.push_back(s.caption);
      // The errors once the rendering stage is entered, then the end.
      ASSERT_EQ(captions, (std::vector<std::string>{"Reprojection error", "Info"}))
          << boxes.shown.back().message;
      // Every camera's final error (a tenth of a pixel at most on the rendered sample) and the
      // last series rig.
      EXPECT_THAT(boxes.shown[1].message,
                  ::testing::MatchesRegex(
                      std::string(kDone) +
                      "\n\n"
                      "Final reprojection error \\(RMS\\) CCD camera:0 : 0\\.0[0-9]* pixel\n"
                      "Final reprojection error \\(RMS\\) CCD camera:1 : 0\\.0[0-9]* pixel\n"
                      "Final reprojection error \\(RMS\\) ToF camera:0 : 0\\.0[0-9]* pixel\n"
                      "\n"
                      "Lens blur \\(sigma\\) CCD camera:0 : [0-9]\\.[0-9]{3} pixel\n"
                      "Lens blur \\(sigma\\) CCD camera:1 : [0-9]\\.[0-9]{3} pixel\n"
                      "Lens blur \\(sigma\\) ToF camera:0 : [0-9]\\.[0-9]{3} pixel\n"
                      "\nLast saved rig: rigEstimated-[0-9]{5}\\.proj"));
      EXPECT_EQ(main_->GetStatusBar()->GetStatusText(0), "Depth Calibration converged!");
    }
    {
      // "Show Reprojection" after the run: the final corners over an image.
      main_->GetMenuBar()->Check(ID_SHOW_REPROJECTION, true);
      wxCommandEvent on(wxEVT_MENU, ID_SHOW_REPROJECTION);
      on.SetInt(1);
      main_->GetEventHandler()->ProcessEvent(on);
      for (int i = 0; i < 100 && !main_->reprojectionFrame->IsShown(); ++i) Pump(1);
      EXPECT_TRUE(main_->reprojectionFrame->IsShown());
      EXPECT_TRUE(TARV::testsupport::SaveScreenshot(main_->reprojectionFrame, reprojectionShot_));
    }
    {
      testsupport::FileAnswers files;
      files.Add("Save Rig", {(work_ / "calibrated.xml").string()});
      wxCommandEvent menu(wxEVT_MENU, ID_SAVE_RIG);
      main_->GetEventHandler()->ProcessEvent(menu);
    }
    EXPECT_EQ(main_->GetStatusBar()->GetStatusText(0),
              "Saved rig to:" + (work_ / "calibrated.proj").string());
    ASSERT_EQ(saved.Load("calibrated.proj"), 0);
    ASSERT_NO_FATAL_FAILURE(ReadLensBlurs());
    ASSERT_EQ(saved.GetNumCameras(), 3u);
    ASSERT_EQ(truth.GetNumCameras(), 3u);
    for (unsigned c = 0; c < 3; ++c)
      EXPECT_EQ(saved.GetParameters(c)->GetIdentifier(), truth.GetParameters(c)->GetIdentifier());
  }

  // The camera blurs of the run's file ("Lens blur (sigma) CCD camera:0 : 0.612 pixel", CCD
  // cameras first).
  void ReadLensBlurs() {
    std::ifstream file("lensBlur.txt");
    ASSERT_TRUE(file.good());
    blurs_.clear();
    std::string line;
    while (std::getline(file, line)) {
      const size_t colon = line.rfind(" : ");
      ASSERT_NE(colon, std::string::npos) << line;
      blurs_.push_back(std::stod(line.substr(colon + 3)));
    }
    ASSERT_EQ(blurs_.size(), 3u);
  }

  void ExpectTheTruth(const TruthBounds& bounds = kLoose) {
    const double position = (saved.GetC(1) - truth.GetC(1)).NormL2();
    const double angle = AngleBetween(saved.GetR(1), truth.GetR(1));
    EXPECT_LT(position, bounds.position);
    EXPECT_LT(angle, bounds.angle);
    std::printf("camera 1: %.3f mm, %.4f degrees from the truth\n", position, angle);
    for (unsigned c = 0; c < 3; ++c) {
      if (dynamic_cast<TARV::ProjectionParametersSpherical*>(sceneRig_.GetParameters(c))) continue;
      const auto* model =
          dynamic_cast<TARV::ProjectionParametersPerspective*>(saved.GetParameters(c));
      const auto* expected =
          dynamic_cast<TARV::ProjectionParametersPerspective*>(truth.GetParameters(c));
      ASSERT_NE(model, nullptr);
      ASSERT_NE(expected, nullptr);
      const double fx = model->GetK()[0][0], trueFx = expected->GetK()[0][0];
      const double principal = std::hypot(model->GetK()[0][2] - expected->GetK()[0][2],
                                          model->GetK()[1][2] - expected->GetK()[1][2]);
      EXPECT_LT(std::abs(fx - trueFx) / trueFx, bounds.focal) << "camera " << c << ": fx " << fx;
      EXPECT_LT(principal, bounds.principal) << "camera " << c;
      std::printf("camera %u: fx %.3f (%+.4f %%), principal point %.3f pixels off, blur %.3f\n", c,
                  fx, 100.0 * (fx / trueFx - 1.0), principal, blurs_[c]);
    }
    const auto* depth =
        dynamic_cast<TARV::ProjectionParametersPerspectiveDepth*>(saved.GetParameters(2));
    const auto* trueDepth =
        dynamic_cast<TARV::ProjectionParametersPerspectiveDepth*>(truth.GetParameters(2));
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(trueDepth, nullptr);
    std::vector<double> found, expected;
    depth->GetDepthCalibrationParameters(found);
    trueDepth->GetDepthCalibrationParameters(expected);
    ASSERT_EQ(found.size(), 2u);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_NEAR(found[0], expected[0], bounds.depthOffset);
    EXPECT_NEAR(found[1], expected[1], bounds.depthGain);
    std::printf("depth error: offset %.3f mm, gain %.5f\n", found[0], found[1]);
  }

  // The fisheye camera 1: its principal point within 0.2 pixels, and, wherever the image holds
  // its image circle, the true camera's ray of every other pixel projected by the program's
  // estimate and by the camera read back from the saved rig (whose file keeps the angle table in
  // 15 rows) within `worstBound` pixels of that pixel, and within `rmsBound` pixels RMS.
  void ExpectTheFisheyeTruth(double worstBound, double rmsBound) {
    using TARV::ProjectionParametersSpherical;
    const auto* expected = dynamic_cast<ProjectionParametersSpherical*>(sceneRig_.GetParameters(1));
    const auto* estimate =
        dynamic_cast<ProjectionParametersSpherical*>(main_->ccdCameras[1].GetParameters(0));
    const auto* model = dynamic_cast<ProjectionParametersSpherical*>(saved.GetParameters(1));
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(estimate, nullptr);
    ASSERT_NE(model, nullptr);
    const double principal = std::hypot(model->GetPrincipalX() - expected->GetPrincipalX(),
                                        model->GetPrincipalY() - expected->GetPrincipalY());
    EXPECT_LT(principal, 0.2);
    double estimatedRms = 0.0, readRms = 0.0;
    const double estimated = WorstProjectionError(*estimate, *expected, estimatedRms);
    const double read = WorstProjectionError(*model, *expected, readRms);
    EXPECT_LT(estimated, worstBound);
    EXPECT_LT(read, worstBound);
    EXPECT_LT(estimatedRms, rmsBound);
    EXPECT_LT(readRms, rmsBound);
    std::printf(
        "fisheye: principal point %.3f pixels off; projection %.4f pixels off at most (RMS "
        "%.4f), %.4f as saved (RMS %.4f)\n",
        principal, estimated, estimatedRms, read, readRms);
  }

  // Eight shots of the fisheye rig with lenses of `blur`: the rig and the fisheye meet the truth
  // (its projection within `worstBound` pixels, 0.03 RMS) and every camera's blur is found.
  void RunTheFisheyeRig(double blur, double worstBound) {
    ASSERT_NO_FATAL_FAILURE(RunThroughTheMenus(8, 0.5, 0.0, 0.0, FisheyeRig(blur)));
    ExpectTheTruth();
    ExpectTheFisheyeTruth(worstBound, 0.03);
    ExpectTheBlur(blur);
  }

  // The largest distance between a pixel of the true fisheye's image circle (every other pixel
  // in the image) and where `camera` projects that pixel's true ray, and their RMS; infinite
  // when it does not project one of them.
  static double WorstProjectionError(const TARV::ProjectionParametersSpherical& camera,
                                     const TARV::ProjectionParametersSpherical& truth,
                                     double& rms) {
    double worst = 0.0, sum = 0.0, count = 0.0;
    rms = INFINITY;
    for (unsigned y = 0; y < truth.GetImageHeight(); y += 2) {
      for (unsigned x = 0; x < truth.GetImageWidth(); x += 2) {
        const TARV::Vector3 ray = truth.UnProjectLocal(TARV::HomgPoint2D(x, y), false);
        if (!(ray.NormL2() > 0.0)) continue;  // outside the image circle
        const TARV::HomgPoint2D p = camera.ProjectLocal(ray, false);
        if (p[2] == 0.0) return INFINITY;
        const double error = std::hypot(p[0] / p[2] - x, p[1] / p[2] - y);
        worst = std::max(worst, error);
        sum += error * error;
        count += 1.0;
      }
    }
    rms = std::sqrt(sum / count);
    return worst;
  }

  void TearDown() override {
    if (main_ != nullptr) {
      // Quitting joins the worker, whatever state the run was left in.
      main_->Close(true);
      Pump(5);
    }
    if (!original_.empty()) std::filesystem::current_path(original_);
    if (!HasFailure() && !work_.empty()) std::filesystem::remove_all(work_);
  }

  // Every camera's blur from the run's file.
  void ExpectTheBlur(double blur) {
    for (size_t c = 0; c < blurs_.size(); ++c) EXPECT_NEAR(blurs_[c], blur, 0.05) << "camera " << c;
  }

  TARV::Projection saved, truth;
  std::vector<double> blurs_;
  // The rig the images were rendered with, its fisheye with its polynomial (the files hold
  // angle tables).
  TARV::Projection sceneRig_;
  // Ends the run by quitting once the rendering stage has handed back its second estimate.
  bool quitInRenderingStage_ = false;
  DepthCalibrationFrame* main_ = nullptr;
  std::filesystem::path work_, original_;
  std::string screenshot_, reprojectionShot_;
};

// A rig of another make: a time-of-flight camera of 200 x 200 pixels, a board of 7 x 4 inner
// corners of 145 mm, shot from 2.4 to 3.5 m.
inline SampleRigOptions FarBoardRig() {
  SampleRigOptions rig;
  rig.board = {7, 4, 145, true};
  rig.tofWidth = rig.tofHeight = 200;
  rig.nearest = 2400.0;
  rig.farthest = 3500.0;
  return rig;
}

}  // namespace sampletest
}  // namespace KOV
