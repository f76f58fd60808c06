/*
 * Tests the corners file through temporary files in the process scratch folder. It checks an exact
 * write-and-read round trip of a one-image project and the reading of quoted names and records
 * without names. It also checks every refusal code with its message while the caller's content
 * stays unchanged, paths that cannot be opened, and CornersSizeProblem with a fake size source.
 */
#include "Tools/calibration/project/CornersFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"

namespace KOV {
namespace {

std::string TempPath(const std::string& name) {
  return TARV::testsupport::ProcessScratchFolder() + "/" + name;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text is on disk before it
  // is read.
  std::ofstream(path, std::ios::binary) << text;
}

// A 2 × 2 pattern with one CCD camera holding one image and no PMD camera. The lines after
// ShapeImageState index [0][0] of the size and corner lists, so they rely on that call.
CalibrationState OneImageProject() {
  CalibrationState state;
  state.ccdImageFiles = {{"img0.png"}};
  state.cornersX = state.cornersY = 2;
  state.ShapeImageState();
  state.ccdImageSizes[0][0] = ImageSize(640, 480);
  state.ccdCornerLists[0][0] = {{10, 20, 1}, {110, 20, 1}, {10, 120.5, 1}, {634.5678, 120, 1}};
  return state;
}

// Thirteen lines: pattern, count, an empty line, name, size, four corners, three empty lines and
// the PMD count 0. 634.5678 goes through the default six significant digits and comes back as
// 634.568.
TEST(CornersFile, TheThirteenLinesOfOneImage) {
  const CalibrationState state = OneImageProject();
  const std::string path = TempPath("one.corners");
  ASSERT_EQ(WriteCornersFile(path, state), 0);
  EXPECT_EQ(ReadText(path),
            "2 2\n1\n\n#img0.png\n640 480\n10 20\n110 20\n10 120.5\n634.568 120\n\n\n\n0\n");

  CornersFileContent content;
  std::string message;
  ASSERT_EQ(ReadCornersFile(path, state, content, message), 0);
  ASSERT_EQ(content.ccd.size(), 1u);
  const CornersFileImage& image = content.ccd[0][0];
  EXPECT_EQ(image.name, "img0.png");
  EXPECT_EQ(image.size, ImageSize(640, 480));
  EXPECT_DOUBLE_EQ(image.corners[3][0], 634.568);
  EXPECT_DOUBLE_EQ(image.corners[2][1], 120.5);
  // The folder does not exist, so the stream never opens and the write reports -1.
  EXPECT_EQ(WriteCornersFile(TempPath("no/such/dir/x.corners"), state), -1);
}

TEST(CornersFile, NamesWithBlanksInQuotesAndRecordsWithoutNames) {
  CalibrationState state = OneImageProject();
  state.ccdImageFiles = {{"my img.png"}};
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"2 2 1\n#\"my img.png\"\n640 480\n1 2 3 4 5 6 7 8\n0\n", "my img.png"},
      {"2  2\n\n1\n  640 480 1 2\n 3 4 5 6 7 8\n\n\n0", ""},
      // Images without corners have no size yet.
      {"2 2 1\n#\"my img.png\"\n0 0\n-1 -1 -1 -1 -1 -1 -1 8\n0\n", "my img.png"},
  };
  // In each case the fourth corner's y is the eighth number, 8. The second case has no name line,
  // so it is read with an empty name after a warning. In the third case the size 0 0 passes
  // because the first x is -1.
  for (const auto& c : cases) {
    const std::string path = TempPath("names.corners");
    WriteText(path, c.text);
    CornersFileContent content;
    std::string message;
    ASSERT_EQ(ReadCornersFile(path, state, content, message), 0) << c.text;
    EXPECT_EQ(content.ccd[0][0].name, c.name);
    EXPECT_DOUBLE_EQ(content.ccd[0][0].corners[3][1], 8.0);
  }
}

