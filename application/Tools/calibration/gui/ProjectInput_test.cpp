// Bad project, list, image and corners files fed to the program as a user would: each is
// refused with a message that names the file and the reason, what was loaded before stays,
// and the program goes on with good files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace {

namespace fs = std::filesystem;
using TARV::testsupport::Pump;
using ::testing::HasSubstr;
using testsupport::Click;
using testsupport::DialogRecorder;
using testsupport::FileAnswers;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool HaveDevZero() {
  return fs::exists("/dev/zero");
}

// A copy of the sample project as the working directory, and a main window over it.
class ProjectInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(::testing::TempDir()) / (std::string("project-input-") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(KOV_SAMPLE_PROJECT_DIR, dir, fs::copy_options::recursive);
    original = fs::current_path();
    fs::current_path(dir);
    sample = ReadFile("sample.dcp");
  }
  void TearDown() override {
    if (main != nullptr) {
      main->projectFrame->MakeModal(false);
      main->Destroy();
      Pump(3);
    }
    fs::current_path(original);
  }
  void Open(const std::string& project) {
    main = new DepthCalibrationFrame("t", wxPoint(0, 0), wxSize(820, 650), project);
  }
  // The sample project accepted, with the true corners and sizes of every image.
  void AcceptSampleWithTrueCorners() {
    Open("sample.dcp");
    Click(main->projectFrame, ID_PROJECT_OK);
    ASSERT_EQ(main->numCCDCameras, 2);
    ASSERT_EQ(main->numPMDCameras, 1);
    SampleTruth truth;
    ASSERT_EQ(truth.XMLRead("truth-shots.xml"), 0);
    testsupport::GiveTrueCorners(*main, truth);
  }

  fs::path dir, original;
  std::string sample;
  DepthCalibrationFrame* main = nullptr;
};

// Every refusal of "OK" keeps the project window up and nothing set up; the good project is
// still accepted afterwards.
TEST_F(ProjectInput, BadProjectsAreRefusedByNameAndTheGoodOneStillAccepted) {
  const std::string notRegular =
      "could not be read: it is no regular file (a device, pipe or "
      "folder).";
  struct Case {
    std::string what, project, message;
  };
  std::vector<Case> cases = {
      {"huge board", Replaced(sample, "XCorners=\"9\"", "XCorners=\"2147483647\""),
       "The checkerboard may have at most 200 inner corners across and 200 down!"},
      {"large board", Replaced(sample, "YCorners=\"6\"", "YCorners=\"100000\""),
       "The checkerboard may have at most 200 inner corners across and 200 down!"},
      {"square size out of range", Replaced(sample, "Squaresize=\"40\"", "Squaresize=\"1e999\""),
       "The square size must be a positive number [mm]!"},
      {"one list missing", Replaced(sample, "\"right.lst\"", "\"gone.lst\""),
       "CCD Image lists have unequal number of files!\nThe image list gone.lst could not be "
       "read: it does not exist."},
      {"every list missing",
       Replaced(Replaced(Replaced(Replaced(Replaced(sample, "\"left.lst\"", "\"a.lst\""),
                                           "\"right.lst\"", "\"b.lst\""),
                                  "\"tof.lst\"", "\"c.lst\""),
                         "\"tof.lst\"", "\"c.lst\""),
                "\"tof.lst\"", "\"c.lst\""),
       "The image list a.lst could not be read: it does not exist."},
      {"a list that is a folder", Replaced(sample, "\"tof.lst\"", "\".\""),
       "Unequal number of files!\nThe image list . " + notRegular},
  };
  if (HaveDevZero()) {
    cases.push_back({"a list that never ends", Replaced(sample, "\"left.lst\"", "\"/dev/zero\""),
                     "Unequal number of files!\nThe image list /dev/zero " + notRegular});
  }
  Open("");
  for (const Case& c : cases) {
    WriteFile("bad.dcp", c.project);
    ASSERT_EQ(main->projectFrame->XMLRead("bad.dcp"), 0) << c.what;
    DialogRecorder boxes;
    Click(main->projectFrame, ID_PROJECT_OK);
    ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_EQ(boxes.shown[0].message, c.message) << c.what;
    EXPECT_TRUE(main->projectFrame->IsShown()) << c.what;
    EXPECT_TRUE(main->projectFrame->IsModal()) << c.what;
    EXPECT_FALSE(main->IsShown()) << c.what;
    EXPECT_EQ(main->numCCDCameras + main->numPMDCameras, 0) << c.what;
  }
  ASSERT_EQ(main->projectFrame->XMLRead("sample.dcp"), 0);
  DialogRecorder boxes;
  Click(main->projectFrame, ID_PROJECT_OK);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(main->numCCDCameras, 2);
  EXPECT_EQ(main->cornersX, 9);
  EXPECT_TRUE(main->IsShown());
}

