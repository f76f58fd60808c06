#include "Tools/calibration/workflow/CalibrationRunDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"
#include "Tools/calibration/workflow/WorkflowTestSupport.h"

namespace KOV {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Clock = CalibrationRunDriver::Clock;

constexpr char kSavedStart[] =
    "The calibration process is done! \nCamera parameters have been saved to your disk and you "
    "can save them again at \"Calibration\"->\"Save Rig\" \n\n";
constexpr char kNotSavedStart[] =
    "The calibration process is done! \nCamera parameters could not be saved to your disk; save "
    "them at \"Calibration\"->\"Save Rig\" \n\n";

// A run on a rig of one CCD camera without a usable shot, polled by hand; the worker is never
// started.
class RunDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SmallRig(state, 1, 0, 2);
    state.ccdCornersValid[0].assign(2, false);
  }

  CalibrationState state;
  DepthCalibration estimator;
  EstimatorFeed feed{state, estimator};
  CalibrationRunDriver run{state, estimator, feed};
};

TEST_F(RunDriver, NothingFedNothingStarts) {
  EXPECT_FALSE(run.Start(Clock::now()));
  EXPECT_FALSE(state.calibrationStarted);
  EXPECT_FALSE(estimator.workerThread.joinable());
}

// The clock counts from its start until the run ends, by finishing or by failing.
TEST_F(RunDriver, TheElapsedTimeStopsWhenTheRunEnds) {
  const struct {
    const char* name;
    bool finished;
    int result;
  } ends[] = {{"finished", true, 0}, {"failed", false, -3}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    DepthCalibration estimator;
    CalibrationRunDriver run{state, estimator, feed};
    {
      std::lock_guard<std::recursive_mutex> lock(estimator.parameterMutex);
      estimator.status = "Reprojection, iteration 1";
    }
    // Before a start the clock counts from its own zero.
    const Clock::time_point start{};
    EXPECT_EQ(run.Progress(start + std::chrono::seconds(65)),
              "Reprojection, iteration 1, elapsed: 1:05");
    DepthCalibration::finished = end.finished;
    estimator.lastResult = end.result;
    EXPECT_EQ(run.Progress(start + std::chrono::seconds(70)),
              "Reprojection, iteration 1, elapsed: 1:10");
    EXPECT_EQ(run.Progress(start + std::chrono::hours(2)),
              "Reprojection, iteration 1, elapsed: 1:10");
  }
}

TEST_F(RunDriver, PausingMeansSomethingOnlyWhileAWorkerRunsWithoutFailure) {
  const struct {
    bool started, running, finished;
    int result;
    bool canPause;
  } cases[] = {
      {false, false, false, 0, false}, {true, false, false, 0, false},
      {true, true, false, 0, true},    {true, true, true, 0, false},
      {true, true, false, -3, false},  {false, true, false, 0, false},
  };
  for (const auto& c : cases) {
    state.calibrationStarted = c.started;
    DepthCalibration::running = c.running;
    DepthCalibration::finished = c.finished;
    estimator.lastResult = c.result;
    EXPECT_EQ(run.CanPause(), c.canPause)
        << c.started << c.running << c.finished << " result " << c.result;
  }
  EXPECT_TRUE(run.TogglePause());
  EXPECT_TRUE(state.paused);
  EXPECT_TRUE(estimator.pauseRequest);
  estimator.paused = true;  // the worker took the request
  EXPECT_FALSE(run.TogglePause());
  EXPECT_FALSE(state.paused);
  EXPECT_FALSE(estimator.pauseRequest);
  EXPECT_FALSE(estimator.paused);
}

TEST_F(RunDriver, AFailedRunSaysSoOnlyOnceItFailed) {
  EXPECT_EQ(run.FailureBoxText(), "");
  estimator.lastResult = -7;
  EXPECT_EQ(run.FailureBoxText(),
            "Optimization failed, errorcode: -7\nThe Calibration is halted, you can save stuff "
            "and then exit.");
}

// Series files that cannot be written: the first of each series is said, with its reason; the
// done box tells whether the final estimate reached the disk and names its file only when it did,
// never an older one.
TEST_F(RunDriver, EverySeriesSaysItsFirstFailureAndTheEndTellsWhatReachedTheDisk) {
  const fs::path folder = fs::path(TARV::testsupport::ProcessScratchFolder()) / "run-driver-series";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string rig0 = (folder / "rigEstimated-00000.proj").string();
  const std::string rig1 = (folder / "rigEstimated-00001.proj").string();
  const std::string vrml1 = (folder / "VRMLCalibration-00001.wrl").string();
  fs::create_directory(rig1);
  fs::create_directory(vrml1);
  const std::string inTheWay =
      "\nThe reason: a folder of that name is in the way.\nThe calibration goes on, and this is "
      "not shown again for later files of this series; the rig can still be saved elsewhere "
      "with \"Save Rig\".";

  EXPECT_EQ(run.RecordSeriesRig(rig0, true), "");
  EXPECT_EQ(run.RecordSeriesRig(rig1, false), "Could not save:" + rig1 + inTheWay);
  EXPECT_EQ(run.RecordSeriesRig(rig1, false), "");
  EXPECT_EQ(run.RecordSeriesVrmlFailure(vrml1), "Could not save:" + vrml1 + inTheWay);
  EXPECT_EQ(run.RecordSeriesVrmlFailure(vrml1), "");

  std::string done;
  EXPECT_FALSE(run.TakeEnd(done));  // not finished yet
  DepthCalibration::newResult = true;
  DepthCalibration::finished = true;
  EXPECT_FALSE(run.TakeEnd(done));  // the final estimate is still to be taken and written
  DepthCalibration::newResult = false;
  ASSERT_TRUE(run.TakeEnd(done));
  EXPECT_THAT(done, StartsWith(kNotSavedStart));
  EXPECT_THAT(done, Not(HasSubstr("Last saved rig")));  // rig0 holds an older estimate
  EXPECT_FALSE(run.TakeEnd(done));                      // once

  // A new start forgets the failures of the last.
  run.ForgetSeries();
  EXPECT_EQ(run.RecordSeriesRig(rig1, false), "Could not save:" + rig1 + inTheWay);
  EXPECT_EQ(run.RecordSeriesRig(rig0, true), "");
  CalibrationRunDriver next{state, estimator, feed};
  EXPECT_EQ(next.RecordSeriesRig(rig0, true), "");
  ASSERT_TRUE(next.TakeEnd(done));
  EXPECT_EQ(done, std::string(kSavedStart) +
                      "Final reprojection error (RMS) CCD camera:0 : - (no usable image)\n"
                      "\n"
                      "Lens blur (sigma) CCD camera:0 : 0.600 pixel (not determined by its "
                      "images)\n"
                      "\nLast saved rig: " +
                      rig0);
  // The run's folder keeps the blur lines.
  std::ifstream file(kLensBlurFile);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(),
            "Lens blur (sigma) CCD camera:0 : 0.600 pixel (not determined by its images)\n");
}

// A fitted blur is given to a thousandth of a pixel; a default the images could not replace says
// so.
TEST(LensBlurLinesTest, SayWhichBlurWasFitted) {
  EXPECT_EQ(LensBlurLines({{0.61234, true}, {0.0, true}}, {{0.6, false}}),
            "Lens blur (sigma) CCD camera:0 : 0.612 pixel\n"
            "Lens blur (sigma) CCD camera:1 : 0.000 pixel\n"
            "Lens blur (sigma) ToF camera:0 : 0.600 pixel (not determined by its images)\n");
  EXPECT_EQ(LensBlurLines({}, {}), "");
}

}  // namespace
}  // namespace KOV
