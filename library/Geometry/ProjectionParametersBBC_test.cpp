/*
 * Tests ReadFromBBCStream on text held in a string stream, capturing standard output as the report
 * so that error messages and the fisheye table's trace can be checked. A perspective camera, a
 * fisheye camera and a set of incomplete inputs cover the conversion arithmetic, the closing line,
 * unknown keys and the quiet flag.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "Geometry/ProjectionParametersIO.h"

namespace TARV {
namespace {

using testing::HasSubstr;

constexpr double kPi = 3.141592653589793;

const char* const kCamera =
    "{\n"
    "Ident 7\n"
    "CVec 1 2 3\n"
    "AVec 0 0 1\n"
    "UpVec 0 1 0\n"
    "Width 720\n"
    "Height 576\n"
    "PixelSizeX 0.01\n"
    "PixelSizeY 0.01\n"
    "FocalLength 9\n"
    "RadDistK3 0.001\n"
    "Unknown 5 6\n"
    "\n"
    "}\n"
    "Width 5\n";

// The outcome of one read: the return code, the converted data and everything printed meanwhile.
struct Read {
  int result = 0;
  CameraData data;
  std::string report;
};

// Standard output is captured around the call, so the report holds both the KOV_ERR messages and
// the fisheye trace.
Read ReadText(const std::string& text, double shiftX = 0, double shiftY = 0, bool quiet = false) {
  std::istringstream in(text);
  Read read;
  testing::internal::CaptureStdout();
  read.result = ProjectionParametersIO::ReadFromBBCStream(in, read.data, shiftX, shiftY, quiet);
  read.report = testing::internal::GetCapturedStdout();
  return read;
}

TEST(FreeDTest, PerspectiveCamera) {
  const Read read = ReadText(kCamera);
  ASSERT_EQ(read.result, 0) << read.report;
  const CameraData& d = read.data;
  EXPECT_EQ(d.CameraModel, "FreeD_Camera_ID7");
  EXPECT_EQ(d.LensModel, "UnknownLens");
  EXPECT_EQ(d.Width, 720);  // the later "Width 5" lies after the closing line
  EXPECT_EQ(d.Height, 576);
  // Focal length 9 over pitch 0.01 is 900 pixels; the principal point is (720 − 1) / 2 = 359.5 and
  // (576 − 1) / 2 = 287.5.
  EXPECT_DOUBLE_EQ(d.FocalLength, 900);
  EXPECT_DOUBLE_EQ(d.PrincipalX, 359.5);
  EXPECT_DOUBLE_EQ(d.PrincipalY, 287.5);
  EXPECT_DOUBLE_EQ(d.AspectRatio, 1);
  // k1 = −k3 · f² = −0.001 × 81.
  EXPECT_DOUBLE_EQ(d.k1, -0.081);
  EXPECT_EQ(d.k2, 0);
  EXPECT_FALSE(d.SphericalLens);
  EXPECT_EQ(d.PositionZ, 3);
  // Up (0, 1, 0) and view (0, 0, 1): the image y axis points down the world's y, a half turn
  // about the optical axis.
  EXPECT_NEAR(d.Pitch, 0, 1e-12);
  EXPECT_NEAR(d.Yaw, 0, 1e-12);
  EXPECT_NEAR(d.Roll, kPi, 1e-12);

  // Shifts of 0.02 and −0.01 at pitch 0.01 move the principal point by 2 and −1 pixels.
  const Read shifted = ReadText(std::string(kCamera) + "", 0.02, -0.01);
  EXPECT_DOUBLE_EQ(shifted.data.PrincipalX, 361.5);
  EXPECT_DOUBLE_EQ(shifted.data.PrincipalY, 286.5);
}

TEST(FreeDTest, FisheyeCamera) {
  // No opening brace is needed, and the last key only has to contain o_SphericalCamera.
  const Read read = ReadText(
      "Width 720\nHeight 576\nPixelSizeX 0.01\nPixelSizeY 0.01\nFocalLength 3\n"
      "RadDistK3 0.5\nCircleRadius 2.555\nLens_o_SphericalCamera\n}\n");
  ASSERT_EQ(read.result, 0) << read.report;
  const CameraData& d = read.data;
  EXPECT_TRUE(d.SphericalLens);
  // 2.555 / 0.01 floors to 255 pixels, which gives 256 table rows counting the zero row; fx = 3 /
  // 0.01 = 300.
  EXPECT_EQ(d.SphereRadius, 255);
  ASSERT_EQ(d.AngRay.size(), 256u);
  EXPECT_EQ(d.AngRay[0], 0);
  EXPECT_EQ(d.AngDeformed[0], 0);
  const double maxAngle = std::asin(255 / 300.0) / 0.5;
  EXPECT_DOUBLE_EQ(d.AngRay[255], maxAngle);
  EXPECT_DOUBLE_EQ(d.AngDeformed[10], std::asin(10 / 300.0) / 0.5);
  EXPECT_EQ(d.FocalLength, 1);
  EXPECT_THAT(read.report, HasSubstr("ideal theta = 0"));
  EXPECT_THAT(read.report, HasSubstr(" real="));
}

// Width −720 is left unread by ReadSize and stays 0, 100000 exceeds the largest image side, and
// pitch 1e-300 makes the circle about 1e300 pixels.
TEST(FreeDTest, IncompleteDataFails) {
  struct Case {
    const char* text;
    const char* report;
  } cases[] = {
      {"{\nIdent 7\nWidth 0\n}\n",
       " : TARV::ProjectionParametersIO::ReadFromBBCStream\n  Sensor-data incomplete. Camera ID=7, "
       "Image Width= 0, Image Height= 0\n"},
      {"", "Camera ID=-1, Image Width= 0"},
      {"Width -720\nHeight 576\n", "Image Width= 0, Image Height= 576"},
      {"Width 100000\nHeight 576\n", "Image Width= 100000"},
      // Without a positive pixel pitch every calibration value would divide by it.
      {"Width 720\nHeight 576\nPixelSizeX 0.01\n", "PixelSizeY= 0"},
      {"Width 720\nHeight 576\nPixelSizeX -0.01\nPixelSizeY 0.01\n", "PixelSizeX= -0.01"},
      {"Width 720\nHeight 576\nPixelSizeX 1e-300\nPixelSizeY 1\nCircleRadius 1\n"
       "o_SphericalCamera\n",
       "pixels radius is out of range"},
  };
  // Each case must fail both with and without the quiet flag, and the quiet read must print
  // nothing.
  for (const Case& c : cases) {
    const Read read = ReadText(c.text);
    EXPECT_EQ(read.result, -1) << c.text;
    EXPECT_THAT(read.report, HasSubstr(c.report)) << c.text;
    const Read quiet = ReadText(c.text, 0, 0, true);
    EXPECT_EQ(quiet.result, -1);
    EXPECT_EQ(quiet.report, "") << c.text;
  }
  // A line longer than the buffer ends the reading.
  const Read longLine = ReadText("Width 720\n" + std::string(300, 'x') + "\nHeight 576\n");
  // Width was stored before the long line stopped the loop, so it survives while Height stays 0.
  EXPECT_EQ(longLine.result, -1);
  EXPECT_EQ(longLine.data.Width, 720);
  EXPECT_EQ(longLine.data.Height, 0);

  CameraData data;
  testing::internal::CaptureStdout();
  // A file that cannot be opened reads like empty input and fails the size check.
  EXPECT_EQ(ProjectionParametersIO::ReadFromBBCFile("/nonexistent/freed.txt", data, 0, 0, false),
            -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Sensor-data incomplete."));
}

}  // namespace
}  // namespace TARV
