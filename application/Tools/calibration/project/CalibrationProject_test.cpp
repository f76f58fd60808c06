/*
 * Exercises the project file layer against real files in the process scratch folder. XMLWrite and
 * XMLRead are checked for exact output, round trips, reading rules and refusals. CheckProject is
 * checked for the order of its messages and for what it copies into AcceptedProject. The smaller
 * helpers are checked too: WithExtension, LeadingNumber, WriteImageListFile and
 * ProjectLists::RemoveCCDCamera. Tests that reuse a file name overwrite that file each time, so
 * every case reads only what it has just written.
 */
#include "Tools/calibration/project/CalibrationProject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"

namespace KOV {
namespace {

// Every path lands in the scratch folder, so tests never touch files outside it.
std::string TempPath(const std::string& name) {
  return TARV::testsupport::ProcessScratchFolder() + "/" + name;
}

void WriteText(const std::string& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before the code under test opens it. Binary mode writes newlines unchanged.
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pins the written bytes and with them the defaults: a 7 × 4 pattern of square size 145, quoted
// paths, the spherical flag as 0, "NONE" for a camera without fixed intrinsics, and empty
// self-closing elements for the PMD lists.
TEST(CalibrationProjectFile, OneCCDListWithDefaultControlsIsWrittenExactly) {
  CalibrationProject project;
  project.lists.AddCCDCamera("/data/left.lst", false, "");
  const std::string path = TempPath("one.dcp");
  // A result of 0 means the file was written; the checks after it depend on that.
  ASSERT_EQ(project.XMLWrite(path, 0, true), 0);
  EXPECT_EQ(ReadText(path),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<CalibrationProject Version=\"1\">\n"
            "  <CCDImageLists>\"/data/left.lst\"</CCDImageLists>\n"
            "  <CCDCameraSpherical>0</CCDCameraSpherical>\n"
            "  <CCDCameraFixed>\"NONE\"</CCDCameraFixed>\n"
            "  <IntImageLists/>\n"
            "  <PMDCameraSpherical/>\n"
            "  <PMDCameraFixed/>\n"
            "  <DepthImageLists/>\n"
            "  <ModImageLists/>\n"
            "  <Pattern XCorners=\"7\" YCorners=\"4\" Squaresize=\"145\"/>\n"
            "  <Options SWRendering=\"true\" TopLeftBlack=\"true\" WhiteOnly=\"true\" "
            "IntensityCalib=\"false\" DepthErrorModel=\"Polynom\" "
            "RadialDistortionModel=\"Bouguet_Radial\"/>\n"
            "  <Corners CheckerboardCornersFile=\"\"/>\n"
            "</CalibrationProject>\n");
}

// The space in "a b.lst" survives because paths are written in quotes. The square size comes back
// as the text "14.5", not as a rounded number.
TEST(CalibrationProjectFile, RoundTripKeepsEveryListSettingAndDecimalSquareSize) {
  CalibrationProject project;
  project.lists.AddCCDCamera("a b.lst", true, "cam.proj");
  project.lists.AddCCDCamera("c.lst", false, "");
  project.lists.AddIntensityCamera("int.lst", "");
  project.lists.depthImageListFiles = {"depth.lst"};
  project.lists.amplitudeImageListFiles = {"amp.lst"};
  project.settings.xCorners = "9";
  project.settings.yCorners = "6";
  project.settings.squareSize = "14.5";
  project.settings.softwareRendering = false;
  project.settings.intensityCalibration = true;
  project.settings.depthErrorModel = "Spline";
  project.settings.radialDistortionModel = "Brown";
  project.settings.cornersFile = "board.corners";
  const std::string path = TempPath("round.dcp");
  // Before reading, the fixed flag is not stored on its own: ccdFixed reads back true where a
  // projection file was given and false where the file is "NONE".
  ASSERT_EQ(project.XMLWrite(path, 0, true), 0);

  CalibrationProject read;
  ASSERT_EQ(read.XMLRead(path), 0);
  const ProjectLists& l = read.lists;
  EXPECT_THAT(l.ccdImageListFiles, ::testing::ElementsAre("a b.lst", "c.lst"));
  EXPECT_THAT(l.ccdSpherical, ::testing::ElementsAre(true, false));
  EXPECT_THAT(l.ccdFixed, ::testing::ElementsAre(true, false));
  EXPECT_THAT(l.ccdFixedProjectionFiles, ::testing::ElementsAre("cam.proj", "NONE"));
  EXPECT_THAT(l.intensityImageListFiles, ::testing::ElementsAre("int.lst"));
  // An intensity camera added with an empty projection file reads back as not fixed.
  EXPECT_THAT(l.pmdFixed, ::testing::ElementsAre(false));
  EXPECT_THAT(l.depthImageListFiles, ::testing::ElementsAre("depth.lst"));
  EXPECT_THAT(l.amplitudeImageListFiles, ::testing::ElementsAre("amp.lst"));
  EXPECT_EQ(read.settings.xCorners, "9");
  EXPECT_EQ(read.settings.squareSize, "14.5");
  EXPECT_FALSE(read.settings.softwareRendering);
  EXPECT_TRUE(read.settings.intensityCalibration);
  EXPECT_EQ(read.settings.depthErrorModel, "Spline");
  EXPECT_EQ(read.settings.radialDistortionModel, "Brown");
  EXPECT_EQ(read.settings.cornersFile, "board.corners");
}

// The declaration has no encoding, unlike the one XMLWrite produces; the reader accepts either.
const char* const kHead = "<?xml version=\"1.0\"?>\n<CalibrationProject Version=\"1\">\n";

// Traces the reading rules. The list lines are trimmed, blank lines are skipped and quotes are
// removed. "1\n0 0" splits on any whitespace into three flags, one for each of the three lists.
// Pattern text keeps only its leading integer, so "abc" gives "0", "5.7" gives "5" and "x" gives
// "0".
TEST(CalibrationProjectFile, ReadingRulesForListsPatternAndChoices) {
  const std::string path = TempPath("rules.dcp");
  WriteText(path,
            std::string(kHead) +
                "<CCDImageLists>\n  plain.lst\n\n\"quoted.lst\"\n\"in\"side.lst</CCDImageLists>\n"
                "<CCDCameraSpherical>1\n0 0</CCDCameraSpherical>\n"
                "<Pattern XCorners=\"abc\" YCorners=\"5.7\" Squaresize=\"x\"/>\n"
                "<Options SWRendering=\"true\" TopLeftBlack=\"false\" WhiteOnly=\"true\" "
                "IntensityCalib=\"false\" DepthErrorModel=\"linear\" "
                "RadialDistortionModel=\"Fisheye\"/>\n"
                "</CalibrationProject>\n");
  CalibrationProject project;
  // These values are set before reading so the test can show which entries the reader leaves
  // alone.
  project.settings.radialDistortionModel = "Brown";
  project.settings.cornersFile = "kept.corners";
  ASSERT_EQ(project.XMLRead(path), 0);
  // Lines without quotes are paths; a missing closing quote leaves the inner one.
  EXPECT_THAT(project.lists.ccdImageListFiles,
              ::testing::ElementsAre("plain.lst", "quoted.lst", "inside.lst"));
  // A missing fixed element gives every camera the default.
  EXPECT_THAT(project.lists.ccdSpherical, ::testing::ElementsAre(true, false, false));
  EXPECT_THAT(project.lists.ccdFixedProjectionFiles,
              ::testing::ElementsAre("NONE", "NONE", "NONE"));
  EXPECT_THAT(project.lists.ccdFixed, ::testing::ElementsAre(false, false, false));
  EXPECT_EQ(project.settings.xCorners, "0");
  EXPECT_EQ(project.settings.yCorners, "5");
  EXPECT_EQ(project.settings.squareSize, "0");
  EXPECT_FALSE(project.settings.topLeftBlack);
  EXPECT_EQ(project.settings.depthErrorModel, "Linear");       // any case selects
  EXPECT_EQ(project.settings.radialDistortionModel, "Brown");  // no entry: unchanged
  EXPECT_EQ(project.settings.cornersFile, "kept.corners");     // no element: unchanged
}

// A flag or fixed element with another number of entries than its path list cannot say which
// camera an entry belongs to: the file is refused with the element named, nothing changed.
TEST(CalibrationProjectFile, PerCameraElementsOfAnotherLengthAreRefused) {
  // The messages use "entry" and "list" for a count of 1 and the plural for any other count, 0
  // included. Each case fails with -4 and names the image-list element it was measured against.
  const std::string twoCCD = "<CCDImageLists>\"a.lst\"\n\"b.lst\"</CCDImageLists>\n";
  const std::string oneToF = "<IntImageLists>\"i.lst\"</IntImageLists>\n";
  const struct {
    std::string elements;
    std::string problem;
  } cases[] = {
      {twoCCD + "<CCDCameraSpherical>1</CCDCameraSpherical>",
       "Its element CCDCameraSpherical holds 1 entry for the 2 image lists of CCDImageLists."},
      {twoCCD + "<CCDCameraFixed>\"cam.proj\"</CCDCameraFixed>",
       "Its element CCDCameraFixed holds 1 entry for the 2 image lists of CCDImageLists."},
      {twoCCD + "<CCDCameraSpherical>0 0 1</CCDCameraSpherical>",
       "Its element CCDCameraSpherical holds 3 entries for the 2 image lists of CCDImageLists."},
      {oneToF + "<PMDCameraSpherical/>",
       "Its element PMDCameraSpherical holds 0 entries for the 1 image list of IntImageLists."},
      {oneToF + "<PMDCameraFixed>\"NONE\"\n\"NONE\"</PMDCameraFixed>",
       "Its element PMDCameraFixed holds 2 entries for the 1 image list of IntImageLists."},
  };
  for (const auto& c : cases) {
    const std::string path = TempPath("contradicting.dcp");
    WriteText(path, kHead + c.elements + "\n</CalibrationProject>\n");
    CalibrationProject project;
    // The list already present must still be there after every refused read.
    project.lists.AddCCDCamera("kept.lst", false, "");
    EXPECT_EQ(project.XMLRead(path), -4) << c.elements;
    EXPECT_EQ(project.readProblem, c.problem);
    EXPECT_EQ(ProjectLoadFailure(path, -4, project.readProblem),
              "Could not load:" + path + "\n" + c.problem);
    EXPECT_THAT(project.lists.ccdImageListFiles, ::testing::ElementsAre("kept.lst"));
  }
}

// The results map as follows: -2 for another Version, -1 for another root element and -3 for XML
// that breaks off. In every case the lists already present stay as they were.
TEST(CalibrationProjectFile, RefusesOtherVersionsRootsAndMalformedFilesUntouched) {
  const struct {
    std::string text;
    int result;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<CalibrationProject Version=\"2\"/>\n", -2},
      {"<?xml version=\"1.0\"?>\n<Projection Version=\"1\"/>\n", -1},
      {"<CalibrationProject Version=\"1\"><CCDImageLists>", -3},
  };
  for (const auto& c : cases) {
    const std::string path = TempPath("refused.dcp");
    WriteText(path, c.text);
    CalibrationProject project;
    project.lists.AddCCDCamera("kept.lst", false, "");
    EXPECT_EQ(project.XMLRead(path), c.result) << c.text;
    EXPECT_THAT(project.lists.ccdImageListFiles, ::testing::ElementsAre("kept.lst"));
  }
}

// The extension of the last path component is replaced whatever its case. A dot in a folder name
// ("/p.d/list") is not taken as an extension, and the result always carries the extension as
// given.
TEST(CalibrationProjectFile, ExtensionCompletion) {
  const struct {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/p/project", ".dcp", "/p/project.dcp"},     {"/p/project.xml", ".dcp", "/p/project.dcp"},
      {"/p/project.DCP", ".dcp", "/p/project.dcp"}, {"/p/project.dcp", ".dcp", "/p/project.dcp"},
      {"/p.d/list", ".lst", "/p.d/list.lst"},       {"list.txt", ".lst", "list.lst"},
      {"scene.WRL", ".wrl", "scene.wrl"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithExtension(c.path, c.extension), c.expected) << c.path;
}

// The fixture's lists, settings and accepted persist through each test body, so every step sees
// the edits of the steps before it.
class CheckProjectTest : public ::testing::Test {
 protected:
  // List writes `entries` lines naming img0.png, img1.png and so on, so the image count of a list
  // is exactly `entries`.
  std::string List(const std::string& name, int entries) {
    std::string text;
    for (int i = 0; i < entries; ++i) text += "img" + std::to_string(i) + ".png\n";
    const std::string path = TempPath(name);
    WriteText(path, text);
    return path;
  }
  ProjectLists lists;
  ProjectSettings settings;
  AcceptedProject accepted;
};

// The checks run in a fixed order: that any list is given at all, the intensity count against the
// depth count, the image counts per file, the CCD image counts, the two models and then the
// pattern. Only the first message is returned.
TEST_F(CheckProjectTest, MessagesInTheOrderOfTheChecks) {
  EXPECT_EQ(CheckProject(lists, settings, accepted), "No image lists given!");

  lists.depthImageListFiles = {List("d0.lst", 3), List("d1.lst", 3)};
  lists.AddIntensityCamera(List("i0.lst", 3), "");
  // Two depth lists against one intensity list fail on the number of lists before any file is
  // counted.
  EXPECT_EQ(CheckProject(lists, settings, accepted),
            "You have to specify as many intensity\nimage lists as depth image lists!");

  lists.AddIntensityCamera(List("i1.lst", 2), "");
  // With two lists each, the second intensity list holds 2 images against 3, which gives "Unequal
  // number of files!".
  EXPECT_EQ(CheckProject(lists, settings, accepted), "Unequal number of files!");

  lists = ProjectLists();
  lists.AddCCDCamera(List("c0.lst", 3), false, "");
  lists.AddCCDCamera(List("c1.lst", 2), false, "");
  EXPECT_EQ(CheckProject(lists, settings, accepted),
            "CCD Image lists have unequal number of files!");
  // The three CCD lists now hold 3, 3 and 0 images. The unequal-count message gets the reason for
  // the unreadable list appended after a newline.
  lists.AddCCDCamera(TempPath("missing.lst"), false, "");  // counts 0 entries
  lists.ccdImageListFiles[1] = List("c1.lst", 3);
  EXPECT_EQ(CheckProject(lists, settings, accepted),
            "CCD Image lists have unequal number of files!\nThe image list " +
                TempPath("missing.lst") + " could not be read: it does not exist.");
  // Removing the unreadable list leaves two lists of 3 images each, so the later checks get past
  // the counts.
  lists.RemoveCCDCamera(2);

  settings.depthErrorModel = "Cubic";
  EXPECT_EQ(CheckProject(lists, settings, accepted), "Non-existing depth error model detected!");
  settings.depthErrorModel = "Linear";
  settings.radialDistortionModel = "Fisheye";
  EXPECT_EQ(CheckProject(lists, settings, accepted),
            "Non-existing radial distortion model detected!");
  settings.radialDistortionModel = "Brown";

  // The bounds as traced here: a count of 1 is refused, 200 is accepted and 201 is refused. The
  // square size must be a finite positive leading number, so 0, -3, "mm", an overflow, inf and nan
  // are all refused, while "1.45e1" is accepted.
  const struct {
    const char* x;
    const char* y;
    const char* size;
    bool accepted;
  } patterns[] = {{"1", "4", "145", false},        {"7", "abc", "145", false},
                  {"7", "4", "0", false},          {"7", "4", "-3", false},
                  {"7", "4", "mm", false},         {"7", "4", "1e999", false},
                  {"7", "4", "inf", false},        {"7", "4", "nan", false},
                  {"201", "4", "145", false},      {"7", "100000", "145", false},
                  {"2147483647", "2", "1", false}, {"200", "200", "1.45e1", true},
                  {"2", "2", "14.5", true}};
  for (const auto& p : patterns) {
    settings.xCorners = p.x;
    settings.yCorners = p.y;
    settings.squareSize = p.size;
    EXPECT_EQ(CheckProject(lists, settings, accepted).empty(), p.accepted)
        << p.x << " " << p.y << " " << p.size;
  }
  // accepted holds the last passing call, the pattern 2, 2, 14.5. The model "Linear" maps to 1 and
  // "Brown" to 2, and both CCD lists are copied.
  EXPECT_EQ(accepted.cornersX, 2);
  EXPECT_DOUBLE_EQ(accepted.squareSize, 14.5);
  EXPECT_EQ(accepted.depthErrorModel, 1);
  EXPECT_EQ(accepted.radialDistortionModel, 2);
  EXPECT_EQ(accepted.lists.ccdImageListFiles.size(), 2u);
}

// Lists that cannot be read or name no image are refused by name, even when every list is so
// and the counts agree; a device never ends and is refused at once.
TEST_F(CheckProjectTest, UnreadableAndEmptyListsAreNamed) {
  const std::string missing = TempPath("gone.lst");
  const struct {
    std::vector<std::string> ccd;
    std::string message;
  } cases[] = {
      {{missing, missing}, "The image list " + missing + " could not be read: it does not exist."},
      {{List("e0.lst", 0), List("e1.lst", 0)},
       "The image list " + TempPath("e0.lst") + " names no image."},
      {{List("c0.lst", 2), "/dev/zero"},
       "CCD Image lists have unequal number of files!\nThe image list /dev/zero could not be "
       "read: it is no regular file (a device, pipe or folder)."},
  };
  for (const auto& c : cases) {
    lists = ProjectLists();
    for (const std::string& file : c.ccd) lists.AddCCDCamera(file, false, "");
    // The 5 is a sentinel: a refused project must not write anything into accepted.
    accepted.cornersX = 5;
    EXPECT_EQ(CheckProject(lists, settings, accepted), c.message);
    EXPECT_EQ(accepted.cornersX, 5) << "nothing is accepted";
  }
}

// Leading whitespace and a sign are skipped. An exponent without digits ("2e") is ignored, and
// "0x10" stops after the 0. An overflow, inf, no digits or empty text give nullopt.
TEST(ProjectNumbers, SquareSizeIsTheWholeLeadingDecimalNumber) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"145", 145.0}, {" +14.5 mm", 14.5},     {"1.5e2", 150.0},
               {"2e", 2.0},    {"1e999", std::nullopt}, {"inf", std::nullopt},
               {"0x10", 0.0},  {"mm", std::nullopt},    {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

// One amplitude list against two depth lists still passes, and the empty message means the project
// was accepted.
TEST_F(CheckProjectTest, AmplitudeListsAreNotCountedAgainstDepthLists) {
  lists.depthImageListFiles = {List("d0.lst", 2), List("d1.lst", 2)};
  lists.AddIntensityCamera(List("i0.lst", 2), "");
  lists.AddIntensityCamera(List("i1.lst", 2), "");
  lists.amplitudeImageListFiles = {List("a0.lst", 2)};
  EXPECT_EQ(CheckProject(lists, settings, accepted), "");
}

TEST(ImageListFile, WritesOneLinePerImageAndReportsFailure) {
  const std::string path = TempPath("images.lst");
  // The longer old content shows that the file is cut to the new text rather than overwritten in
  // place.
  WriteText(path, "old content that is much longer than the new one\n");
  ASSERT_EQ(WriteImageListFile(path, {"/a/1.png", "/a/2 b.png", "/a/3.png"}), 0);
  EXPECT_EQ(ReadText(path), "/a/1.png\n/a/2 b.png\n/a/3.png\n");
  // A folder that does not exist makes opening fail, which gives -1.
  EXPECT_EQ(WriteImageListFile(TempPath("no/such/dir/x.lst"), {"a"}), -1);
}

TEST(ProjectLists, RemovalTakesTheCameraOutOfEveryListOfItsKind) {
  ProjectLists lists;
  lists.AddCCDCamera("1.lst", false, "");
  lists.AddCCDCamera("2.lst", true, "2.proj");
  lists.AddCCDCamera("3.lst", false, "");
  // Index 3 of three cameras is out of range: the call returns false and nothing changes.
  EXPECT_FALSE(lists.RemoveCCDCamera(3));
  ASSERT_TRUE(lists.RemoveCCDCamera(1));
  EXPECT_THAT(lists.ccdImageListFiles, ::testing::ElementsAre("1.lst", "3.lst"));
  EXPECT_THAT(lists.ccdSpherical, ::testing::ElementsAre(false, false));
  EXPECT_THAT(lists.ccdFixedProjectionFiles, ::testing::ElementsAre("NONE", "NONE"));
}

}  // namespace
}  // namespace KOV