// A project file that is no document says why, at start-up and through "Load", and the window
// keeps what it showed.
TEST_F(ProjectInput, UnreadableProjectFilesSayWhyAndKeepTheWindow) {
  // Latin-1 bytes in a file that declares UTF-8.
  WriteFile("latin1.dcp",
            Replaced(Replaced(sample, "ISO-8859-1", "UTF-8"), "\"left.lst\"", "\"l\xe4nge.lst\""));
  {
    DialogRecorder boxes;
    Open("latin1.dcp");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message,
              "Could not load:latin1.dcp\nIt is no well-formed XML document, or its bytes "
              "contradict its declared encoding.");
  }
  ASSERT_EQ(main->projectFrame->XMLRead("sample.dcp"), 0);
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {{"latin1.dcp",
                "It is no well-formed XML document, or its bytes contradict its declared "
                "encoding."},
               {"truth.proj", "It is no calibration project."},
               {".", "It cannot be read: it is no regular file (a device, pipe or folder)."}};
  for (const auto& c : cases) {
    FileAnswers files;
    files.Add("Load Calibration Project", {c.path});
    DialogRecorder boxes;
    Click(main->projectFrame, ID_LOAD_PROJECT);
    ASSERT_EQ(boxes.shown.size(), 1u) << c.path;
    EXPECT_EQ(boxes.shown[0].message, std::string("Could not load:") + c.path + "\n" + c.reason);
  }
  ASSERT_EQ(main->projectFrame->XMLWrite("kept.dcp", 0, true), 0);
  EXPECT_EQ(ReadFile("kept.dcp"), sample);
}

// An image list entry that never ends is refused with its reason when it is shown, at once.
TEST_F(ProjectInput, AnImageThatNeverEndsIsRefusedWithItsReason) {
  if (!HaveDevZero()) GTEST_SKIP() << "no /dev/zero";
  WriteFile("left.lst", Replaced(ReadFile("left.lst"), "left-00.png", "/dev/zero"));
  DialogRecorder boxes;
  Open("sample.dcp");
  Click(main->projectFrame, ID_PROJECT_OK);
  EXPECT_EQ(main->numCCDCameras, 2);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0].message,
            "Could not load image: /dev/zero did you specify the full path?\nThe file cannot be "
            "read: it is no regular file (a device, pipe or folder).");
}

// A corners file whose records hold no board in their images is refused as a whole, the
// corners before it stay, and the approximation still runs. Sizes that OpenCV refuses, set
// without the file, fail the approximation with a message instead of ending the program.
TEST_F(ProjectInput, CornersThatFitNoImageAreRefusedAndTheProjectGoesOn) {
  ASSERT_NO_FATAL_FAILURE(AcceptSampleWithTrueCorners());
  ASSERT_EQ(main->SaveCorners("good.corners"), 0);
  const std::string good = ReadFile("good.corners");
  const std::string firstRecord = "#left-00.png\n640 480\n";
  const std::string fileName = (dir / "bad.corners").string();
  const std::size_t corner = good.find(firstRecord) + firstRecord.size();
  const std::string firstCorner = good.substr(corner, good.find('\n', corner) + 1 - corner);
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"size 0 0", Replaced(good, firstRecord, "#left-00.png\n0 0\n"),
       "The corners file " + fileName +
           " holds no board for CCD camera 0, image 0 (left-00.png): the image size 0 0 is no "
           "image size."},
      {"huge size", Replaced(good, firstRecord, "#left-00.png\n4000000000 4000000000\n"),
       "the image size 4000000000 4000000000 is no image size."},
      {"size of another image", Replaced(good, firstRecord, "#left-00.png\n700 500\n"),
       "The corners file " + fileName +
           " gives the size 700 500 for left-00.png, but the images of that camera are 640 480."},
      {"corner far outside", Replaced(good, firstRecord + firstCorner, firstRecord + "1e300 1\n"),
       "corner 0 (1e+300 1) lies outside the image of 640 480."},
  };
  const CornerList before = main->ccdCornerLists[0][0];
  for (const auto& c : cases) {
    WriteFile(fileName, c.text);
    DialogRecorder boxes;
    EXPECT_EQ(main->LoadCorners(fileName), -1) << c.what;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_THAT(boxes.shown[0].message, HasSubstr(c.message)) << c.what;
    EXPECT_EQ(main->ccdCornerLists[0][0][0][0], before[0][0]) << c.what;
    EXPECT_EQ(main->ccdImageSizes[0][0], ImageSize(640, 480)) << c.what;
  }

  {
    main->ccdImageSizes[1][0] = ImageSize(0, 0);
    DialogRecorder boxes;
    EXPECT_EQ(main->Approximate(), -1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_THAT(boxes.shown[0].message,
                HasSubstr("Mean reprojection error CCD camera:1 : - (approximation failed)"));
    EXPECT_THAT(boxes.shown[0].message, HasSubstr("The approximation failed for the cameras"));
    EXPECT_FALSE(main->calibrateButton->IsEnabled());
  }
  main->ccdImageSizes[1][0] = ImageSize(640, 480);
  DialogRecorder boxes;
  EXPECT_EQ(main->LoadCorners("good.corners"), 0);
  EXPECT_EQ(main->Approximate(), 0);
  EXPECT_TRUE(main->calibrateButton->IsEnabled());
}

}  // namespace
}  // namespace KOV
