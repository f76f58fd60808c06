/*
 * Checks ResultExport on the small rigs that SmallRig builds. Each test gets a fresh state and a
 * fresh estimator; the exporter holds both by reference, so assigning a new state inside a loop is
 * seen by the same exporter. The tests cover which cameras the rig keeps and where it puts them,
 * intrinsics taken from a fed estimator, the naming and failure of the rig file, and the error
 * texts of the depth model.
 */
#include "Tools/calibration/workflow/ResultExport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Tools/calibration/workflow/EstimatorFeed.h"
#include "Tools/calibration/workflow/WorkflowTestSupport.h"

namespace KOV {
namespace {

namespace fs = std::filesystem;

// Assumes the camera is perspective and returns the focal length K[0][0].
double Focal(const TARV::Projection& rig, unsigned camera) {
  return dynamic_cast<const TARV::ProjectionParametersPerspective*>(rig.GetParameters(camera))
      ->GetK()[0][0];
}

class Export : public ::testing::Test {
 protected:
  CalibrationState state;
  DepthCalibration estimator;
  ResultExport results{state, estimator};
};

// The first camera at the identity, the others where they stand relative to it; a ToF camera
// without a usable shot is left out.
TEST_F(Export, TheRigStartsAtTheFirstCameraAndLeavesOutToFCamerasWithoutAShot) {
  const struct {
    const char* name;
    int ccd, pmd;
    std::vector<std::string> cameras;
  } rigs[] = {{"CCD first", 2, 2, {"ccd0", "ccd1", "tof0"}}, {"ToF only", 0, 3, {"tof0", "tof1"}}};
  for (const auto& r : rigs) {
    SCOPED_TRACE(r.name);
    // Assigned in place rather than made anew, because results refers to this object.
    state = CalibrationState();
    test::SmallRig(state, r.ccd, r.pmd, 2);
    // The last ToF camera loses every shot, so "CCD first" keeps only tof0 and "ToF only" drops
    // tof2.
    state.pmdCornersValid.back().assign(2, false);
    for (std::size_t k = 0; k < state.ccdCameras.size(); ++k)
      state.ccdCameras[k].GetParameters(0)->SetC(TARV::Vector3(100.0 + 50 * k, 0, 0));
    for (std::size_t k = 0; k < state.pmdCameras.size(); ++k)
      state.pmdCameras[k].GetParameters(0)->SetC(TARV::Vector3(r.ccd > 0 ? 100 : 0, 20.0 * k, 0));
    TARV::Projection rig;
    ASSERT_TRUE(results.BuildRig(rig));
    ASSERT_EQ(rig.GetNumCameras(), r.cameras.size());
    for (unsigned c = 0; c < rig.GetNumCameras(); ++c)
      EXPECT_EQ(rig.GetParameters(c)->GetIdentifier(), r.cameras[c]) << c;
    EXPECT_NEAR(rig.GetGlobalC(0).NormL2(), 0.0, 1e-9);
    if (r.ccd > 0) {
      EXPECT_NEAR(rig.GetGlobalC(1)[0], 50.0, 1e-9);
    }
    EXPECT_NEAR(rig.GetGlobalC(rig.GetNumCameras() - 1)[1], r.ccd > 0 ? 0.0 : 20.0, 1e-9);
  }
}

// Once fed, a ToF camera brings the estimator's intrinsics and keeps its own name.
TEST_F(Export, AFedToFCameraIsTheEstimatorsUnderItsOwnName) {
  test::SmallRig(state, 1, 1, 2);
  EstimatorFeed feed(state, estimator);
  std::string error;
  ASSERT_EQ(feed.Feed(error), EstimatorFeed::kFed);
  // Altered after the feed to tell the estimator's value apart from the set-up's 300.
  estimator.intrinsics[1][0] = 444.0;
  TARV::Projection rig;
  ASSERT_TRUE(results.BuildRig(rig));
  ASSERT_EQ(rig.GetNumCameras(), 2u);
  EXPECT_EQ(rig.GetParameters(1)->GetIdentifier(), "tof0");
  EXPECT_DOUBLE_EQ(Focal(rig, 1), 444.0);
  EXPECT_DOUBLE_EQ(Focal(rig, 0), 600.0);  // the CCD cameras are the state's
}

TEST_F(Export, TheRigFileGetsItsExtensionAndSaysWhereItFailed) {
  const fs::path folder = fs::path(TARV::testsupport::ProcessScratchFolder()) / "result-export-rig";
  fs::remove_all(folder);
  // A directory named "taken.proj" makes that write fail while its path is still reported.
  fs::create_directories(folder / "taken.proj");
  std::string path;
  // The state is still empty, so there is no first camera.
  EXPECT_FALSE(results.WriteRig((folder / "none").string(), path));  // no camera
  EXPECT_EQ(path, "");

  test::SmallRig(state, 1, 0, 1);
  const struct {
    const char* given;
    const char* written;
    bool ok;
  } names[] = {
      {"rig", "rig.proj", true}, {"rig.xml", "rig.proj", true}, {"taken", "taken.proj", false}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.given);
    EXPECT_EQ(results.WriteRig((folder / n.given).string(), path), n.ok);
    EXPECT_EQ(path, (folder / n.written).string());
  }
  TARV::Projection saved;
  ASSERT_EQ(saved.Load((folder / "rig.proj").string()), 0);
  EXPECT_EQ(saved.GetParameters(0)->GetIdentifier(), "ccd0");
  EXPECT_FALSE(fs::exists(folder / "rig.xml"));
}

TEST_F(Export, TheDepthModelNeedsAStartedRunWithAFedToFCamera) {
  const struct {
    const char* name;
    int pmd;
    bool started, fed;
    const char* text;
  } cases[] = {
      {"not started", 1, false, false, "Depth Calibration not started!"},
      {"no ToF camera", 0, true, false, "Depth Calibration not started!"},
      {"nothing fed", 1, true, false, "No Depth Camera present!"},
      {"no usable ToF image", 1, true, true, "No Depth Camera present!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = CalibrationState();
    test::SmallRig(state, 1, c.pmd, 1);
    state.calibrationStarted = c.started;
    if (c.fed) {
      // Feeding with no valid corners leaves the ToF camera without a usable image.
      state.pmdCornersValid[0].assign(1, false);
      // A separate estimator is fed, so the fixture's estimator, the one results reads, never is.
      DepthCalibration fresh;
      EstimatorFeed feed(state, fresh);
      std::string error;
      ASSERT_EQ(feed.Feed(error), EstimatorFeed::kFed);
    }
    std::string text;
    EXPECT_FALSE(results.DepthModelText(text));
    EXPECT_EQ(text, c.text);
  }
  EXPECT_FALSE(results.WriteResidualTables());  // never fed with this estimator
}

}  // namespace
}  // namespace KOV
