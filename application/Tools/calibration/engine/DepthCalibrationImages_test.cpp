/*
 * Checks the board textures and the two image loaders of DepthCalibration with GoogleTest. The
 * texture tests build boards from small corner counts and read single tile centres. The loader
 * tests write files, call LoadFloatImage or LoadImage, and compare pixel values or the failure
 * text, which is captured from stdout or collected by an installed reporter. The fixture writes a
 * float image under a lower-case native name and a copy ending in ".PMD" before each of its tests,
 * and removes both afterwards. Two tests change static state, the intensity flag and the reporter,
 * and each restores it before ending.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/engine/DepthCalibration.h"

using namespace TARV;

namespace KOV {
namespace {

// Centre pixel of square (row, col), 10 pixels into each 20-pixel tile, indexed [y][x].
unsigned char Tile(const Image<unsigned char>& board, int row, int col) {
  return board.GetImageDataArray()[row * 20 + 10][col * 20 + 10];
}

TEST(BoardTexture, ThreeByTwoBoardHasFourByThreeTiles) {
  for (bool blackFirst : {true, false}) {
    DepthCalibration dc;
    dc.SetCheckerboard(3, 2, 30.0, blackFirst);
    Image<unsigned char> board;
    dc.GenerateLowResCheckerboard_(board);
    // 3 by 2 corners give 4 by 3 squares of 20 pixels, so 80 by 60; at row 2, column 3 only the
    // odd column flips the colour, so that square is the opposite of the top left.
    ASSERT_EQ(board.GetWidth(), 80u);
    ASSERT_EQ(board.GetHeight(), 60u);
    EXPECT_EQ(Tile(board, 0, 0), blackFirst ? 0 : 255);
    EXPECT_EQ(Tile(board, 2, 3), blackFirst ? 255 : 0);
    EXPECT_EQ(Tile(board, 0, 1), blackFirst ? 255 : 0);
    // Tiles are uniform up to their edges.
    EXPECT_EQ(board.GetImageDataArray()[19][19], board.GetImageDataArray()[0][0]);
    ASSERT_EQ(dc.checkerboardObject.GetImages().size(), 1u);
  }
}

TEST(BoardTexture, IntensityStageCyclesGreyLevelsOverBlackSquares) {
  DepthCalibration dc;
  // The flag is static and shared by every test, so it is switched off again right after the board
  // is built.
  DepthCalibration::intensityCalibrationOn = true;
  dc.SetCheckerboard(5, 1, 30.0, true);  // 6 x 2 squares, three black per row
  Image<unsigned char> board;
  dc.GenerateLowResCheckerboard_(board);
  DepthCalibration::intensityCalibrationOn = false;
  const int expected[2][3] = {{0, 51, 102}, {153, 204, 0}};
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Tile(board, r, 2 * k + r), expected[r][k]) << r << k;

  Image<unsigned char> valid;
  dc.GenerateValidAreaTexture_(valid);
  EXPECT_EQ(valid.GetWidth(), 100u);
  EXPECT_EQ(valid.GetHeight(), 20u);
  EXPECT_EQ(valid.GetImageData()[0], 255);
  EXPECT_EQ(dc.validAreaObject.GetImages().size(), 1u);
}

// A float image saved in the native format under several names.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Image<float> values(4, 2, 1);
    // Values 100, 200, ..., 800 over 4 by 2 pixels, so the byte stretch maps index 0 to 0 and
    // index 7 to 255.
    for (int k = 0; k < 8; ++k) values.GetImageData()[k] = 100.0f + 100.0f * k;
    ASSERT_EQ(ImageIO::Save("loader.kov", values), 0);
    // The upper-case copy shows that the frame check on the extension is case-sensitive.
    std::filesystem::copy_file("loader.kov", "loader.PMD",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    std::remove("loader.kov");
    std::remove("loader.PMD");
  }
};

TEST_F(LoaderTest, FloatFilesKeepTheirValuesAndStretchToBytes) {
  Image<float> f;
  ASSERT_EQ(DepthCalibration::LoadFloatImage("loader.kov", f, true), 0);
  EXPECT_EQ(f.GetImageData()[7], 800.0f);
  Image<unsigned char> b;
  ASSERT_EQ(DepthCalibration::LoadImage("loader.kov", b), 0);
  EXPECT_EQ(b.GetImageData()[0], 0);
  EXPECT_EQ(b.GetImageData()[7], 255);
  // An extension in capitals is no time-of-flight frame: the general loader reads it.
  ASSERT_EQ(DepthCalibration::LoadFloatImage("loader.PMD", f, false), 0);
  EXPECT_EQ(f.GetImageData()[1], 200.0f);
}

TEST(Loaders, FramesGiveDistanceOrAmplitudeAndWideFilesStretchToBytes) {
  // A time-of-flight frame (distances in metres, read as millimetres) and a 16-bit grey file.
  const std::string frame =
      "<?xml version=\"1.0\"?>\n<frame width=\"2\" height=\"1\"><distance>0.5 1</distance>"
      "<amplitude>10 30</amplitude></frame>";
  // A binary 16-bit PGM of 2 by 1 pixels, whose samples the case table lists as 1000 and 3000.
  const std::string wide = std::string("P5\n2 1\n65535\n") + '\x03' + '\xe8' + '\x0b' + '\xb8';
  struct Case {
    const char* name;
    std::string content;
    std::vector<float> depth, other;
  } cases[] = {
      {"frame.pmd", frame, {500.0f, 1000.0f}, {10.0f, 30.0f}},
      {"wide.pgm", wide, {1000.0f, 3000.0f}, {1000.0f, 3000.0f}},
  };
  TARV::testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    // The stream is a temporary, so the file is flushed and closed before it is loaded.
    std::ofstream(path, std::ios::binary) << c.content;
    for (bool depth : {true, false}) {
      Image<float> f;
      ASSERT_EQ(DepthCalibration::LoadFloatImage(path, f, depth), 0);
      ASSERT_EQ(f.GetPixelCount(), 2u);
      // The PGM ignores the depth flag, so both of its rows expect the same values.
      EXPECT_EQ(std::vector<float>(f.GetImageData(), f.GetImageData() + 2),
                depth ? c.depth : c.other);
    }
    // The 8-bit loader takes a frame's amplitude and stretches it over the full range.
    Image<unsigned char> b;
    ASSERT_EQ(DepthCalibration::LoadImage(path, b), 0);
    ASSERT_EQ(b.GetPixelCount(), 2u);
    // Both cases stretch: amplitudes 10 and 30, and samples 1000 and 3000, each map to 0 and 255.
    EXPECT_EQ(b.GetImageData()[0], 0);
    EXPECT_EQ(b.GetImageData()[1], 255);
  }
}

TEST_F(LoaderTest, UnreadableFramesAndFilesFail) {
  Image<float> f(1, 1, 1);
  for (const char* name : {"missing.pmd", "missing.png"}) {
    testing::internal::CaptureStdout();
    // Covers the frame path and the general path; f keeps its 1 by 1 size after the failure.
    EXPECT_EQ(DepthCalibration::LoadFloatImage(name, f, true), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find(std::string("Could not load image: ") + name + " did you specify the full path?"),
        std::string::npos);
    EXPECT_EQ(f.GetWidth(), 1u);
    Image<unsigned char> b;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DepthCalibration::LoadImage(name, b), -1);
    testing::internal::GetCapturedStdout();
  }
}

// Every failure names the file in quotes after the question, with the reason: a file that is
// there but holds no image, is cut short, never ends, or lies behind a loop of links; a name
// with blanks at its end, which belong to it.
TEST_F(LoaderTest, FailuresSayWhyWithTheNameInQuotes) {
  // A PNG signature followed by junk: the file exists and is readable but holds no image.
  std::ofstream("corrupt.png", std::ios::binary) << "\x89PNG\r\n\x1a\n broken";
  Image<unsigned char> grey(64, 48, 1);
  grey.FillROIWithValue(90);
  ASSERT_EQ(TARV::ImageIO::Save("whole.jpg", grey), 0);
  {
    std::ifstream in("whole.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps two thirds of a valid JPEG, giving a file that is cut short.
    std::ofstream("cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  }
  // Removed first because create_symlink fails on an existing name; a link to itself gives the
  // loop error.
  std::filesystem::remove("loop.png");
  std::filesystem::create_symlink("loop.png", "loop.png");
  const std::string noImage =
      "holds no image that can be read: it is corrupt, cut short, of an unknown format or too "
      "large.";
  // whole.jpg exists, so the failure of "whole.jpg \t" comes only from its trailing blanks; "." is
  // a folder.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"corrupt.png", "The file \"corrupt.png\" " + noImage},
      {"cut.jpg", "The file \"cut.jpg\" " + noImage},
      {".", "The file \".\" cannot be read: it is no regular file (a device, pipe or folder)."},
      {"loop.png", "The file \"loop.png\" cannot be read: Too many levels of symbolic links."},
      {"whole.jpg \t",
       "The file \"whole.jpg \t\" does not exist. The blanks or tabs at the end "
       "of its name belong to the name."},
      {"missing.png", "The file \"missing.png\" does not exist."}};
  // Added only where the device exists, so the test also runs on systems without /dev/zero.
  if (std::filesystem::exists("/dev/zero")) {
    cases.emplace_back("/dev/zero",
                       "The file \"/dev/zero\" cannot be read: it is no regular file (a device, "
                       "pipe or folder).");
  }
  for (const auto& [name, reason] : cases) {
    Image<unsigned char> b(1, 1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DepthCalibration::LoadImage(name, b), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The question and the reason are on separate lines, and the console output ends with a
    // newline.
    EXPECT_NE(out.find("Could not load image: " + name + " did you specify the full path?\n" +
                       reason + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(b.GetWidth(), 1u);
  }
  for (const char* file : {"corrupt.png", "whole.jpg", "cut.jpg", "loop.png"}) std::remove(file);
}

// The reporter receives the message instead of the console.
TEST_F(LoaderTest, FailuresGoToTheInstalledReporter) {
  struct Collect : DepthCalibrationReporter {
    void ShowError(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
  } collect;
  // The reporter is held in a static pointer, so it is reset to nullptr before collect leaves
  // scope.
  DepthCalibration::SetReporter(&collect);
  Image<float> f;
  testing::internal::CaptureStdout();
  DepthCalibration::LoadFloatImage("missing.pmd", f, true);
  testing::internal::GetCapturedStdout();
  DepthCalibration::SetReporter(nullptr);
  ASSERT_EQ(collect.texts.size(), 1u);
  // The reporter gets the text without the trailing newline that the console output has.
  EXPECT_EQ(collect.texts[0],
            "Could not load image: missing.pmd did you specify the full path?\nThe file "
            "\"missing.pmd\" does not exist.");
}

}  // namespace
}  // namespace KOV
