// Bad project, list, image and corners files fed to the program as a user would: each is
// refused with a message that names the file and the reason, what was loaded before stays,
// and the program goes on with good files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace {

namespace fs = std::filesystem;
using TARV::testsupport::Pump;
using ::testing::ElementsAre;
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
    dir = TARV::testsupport::TestScratchFolder();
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

  std::string Status() const { return dialogs::ToStd(main->GetStatusBar()->GetStatusText(0)); }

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
  WriteFile("contradicting.dcp",
            Replaced(sample, "<CCDCameraSpherical>0\n0<", "<CCDCameraSpherical>0<"));
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {{"contradicting.dcp",
                "Its element CCDCameraSpherical holds 1 entry for the 2 image lists of "
                "CCDImageLists."},
               {"latin1.dcp",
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
            "Could not load image: /dev/zero did you specify the full path?\nThe file "
            "\"/dev/zero\" cannot be read: it is no regular file (a device, pipe or folder).");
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
           " holds no board for CCD camera 0, image 0 (\"left-00.png\"): the image size 0 0 is no "
           "image size."},
      {"huge size", Replaced(good, firstRecord, "#left-00.png\n4000000000 4000000000\n"),
       "the image size 4000000000 4000000000 is no image size."},
      {"size of another image", Replaced(good, firstRecord, "#left-00.png\n700 500\n"),
       "The corners file " + fileName +
           " gives the size 700 500 for \"left-00.png\", but that image is 640 480."},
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

// "Approximate" before every image is done names the first image that waits, in the image
// order: a user who stepped on past a "Board not found" box cannot tell which one it is.
TEST_F(ProjectInput, ApproximateNamesTheFirstImageThatWaitsForCorners) {
  ASSERT_NO_FATAL_FAILURE(AcceptSampleWithTrueCorners());
  main->pmdProcessed[0][2] = false;
  main->ccdProcessed[1][4] = false;
  const std::string refusal =
      "Error, finish the corner extraction first.\nEither select corners or mark invalid.\n";
  for (const std::string waiting :
       {"CCD camera 1, image 4 (\"right-04.png\")", "ToF camera 0, image 2 (\"tof-02.pmd\")"}) {
    DialogRecorder boxes;
    EXPECT_EQ(main->Approximate(), -1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_EQ(boxes.shown[0].message,
              refusal + waiting + " has neither corners nor an invalid mark.");
    EXPECT_EQ(Status(), "Please finish the corner extraction first!");
    main->ccdProcessed[1][4] = true;
  }
  main->pmdProcessed[0][2] = true;
  DialogRecorder boxes;
  EXPECT_EQ(main->Approximate(), 0);
}

// Images that cannot be used say why when they are shown, the name in quotes: a loop of links,
// a name with blanks at its end (which belong to it), a JPEG cut short, and images of another
// size than their camera's first, which are used without corners. A failed image takes no
// corners from the image shown before it.
TEST_F(ProjectInput, ImagesThatCannotBeUsedAreNamedWhenShown) {
  TARV::Image<unsigned char> small(320, 240, 3), dot(1, 1, 3);
  ASSERT_EQ(TARV::ImageIO::Save("left-03.png", small), 0);
  ASSERT_EQ(TARV::ImageIO::Save("left-05.png", dot), 0);
  TARV::ImageBase photo;
  ASSERT_EQ(TARV::ImageIO::Load("left-06.png", photo), 0);
  ASSERT_EQ(TARV::ImageIO::Save("whole.jpg", photo), 0);
  const std::string jpeg = ReadFile("whole.jpg");
  WriteFile("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  fs::create_symlink("loop.png", "loop.png");
  std::string list = ReadFile("left.lst");
  list = Replaced(list, "left-02.png\n", "loop.png\n");
  list = Replaced(list, "left-04.png\n", "left-04.png  \t\n");
  list = Replaced(list, "left-06.png\n", "cut.jpg\n");
  WriteFile("left.lst", list);
  const std::string sizeRule =
      ", but the first image of that camera is 640 480: every image of a camera must have the "
      "size of its first.\nThe image is used without corners.";
  const struct {
    unsigned image;
    std::string message;
    bool processed;
  } cases[] = {
      {2,
       "Could not load image: loop.png did you specify the full path?\nThe file \"loop.png\" "
       "cannot be read: Too many levels of symbolic links.",
       false},
      {3, "The image \"left-03.png\" (CCD camera 0, image 3) is 320 240" + sizeRule, true},
      {4,
       "Could not load image: left-04.png  \t did you specify the full path?\nThe file "
       "\"left-04.png  \t\" does not exist. The blanks or tabs at the end of its name belong to "
       "the name.",
       false},
      {5, "The image \"left-05.png\" (CCD camera 0, image 5) is 1 1" + sizeRule, true},
      {6,
       "Could not load image: cut.jpg did you specify the full path?\nThe file \"cut.jpg\" holds "
       "no image that can be read: it is corrupt, cut short, of an unknown format or too large.",
       false},
  };
  Open("sample.dcp");
  {
    DialogRecorder first;
    Click(main->projectFrame, ID_PROJECT_OK);
  }
  ASSERT_EQ(main->numCCDCameras, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    DialogRecorder boxes;
    main->SelectImage(static_cast<int>(c.image) + 1);  // row 0 is "NONE"
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    EXPECT_EQ(boxes.shown[0].message, c.message);
    EXPECT_EQ(main->ccdProcessed[0][c.image], c.processed);
    EXPECT_FALSE(main->ccdCornersValid[0][c.image]);
    EXPECT_EQ(main->ccdCornerLists[0][c.image][0][0], c.processed ? -1.0 : -2.0);
  }
}

// A corners file that holds no number where one belongs, ends early or holds nothing is
// refused with its reason, on the status bar and in the box; the corners before it stay. A
// record of the size of its camera's first image for an image of another size is refused too.
// Named in the project, the reason comes before the project window's own message.
TEST_F(ProjectInput, CornersFilesThatCannotBeReadWholeSayWhy) {
  ASSERT_NO_FATAL_FAILURE(AcceptSampleWithTrueCorners());
  ASSERT_EQ(main->SaveCorners("good.corners"), 0);
  const std::string good = ReadFile("good.corners");
  const std::string firstRecord = "#left-00.png\n640 480\n";
  const std::size_t corner = good.find(firstRecord) + firstRecord.size();
  const std::string firstCorner = good.substr(corner, good.find('\n', corner) + 1 - corner);
  const std::string path = (dir / "bad.corners").string();
  const std::string record = "CCD camera 0, image 0 (\"left-00.png\") holds ";
  const struct {
    const char* what;
    std::string text, reason;
  } cases[] = {
      {"nan", Replaced(good, firstRecord + firstCorner, firstRecord + "nan 1\n"),
       record + "\"nan\" where a finite number belongs."},
      {"inf", Replaced(good, firstRecord + firstCorner, firstRecord + "1 inf\n"),
       record + "\"inf\" where a finite number belongs."},
      {"cut short", good.substr(0, good.find("#right-00.png")),
       "it ends within CCD camera 1, image 0 (\"right-00.png\")."},
      {"empty", "", "it holds nothing."},
  };
  const CornerList before = main->ccdCornerLists[0][0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.text);
    DialogRecorder boxes;
    EXPECT_EQ(main->LoadCorners(path), -1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message,
              "Could not load corners file:" + path + "\nThe reason: " + c.reason);
    EXPECT_EQ(Status(), "Could not load corners from:" + path);
    EXPECT_EQ(main->ccdCornerLists[0][0][0][0], before[0][0]);
  }
  // Files that cannot be opened: a moved one, a folder.
  const struct {
    std::string path, reason;
  } unopened[] = {{(dir / "moved.corners").string(), "it does not exist."},
                  {dir.string(), "it is no regular file (a device, pipe or folder)."}};
  for (const auto& c : unopened) {
    DialogRecorder boxes;
    EXPECT_EQ(main->LoadCorners(c.path), -1);
    EXPECT_THAT(boxes.Messages(),
                ElementsAre("Could not load corners file:" + c.path + "\nThe reason: " + c.reason));
    EXPECT_EQ(Status(), "Could not load corners from:" + c.path);
  }

  TARV::Image<unsigned char> small(320, 240, 3);
  ASSERT_EQ(TARV::ImageIO::Save("left-03.png", small), 0);
  {
    DialogRecorder boxes;
    EXPECT_EQ(main->LoadCorners("good.corners"), -1);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().message,
              "The image \"left-03.png\" (CCD camera 0, image 3) is 320 240, but the first image "
              "of that camera is 640 480: every image of a camera must have the size of its "
              "first.");
  }
}