TEST(CornersFile, RefusalsLeaveTheContentUntouched) {
  const CalibrationState state = OneImageProject();
  const struct {
    const char* text;
    int result;
    const char* message;
  } cases[] = {
      {"9 2 1\n", -2, "Number of corners in x do not match:9 vs. 2\n"},
      {"2 3 2\n", -2,
       "Number of corners in y do not match:3 vs. 2\nNumber of 2D cameras do not match:2 vs. 1\n"},
      {"2 2 1\n#img0.png\n640 480\n1 2 3 4 5 6 7 x\n0\n", -3,
       "CCD camera 0, image 0 (\"img0.png\") holds \"x\" where a finite number belongs."},
      {"2 2 1\n#img0.png\n640 480\n1 2 3 4\n", -3,
       "it ends within CCD camera 0, image 0 (\"img0.png\")."},
      {"2 2 1\n#img0.png\n640 480\n1 2 nan 4 5 6 7 8\n0\n", -3,
       "CCD camera 0, image 0 (\"img0.png\") holds \"nan\" where a finite number belongs."},
      {"2 2 1\n#img0.png\n640 480\n1 2 3 4 5 6 7 -inf\n0\n", -3,
       "CCD camera 0, image 0 (\"img0.png\") holds \"-inf\" where a finite number belongs."},
      {"2 2 1\n#img0.png\n640.5 480\n1 2 3 4 5 6 7 8\n0\n", -3,
       "CCD camera 0, image 0 (\"img0.png\") holds \"640.5\" where a finite number belongs."},
      {"2 2 1\n#img0.png\n640 480\n1 2 3 4 5 6 7 8\n", -3,
       "it ends within its number of ToF cameras."},
      {"2 2", -3, "it ends within its pattern and number of CCD cameras."},
      {"two 2 1", -3, "its pattern \"two\" is no number."},
      {"2 2 1\n#img0.png\n640 480\n1 2 3 4 5 6 7 8\n1\n", -2,
       "Number of 3D cameras do not match:1 vs. 0"},
      {"", -3, "it holds nothing."},
      {" \n\n", -3, "it holds nothing."},
      // Records whose corners cannot be a board in their image.
      {"2 2 1\n#img0.png\n0 0\n1 2 3 4 5 6 7 8\n0\n", -4,
       "holds no board for CCD camera 0, image 0 (\"img0.png\"): the image size 0 0 is no image "
       "size."},
      {"2 2 1\n#img0.png\n4000000000 4000000000\n1 2 3 4 5 6 7 8\n0\n", -4,
       "the image size 4000000000 4000000000 is no image size."},
      {"2 2 1\n#img0.png\n640 480\n1 2 3 4 -5 6 7 8\n0\n", -4,
       "corner 2 (-5 6) lies outside the image of 640 480."},
      {"2 2 1\n#img0.png\n640 480\n1 2 3 4 5 6 1e300 8\n0\n", -4,
       "corner 3 (1e+300 8) lies outside"},
      {"2 2 1\n#img0.png\n640 480\n7 7 7 7 7 7 7 7\n0\n", -4, "all corners are the same point."},
  };
  for (const auto& c : cases) {
    const std::string path = TempPath("refused.corners");
    WriteText(path, c.text);
    CornersFileContent content;
    // A record named "kept" stands for earlier content that every refusal must leave in place.
    content.ccd = {{CornersFileImage{"kept", ImageSize(1, 1), {}}}};
    std::string message;
    EXPECT_EQ(ReadCornersFile(path, state, content, message), c.result) << c.text;
    // -4 messages are checked by substring, -3 messages in full with the load prefix, and -2
    // messages in full without it.
    if (c.result == -4) {
      EXPECT_NE(message.find("The corners file " + path + " holds no board"), std::string::npos);
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    } else if (c.result == -3) {
      EXPECT_EQ(message, "Could not load corners file:" + path + "\nThe reason: " + c.message);
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(content.ccd[0][0].name, "kept");
  }
  // A file that cannot be opened says why: missing (a moved file, a name mistyped), a loop of
  // links, or a device or folder, which never ends or holds nothing.
  const std::string loop = TempPath("loop.corners");
  // Removes any link left over from an earlier run, since symlink fails if the path already
  // exists. The link points at itself, so opening it fails with a link loop.
  std::remove(loop.c_str());
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const struct {
    std::string path, reason;
  } unopened[] = {
      {TempPath("missing.corners"), "it does not exist"},
      {TempPath("no-folder/missing.corners"), "it does not exist"},
      {loop, "Too many levels of symbolic links"},
      {"/dev/zero", "it is no regular file (a device, pipe or folder)"},
      {TARV::testsupport::ProcessScratchFolder(),
       "it is no regular file (a device, pipe or folder)"},
  };
  for (const auto& c : unopened) {
    CornersFileContent content;
    std::string message;
    // Every path that cannot be opened gives -1 and a reason from ReadableFileProblem.
    EXPECT_EQ(ReadCornersFile(c.path, state, content, message), -1);
    EXPECT_EQ(message, "Could not load corners file:" + c.path + "\nThe reason: " + c.reason + ".");
  }
  std::remove(loop.c_str());
}

// Every record with corners gives the size of its own image, and every such image has the
// size of its camera's first image; records without corners, and images whose size cannot be
// told, are not compared.
TEST(CornersFile, SizesMustBeThoseOfTheirOwnImagesAndTheFirst) {
  // Two corners are enough here, because CornersSizeProblem looks only at sizes and the first
  // corner's x. -2 marks a record as unprocessed.
  const CornersFileImage withCorners{"a.png", ImageSize(640, 480), {{1, 2, 1}, {3, 4, 1}}};
  const CornersFileImage unprocessed{"b.png", ImageSize(0, 0), {{-2, -2, 1}, {-2, -2, 1}}};
  const auto sized = [](CornersFileImage record, ImageSize size) {
    record.size = size;
    return record;
  };
  // Image 3 of a CCD camera is 320 × 240, the others 640 × 480; ToF images are 176 × 144, and
  // images from 5 on cannot be read.
  const auto sizes = [](CameraKind kind, std::size_t, std::size_t image, ImageSize& size) {
    size = kind == CameraKind::PMD ? ImageSize(176, 144)
           : image == 3            ? ImageSize(320, 240)
                                   : ImageSize(640, 480);
    return image < 5;
  };
  const ImageSize other(700, 500), small(320, 240);
  const struct {
    const char* what;
    CornersFileContent content;
    std::string problem;
  } cases[] = {
      {"fits", {{{unprocessed, withCorners}}, {}}, ""},
      {"another size",
       {{{withCorners, sized(withCorners, other)}}, {}},
       "The corners file f.corners gives the size 700 500 for \"a.png\", but that image is 640 "
       "480."},
      {"PMD camera of the CCD size",
       {{}, {{unprocessed, withCorners}}},
       "The corners file f.corners gives the size 640 480 for \"a.png\", but that image is 176 "
       "144."},
      {"a later image of its own size, not the first's",
       {{{withCorners, unprocessed, unprocessed, sized(withCorners, small)}}, {}},
       "The image \"a.png\" (CCD camera 0, image 3) is 320 240, but the first image of that "
       "camera is 640 480: every image of a camera must have the size of its first."},
      {"the size of the first, not its own",
       {{{withCorners, unprocessed, unprocessed, withCorners}}, {}},
       "The image \"a.png\" (CCD camera 0, image 3) is 320 240, but the first image of that "
       "camera is 640 480: every image of a camera must have the size of its first."},
      {"image that cannot be read",
       {{{unprocessed, unprocessed, unprocessed, unprocessed, unprocessed,
          sized(withCorners, other)}},
        {}},
       ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CornersSizeProblem("f.corners", c.content, sizes), c.problem) << c.what;
  }
}

}  // namespace
}  // namespace KOV
