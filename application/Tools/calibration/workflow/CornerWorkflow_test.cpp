/*
 * Tests the corner workflow on small rigs built by the test support. The cases cover the order of
 * steps over CCD and then ToF images, selection by position, the rules for storing corners, the
 * invalidation of single images and whole shots, and reading back a corners file that was just
 * written. The fixture owns a CalibrationState and a CornerWorkflow bound to it by reference. Each
 * test sets fields of the state directly, then drives the workflow and checks the state. Step and
 * Walk turn what each step showed into short text, so a whole order of steps compares as one
 * string.
 */
#include "Tools/calibration/workflow/CornerWorkflow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"
#include "Tools/calibration/project/CornersFile.h"
#include "Tools/calibration/workflow/WorkflowTestSupport.h"

namespace KOV {
namespace {

namespace fs = std::filesystem;
using Shown = CornerWorkflow::Shown;

// "C1.0" for image 0 of CCD camera 1 shown, "P0.2" for a ToF image, "last", "-".
std::string Step(const CalibrationState& state, Shown shown) {
  if (shown == Shown::kLastImage) return "last";
  if (shown == Shown::kNothing) return "-";
  const ImageRef ref = state.Current();
  // The kind of the current image must agree with what the workflow reported showing: a ToF image
  // exactly when it said kPMD.
  EXPECT_EQ(ref.kind == CameraKind::PMD, shown == Shown::kPMD);
  std::ostringstream text;
  // For example, image 0 of CCD camera 1 shown as a CCD image gives "C1.0".
  text << (shown == Shown::kCCD ? 'C' : 'P') << ref.camera << '.' << ref.image;
  return text.str();
}

// A grid of kAcross × kDown corners: corner (c, r) at (100 + 20 c + 3 r, 50 + 15 r).
CornerList Grid() {
  CornerList grid;
  // Every corner is an affine function of (c, r), so the four-outer-corners case expects exactly
  // these points back; for example, (1, 2) lies at (126, 80).
  for (int r = 0; r < test::kDown; ++r)
    for (int c = 0; c < test::kAcross; ++c) grid.emplace_back(100 + 20 * c + 3 * r, 50 + 15 * r, 1);
  return grid;
}

class Corners : public ::testing::Test {
 protected:
  // CCD camera 0 with three images, CCD camera 1 with two, ToF cameras with two; nothing done.
  void Rig(int ccd, int pmd) {
    // SmallRig gives every camera two images; the third image of CCD camera 0 is then added, and
    // ShapeImageState is called after the list grows.
    test::SmallRig(state, ccd, pmd, 2);
    if (ccd > 0) {
      state.ccdImageFiles[0].push_back("ccd0-2.png");
      state.ShapeImageState();
    }
    // No image starts valid, so the tests see only the flags the workflow itself sets; the
    // admission rule for rig shots depends on these flags.
    for (auto* flags : {&state.ccdCornersValid, &state.pmdCornersValid})
      for (auto& camera : *flags) camera.assign(camera.size(), false);
  }
  std::string Walk(Shown (CornerWorkflow::*step)(), int steps) {
    std::string walk;
    // Calls the given step member through its pointer `steps` times and joins what each call
    // showed with single spaces.
    for (int i = 0; i < steps; ++i) walk += (i ? " " : "") + Step(state, (corners.*step)());
    return walk;
  }
  CalibrationState state;
  CornerWorkflow corners{state};
};

TEST_F(Corners, TheStepsRunThroughTheCCDCamerasThenTheToFCameras) {
  Rig(2, 2);
  // The walk starts on C0.0, so the first Next already shows C0.1; CCD camera 0 has three images,
  // the others two.
  EXPECT_EQ(Walk(&CornerWorkflow::Next, 8), "C0.1 C0.2 C1.0 C1.1 P0.0 P0.1 P1.0 P1.1");
  // Past the last image, Next keeps answering kLastImage and does not move.
  EXPECT_EQ(Walk(&CornerWorkflow::Next, 2), "last last");
  // Previous goes back from P1.1, the last image shown; at C0.0, the first CCD image, it stays
  // there.
  EXPECT_EQ(Walk(&CornerWorkflow::Previous, 9), "P1.0 P0.1 P0.0 C1.1 C1.0 C0.2 C0.1 C0.0 C0.0");

  // Reassigning the member keeps the workflow bound to it, because the workflow holds a reference
  // to this same object.
  state = CalibrationState();
  Rig(0, 2);
  state.showingPMD = true;
  EXPECT_EQ(Walk(&CornerWorkflow::Next, 4), "P0.1 P1.0 P1.1 last");
  // Without CCD cameras, Previous from the first ToF image gives kNothing instead of staying on
  // it.
  EXPECT_EQ(Walk(&CornerWorkflow::Previous, 4), "P1.0 P0.1 P0.0 -");
}

// A row of the image list makes its image current, of either kind, and the steps go on from
// there; a position past the last image leaves the current one.
TEST_F(Corners, SelectingAPositionOfTheImageOrderMakesItsImageCurrent) {
  Rig(2, 2);
  std::string walk;
  // The image order runs over the five CCD images (positions 0 to 4) and then the four ToF images
  // (5 to 8); position 9 is past the end.
  for (const unsigned position : {8u, 4u, 5u, 0u, 9u})
    walk += Step(state, corners.Select(position)) + " ";
  EXPECT_EQ(walk, "P1.1 C1.1 P0.0 C0.0 - ");
  // The steps go on from C0.0, the last image selected, because selecting 9 changed nothing.
  EXPECT_EQ(Step(state, corners.Next()), "C0.1");
  corners.Select(4);
  // From C1.1, the last CCD image, Next crosses over to the first ToF image.
  EXPECT_EQ(Step(state, corners.Next()), "P0.0");
}

TEST_F(Corners, CornersAreStoredValidOnlyWhenFoundAndAdmittedByTheShot) {
  Rig(2, 0);
  // Images whose corners were not found store this marker list.
  const CornerList notFound = state.MarkerList(-1.0);
  // Four outer corners clicked, the others anywhere: the grid between them.
  CornerList clicked(Grid().size(), TARV::HomgPoint2D(7, 7, 1));
  // The four outer corners, in grid order: top left, top right, bottom right, bottom left.
  for (const int i :
       {0, test::kAcross - 1, test::kAcross * test::kDown - 1, test::kAcross * (test::kDown - 1)})
    clicked[i] = Grid()[i];
  const struct {
    const char* name;
    unsigned camera;
    CornerList given;
    bool fourOuter, found, valid;
    CornerList stored;
  } cases[] = {
      {"found", 0, Grid(), false, true, true, Grid()},
      {"four outer corners", 0, clicked, true, true, true, Grid()},
      {"not found", 0, Grid(), false, false, false, notFound},
      {"the first camera's image invalid", 1, Grid(), false, true, false, notFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.currentCCDCamera = c.camera;
    // Camera 0's image 0 is made invalid before every case. The earlier cases leave it valid, and
    // the last case needs it invalid so that camera 1's image of that shot is not admitted.
    state.ccdCornersValid[0][0] = false;
    EXPECT_EQ(corners.StoreCorners(c.given, c.fourOuter, c.found), c.valid);
    // An image is marked processed whether or not its corners are valid.
    EXPECT_TRUE(state.ccdProcessed[c.camera][0]);
    EXPECT_EQ(state.ccdCornersValid[c.camera][0], c.valid);
    ASSERT_EQ(state.ccdCornerLists[c.camera][0].size(), c.stored.size());
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
      EXPECT_NEAR(state.ccdCornerLists[c.camera][0][i][0], c.stored[i][0], 1e-9) << i;
      EXPECT_NEAR(state.ccdCornerLists[c.camera][0][i][1], c.stored[i][1], 1e-9) << i;
    }
  }
}

// An image of the rig's first camera takes its shot with it: every CCD image of the shot when
// it is a CCD image, and the ToF images of the shot.
TEST_F(Corners, InvalidatingTheFirstCamerasImageTakesTheWholeShot) {
  // Besides naming each image returned, the lambda checks that it is processed, invalid and holds
  // only the -1 marker corners.
  const auto names = [this](const std::vector<ImageRef>& refs) {
    std::string text;
    for (const ImageRef& ref : refs) {
      text += (text.empty() ? "" : " ") + std::string(ref.kind == CameraKind::CCD ? "C" : "P") +
              std::to_string(ref.camera) + "." + std::to_string(ref.image);
      EXPECT_TRUE(state.Processed(ref.kind)[ref.camera][ref.image]);
      EXPECT_FALSE(state.CornersValid(ref.kind)[ref.camera][ref.image]);
      for (const TARV::HomgPoint2D& p : state.CornerLists(ref.kind)[ref.camera][ref.image])
        EXPECT_EQ(p[0], -1.0);
    }
    return text;
  };
  Rig(2, 2);
  state.currentCCDImage = 1;
  EXPECT_TRUE(corners.CurrentIsFirstCamera());
  // Shot 1 of the first camera takes image 1 of every CCD camera and of every ToF camera with it.
  EXPECT_EQ(names(corners.Invalidate(true)), "C0.1 C1.1 P0.1 P1.1");
  state.currentCCDCamera = 1;
  EXPECT_FALSE(corners.CurrentIsFirstCamera());
  // An image of any other camera is invalidated alone, and the other images of its camera keep
  // their state.
  EXPECT_EQ(names(corners.Invalidate(false)), "C1.1");
  EXPECT_FALSE(state.ccdProcessed[1][0]);
  state.showingPMD = true;
  EXPECT_FALSE(corners.CurrentIsFirstCamera());  // the CCD camera is the rig's first

  state = CalibrationState();
  Rig(0, 2);
  state.showingPMD = true;
  EXPECT_TRUE(corners.CurrentIsFirstCamera());
  // In a rig of ToF cameras only, ToF camera 0 is the first camera, so its shot 0 takes image 0 of
  // both ToF cameras.
  EXPECT_EQ(names(corners.Invalidate(true)), "P0.0 P1.0");
}

TEST_F(Corners, ACornersFileIsReadBackWithWhatEachImageCameTo) {
  Rig(1, 0);
  // Image 0 is valid with corners and a size, image 1 is processed without corners, and image 2 is
  // left untouched.
  state.ccdCornerLists[0][0] = Grid();
  state.ccdProcessed[0][0] = state.ccdCornersValid[0][0] = true;
  state.ccdImageSizes[0][0] = ImageSize(640, 480);
  state.ccdCornerLists[0][1] = state.MarkerList(-1.0);
  state.ccdProcessed[0][1] = true;
  const std::string path =
      (fs::path(TARV::testsupport::ProcessScratchFolder()) / "workflow.corners").string();
  ASSERT_EQ(WriteCornersFile(path, state), 0);

  CalibrationState fresh;
  test::SmallRig(fresh, 1, 0, 2);
  fresh.ccdImageFiles[0].push_back("ccd0-2.png");
  fresh.ShapeImageState();
  CornerWorkflow workflow(fresh);
  std::string message;
  std::vector<ImageRef> loaded;
  ASSERT_TRUE(workflow.LoadCornersFile(path, message, loaded)) << message;
  // All three images of the project are loaded, including the one that was never processed.
  EXPECT_EQ(loaded.size(), 3u);
  EXPECT_EQ(fresh.ccdProcessed[0], std::vector<bool>({true, true, false}));
  EXPECT_EQ(fresh.ccdCornersValid[0], std::vector<bool>({true, false, false}));
  EXPECT_EQ(fresh.ccdCornerLists[0][0].size(), Grid().size());
  EXPECT_NEAR(fresh.ccdCornerLists[0][0][5][0], Grid()[5][0], 1e-6);
  EXPECT_EQ(fresh.ccdImageSizes[0][0], ImageSize(640, 480));

  loaded.clear();
  // A file that cannot be read fails with a message, and nothing is reported as loaded.
  EXPECT_FALSE(workflow.LoadCornersFile(path + ".missing", message, loaded));
  EXPECT_NE(message, "");
  EXPECT_TRUE(loaded.empty());
}

}  // namespace
}  // namespace KOV