TEST_F(ProjectInput, ACornersFileOfTheProjectSaysWhyBeforeTheProjectWindow) {
  WriteFile("empty.corners", "");
  WriteFile("with-corners.dcp", Replaced(sample, "CheckerboardCornersFile=\"\"",
                                         "CheckerboardCornersFile=\"empty.corners\""));
  DialogRecorder boxes;
  Open("with-corners.dcp");
  Click(main->projectFrame, ID_PROJECT_OK);
  EXPECT_EQ(main->numCCDCameras, 2);
  ASSERT_GE(boxes.shown.size(), 2u);
  const std::size_t last = boxes.shown.size() - 1;
  EXPECT_EQ(boxes.shown[last - 1].message,
            "Could not load corners file:empty.corners\nThe reason: it holds nothing.");
  EXPECT_EQ(boxes.shown[last].message, "Loading of corners failed! Check them!");
}

// Cameras whose lists or files cannot serve refuse the project with the reason first: a
// time-of-flight list naming photographs, a camera file whose rotation is none.
TEST_F(ProjectInput, ProjectsWhoseFramesOrCameraFilesCannotServeAreRefused) {
  WriteFile("zero.proj", Replaced(ReadFile("truth.proj"), "<Rotation>0 0 0 1 </Rotation>",
                                  "<Rotation>0 0 0 0 </Rotation>"));
  const struct {
    const char* what;
    std::string project, message;
  } cases[] = {
      {"photographs as depth frames",
       Replaced(sample, "<DepthImageLists>\"tof.lst\"", "<DepthImageLists>\"left.lst\""),
       "The time-of-flight list \"left.lst\" of ToF camera 0 names \"left-00.png\" (image 0), "
       "which is no depth or amplitude frame: its values are no single channel of "
       "floating-point measurements."},
      {"a rotation that is none",
       Replaced(sample, "<CCDCameraFixed>\"NONE\"", "<CCDCameraFixed>\"zero.proj\""),
       "Could not load Projection: zero.proj\nThe camera file \"zero.proj\" is refused: its "
       "rotation (0 0 0 0) is no rotation: a quaternion of length 0 where one of length 1 "
       "belongs."},
  };
  Open("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("bad.dcp", c.project);
    ASSERT_EQ(main->projectFrame->XMLRead("bad.dcp"), 0);
    DialogRecorder boxes;
    Click(main->projectFrame, ID_PROJECT_OK);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].message, c.message);
    EXPECT_EQ(boxes.shown[1].message, "Something is wrong, check configuration!");
    EXPECT_TRUE(main->projectFrame->IsShown());
    EXPECT_FALSE(main->IsShown());
  }
}

}  // namespace
}  // namespace KOV
