/*
 * Tests for the PMD frame reader. Each case writes an XML header and a frame body into a fresh
 * temporary directory, then loads it through a new reader into outputs that already hold marked
 * 1x1 images, and captures what the reader prints to standard output. Accepted frames must print
 * nothing and yield the expected pixels and sizes. Refused frames must print the reader's own
 * detail and the load report, and must leave the marked outputs as they were.
 */
#include "Tools/calibration/pmd/ImageIOPMDXML.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"

namespace KOV {
namespace {

using TARV::Image;
using TARV::testsupport::TempDir;

// Put in front of every body so that each written file is a complete XML document with a declared
// encoding.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// Writes in binary mode, so the line breaks inside a body reach the file exactly as written. Each
// Load call uses its own directory, so the fixed file name never collides with another case.
std::string WriteFrame(const TempDir& dir, const std::string& body) {
  const std::string path = dir.file("frame.pmd");
  std::ofstream(path, std::ios::binary) << kHeader << body;
  return path;
}

// Flattens a one-channel image into its pixels in row order. An empty image gives an empty vector,
// which is how a case expects a missing element.
template <class T>
std::vector<T> Values(const Image<T>& image) {
  if (image.IsEmpty()) return {};
  EXPECT_EQ(image.GetChannelCount(), 1u);
  const T* data = image.GetImageData();
  return std::vector<T>(data, data + image.GetPixelCount());
}

struct LoadedFrame {
  int result;
  std::string output;
  Image<unsigned char> grey;
  Image<float> distance;
  Image<float> amplitude;
};

// Loads through a fresh reader into outputs that already hold a 1x1 image each, so that a
// failure can be seen to leave them untouched.
LoadedFrame Load(const std::string& body) {
  TempDir dir;
  const std::string path = WriteFrame(dir, body);
  // The values 77, 7 and 8 mark each output, so a refused load that touched any of them shows up
  // in the later comparisons.
  LoadedFrame frame{0, "", Image<unsigned char>(1, 1, 1), Image<float>(1, 1, 1),
                    Image<float>(1, 1, 1)};
  frame.grey.GetImageData()[0] = 77;
  frame.distance.GetImageData()[0] = 7.f;
  frame.amplitude.GetImageData()[0] = 8.f;
  // The reader reports through standard output, so success is checked as empty output and refusal
  // by searching the captured text.
  testing::internal::CaptureStdout();
  // A temporary reader is used for each load, as the reader's contract asks for a fresh object per
  // file.
  frame.result = ImageIOPMDXML().LoadPMDImageXML(path, frame.grey, frame.distance, frame.amplitude);
  frame.output = testing::internal::GetCapturedStdout();
  return frame;
}

// Width and height are compared only for the images that came out non-empty; missing elements are
// not sized.
struct GoodCase {
  const char* name;
  std::string body;
  unsigned width, height;
  std::vector<unsigned char> grey;
  std::vector<float> distance;
  std::vector<float> amplitude;
};

TEST(ImageIOPMDXML, ReadsFrames) {
  const float inf = std::numeric_limits<float>::infinity();
  // Worked values: 1.5 m gives 1500; the grey values 2.9, 256 and -1 give 2, 0 and 255 (truncated,
  // then low 8 bits); an amplitude spread over lines keeps inf; distance 0.001 gives 1.
  const GoodCase cases[] = {
      {"metres become millimetres",
       R"(<frame width="2" height="1"><distance>1.5 0.25</distance></frame>)",
       2,
       1,
       {},
       {1500.f, 250.f},
       {}},
      {"grey values truncate and wrap",
       "<frame width=\"3\" height=\"1\"><grayscale>2.9 256 -1</grayscale></frame>",
       3,
       1,
       {2, 0, 255},
       {},
       {}},
      {"row order, any version, all three elements",
       "<frame Version=\"3.7\" width=\"3\" height=\"2\">\n"
       "  <amplitude>\n 1 2 3\n 4 5 inf\n</amplitude>\n"
       "  <grayscale>10 11 12 13 14 15</grayscale>\n"
       "  <distance>0 0.001 0.002 1 2 3</distance>\n"
       "</frame>",
       3,
       2,
       {10, 11, 12, 13, 14, 15},
       {0.f, 1.f, 2.f, 1000.f, 2000.f, 3000.f},
       {1.f, 2.f, 3.f, 4.f, 5.f, inf}},
      {"only the first element of a name counts",
       "<frame width=\"1\" height=\"1\"><other>9</other><distance>2</distance>"
       "<distance>1 2 3</distance></frame>",
       1,
       1,
       {},
       {2000.f},
       {}},
      {"an empty frame has empty images", "<frame/>", 0, 0, {}, {}, {}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedFrame frame = Load(c.body);
    ASSERT_EQ(frame.result, 0) << frame.output;
    EXPECT_EQ(frame.output, "");
    EXPECT_EQ(Values(frame.grey), c.grey);
    EXPECT_EQ(Values(frame.distance), c.distance);
    EXPECT_EQ(Values(frame.amplitude), c.amplitude);
    // Walks the three outputs through their common base so one loop checks the size of every image
    // that is present.
    const TARV::ImageBase* images[] = {&frame.grey, &frame.distance, &frame.amplitude};
    for (const TARV::ImageBase* image : images) {
      if (image->IsEmpty()) continue;
      EXPECT_EQ(image->GetWidth(), c.width);
      EXPECT_EQ(image->GetHeight(), c.height);
    }
  }
}

struct BadCase {
  const char* name;
  std::string body;
  int result;
  const char* detail;  // the reader's own report before "error reading pmd image", if any
};

// A wrong root name gives -1, while unparsable text and refused contents both give -3. An empty
// detail matches any output, because find of "" returns 0.
TEST(ImageIOPMDXML, RefusesBadFramesAndLeavesOutputsAlone) {
  const BadCase cases[] = {
      {"wrong root", "<image width=\"1\" height=\"1\"><distance>1</distance></image>", -1, ""},
      {"not XML", "<frame width=\"1\"", -3, ""},
      {"short element", "<frame width=\"2\" height=\"2\"><distance>1 2 3</distance></frame>", -3,
       "element \"distance\" holds 3 numbers, a 2x2 frame needs 4"},
      {"long element", "<frame width=\"2\" height=\"1\"><grayscale>1 2 3</grayscale></frame>", -3,
       "element \"grayscale\" holds 3 numbers, a 2x1 frame needs 2"},
      {"text among the numbers",
       "<frame width=\"2\" height=\"2\"><amplitude>1 2 x 4</amplitude></frame>", -3,
       "element \"amplitude\" holds 2 numbers"},
      {"numbers without a size", "<frame><distance>1</distance></frame>", -3,
       "holds 1 numbers, a 0x0 frame needs 0"},
      {"missing element is fine, short one is not",
       "<frame width=\"1\" height=\"1\"><distance>1</distance><amplitude/></frame>", -3,
       "element \"amplitude\" holds 0 numbers"},
      {"negative size", "<frame width=\"-2\" height=\"-1\"><distance>1 2</distance></frame>", -3,
       "invalid frame size -2x-1"},
      {"forged size", "<frame width=\"65536\" height=\"65536\"/>", -3,
       "invalid frame size 65536x65536"},
      {"distance beyond float range",
       "<frame width=\"2\" height=\"1\"><distance>1 1e36</distance></frame>", -3,
       "number 1 of element \"distance\" is out of range"},
      {"amplitude beyond float range",
       "<frame width=\"1\" height=\"1\"><amplitude>-1e39</amplitude></frame>", -3,
       "number 0 of element \"amplitude\" is out of range"},
      {"grey value that is no number",
       "<frame width=\"2\" height=\"1\"><grayscale>1 nan</grayscale></frame>", -3,
       "number 1 of element \"grayscale\" is out of range"},
      {"grey value beyond int range",
       "<frame width=\"2\" height=\"1\"><grayscale>255 -3e9</grayscale></frame>", -3,
       "number 1 of element \"grayscale\" is out of range"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedFrame frame = Load(c.body);
    EXPECT_EQ(frame.result, c.result);
    EXPECT_NE(frame.output.find(c.detail), std::string::npos) << frame.output;
    // The full report names the method and follows it with the indented message, so both parts are
    // checked together.
    EXPECT_NE(frame.output.find("KOV::ImageIOPMDXML::LoadPMDImageXML\n  error reading pmd image\n"),
              std::string::npos)
        << frame.output;
    // Every refused case must leave the marked 1x1 values in place.
    EXPECT_EQ(Values(frame.grey), std::vector<unsigned char>{77});
    EXPECT_EQ(Values(frame.distance), std::vector<float>{7.f});
    EXPECT_EQ(Values(frame.amplitude), std::vector<float>{8.f});
  }
}

TEST(ImageIOPMDXML, MissingFileIsAReadFailure) {
  TempDir dir;
  Image<unsigned char> grey;
  Image<float> distance, amplitude;
  testing::internal::CaptureStdout();
  const int result =
      ImageIOPMDXML().LoadPMDImageXML(dir.file("none.pmd"), grey, distance, amplitude);
  const std::string output = testing::internal::GetCapturedStdout();
  // A file that does not exist gives the same -3 as text that is not XML, together with the same
  // load report.
  EXPECT_EQ(result, -3);
  EXPECT_NE(output.find("error reading pmd image"), std::string::npos);
}

TEST(ImageIOPMDXML, WritingIsUnimplemented) {
  ImageIOPMDXML reader;
  std::string text = "unchanged";
  testing::internal::CaptureStdout();
  // Writing to a string goes through XMLOut, which refuses with -1 and leaves the target text as
  // it was.
  EXPECT_EQ(reader.XMLWriteToString(text), -1);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("KOV::ImageIOPMDXML::XMLOut\n  Unimplemented\n"), std::string::npos)
      << output;
  EXPECT_EQ(text, "unchanged");
}

}  // namespace
}  // namespace KOV
