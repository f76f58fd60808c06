/*
 * These tests check how the progress interface of DepthCalibration behaves across threads. The
 * one-shot polls report each event once, and IsRunning combines the running, finished and paused
 * flags. The display image is handed out once per publication, and status is returned as a copy. A
 * second thread drives the pause handshake through 1000 pause and continue cycles. The tests write
 * the class-wide flags directly to stand in for a worker, so they depend on each new instance
 * resetting that shared state.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Tools/calibration/engine/DepthCalibration.h"

using namespace TARV;

namespace KOV {
namespace {

TEST(Progress, PollsAnswerOncePerEvent) {
  DepthCalibration dc;
  EXPECT_FALSE(DepthCalibration::HasNewResult());
  // Setting the flag directly plays the part of a worker announcing a result.
  DepthCalibration::newResult = true;
  EXPECT_TRUE(DepthCalibration::HasNewResult());
  EXPECT_FALSE(DepthCalibration::HasNewResult());
  DepthCalibration::renderingStageEntered = true;
  EXPECT_TRUE(DepthCalibration::HasEnteredRenderingStage());
  EXPECT_FALSE(DepthCalibration::HasEnteredRenderingStage());

  DepthCalibration::running = true;
  EXPECT_TRUE(dc.IsRunning());
  dc.paused = true;
  EXPECT_FALSE(dc.IsRunning());
  // Continue ends the pause, so the false that follows comes from finished alone.
  dc.Continue();
  DepthCalibration::finished = true;
  EXPECT_FALSE(dc.IsRunning());
  EXPECT_TRUE(DepthCalibration::IsFinished());
  DepthCalibration fresh;  // the constructor resets the class-wide state
  EXPECT_FALSE(DepthCalibration::IsFinished());
  EXPECT_FALSE(fresh.IsRunning());
  EXPECT_DOUBLE_EQ(DepthCalibration::renderingThreshold, 1e-8);
}

TEST(Progress, DisplayImageIsHandedOutOncePerPublication) {
  DepthCalibration dc;
  Image<unsigned char> out(3, 3, 1);
  out.FillROIWithValue(7);
  Image<unsigned char> shown(4, 2, 1);
  shown.FillROIWithValue(200);
  dc.displayImage = shown;
  dc.displayImageTaken = false;
  // The early -1 leaves out untouched, which keeps its 3-pixel width.
  EXPECT_EQ(dc.GetCurrentImage(out), -1);  // publishing is off
  EXPECT_EQ(out.GetWidth(), 3u);
  dc.publishDisplayImage = true;
  ASSERT_EQ(dc.GetCurrentImage(out), 0);
  EXPECT_EQ(out.GetWidth(), 4u);
  EXPECT_EQ(out.GetImageData()[0], 200);
  // The first call set displayImageTaken, so without a new publication nothing more is handed out.
  EXPECT_EQ(dc.GetCurrentImage(out), -1);
}

// A worker that passes its pause point while the GUI pauses and continues it 1000 times.
TEST(Progress, PauseHandshakeHoldsTheWorkerUntilContinued) {
  DepthCalibration dc;
  // A step of zero makes the wait loop spin without sleeping, so 1000 rounds finish quickly.
  dc.pauseStepMs = 0;
  constexpr int kRounds = 1000;
  std::atomic<int> passes{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!done) {
      dc.PauseHandshake_();
      ++passes;
      std::this_thread::yield();
    }
  });
  for (int k = 0; k < kRounds; ++k) {
    dc.RequestPause();
    while (!dc.IsPaused()) std::this_thread::yield();
    // The handshake must consume the request so it does not pause the worker a second time.
    EXPECT_FALSE(dc.pauseRequest);
    const int held = passes;
    std::this_thread::yield();
    // While paused the worker does not get past its pause point (at most the pass it was in).
    EXPECT_LE(passes - held, 1);
    dc.Continue();
  }
  done = true;
  worker.join();
  // Each round releases the worker at least once, so passes reaches at least kRounds.
  EXPECT_GE(passes, kRounds);
}

TEST(Progress, StatusIsCopiedUnderTheLock) {
  DepthCalibration dc;
  dc.status = "Reprojection, handling image: 3";
  EXPECT_EQ(dc.GetStatus(), "Reprojection, handling image: 3");
}

}  // namespace
}  // namespace KOV
