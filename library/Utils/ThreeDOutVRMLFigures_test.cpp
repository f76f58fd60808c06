/*
 * Tests the VRML figure writers of ThreeDOut by comparing generated text. The figures covered are
 * pinhole camera frusta in each camera style, the centre and axis marker, camera ellipsoids, the
 * stand-alone frustum and cone painters and their fans, spherical cameras, and the world
 * coordinate axes. Each test fills ThreeDOutParameters, builds a collector, adds figures and
 * writes into an ostringstream. The text is then checked exactly, by substring or by count, while
 * console reports are captured from stdout. WithCamera and Cameras share one camera setup across
 * several tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Utils/ThreeDOut.h"
#include "Utils/ThreeDOutTestSupport.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;
using namespace threedout_test;

// A camera at the origin looking along +z with the image plane at distance 50 and corners
// (±1, ±1, 50) for CameraScale 1.
ThreeDOut& WithCamera(ThreeDOut& out, const ColorRGBA& colour = kRed) {
  // The name "cam 1" reappears as the DEF name cam_1 in the solid style, so the space goes through
  // the same name sanitising that VRMLSafeName applies.
  out.AddPMatrix(MakeP(MakeK(50, 1, 1), Matrix3x3<double>(MatrixIdentity), {0, 0, 0}), 3, 3, colour,
                 50, "cam 1");
  return out;
}

// Writes exactly one red camera under the given parameters and returns the text. The status from
// VRMLOutPMatrices is stored only when a pointer is passed, so callers that need just the text can
// omit it.
std::string Cameras(const ThreeDOutParameters& p, int* result = nullptr) {
  ThreeDOut out(p);
  WithCamera(out);
  std::ostringstream os;
  const int r = out.VRMLOutPMatrices(os);
  if (result) *result = r;
  return os.str();
}

// Wireframe for CameraScale 2. The apex stays at the origin while the image-plane corners double
// from (±1, ±1, 50) to (±2, ±2, 100). Four triangles join the apex to neighbouring corners, and
// red is used as both diffuse and emissive colour.
const char kWireFrameScale2[] =
    "\nShape {\n  geometry IndexedLineSet {\n    coord Coordinate {\n      point [ \n"
    "        0 0 0 , \n        -2 -2 100 , \n        2 -2 100 , \n        2 2 100 , \n"
    "        -2 2 100 ] \n    }\n    coordIndex [\n      0, 2, 1, -1, \n      0, 1, 4, -1, \n"
    "      0, 4, 3, -1, \n      0, 3, 2, -1] \n  }\n  appearance Appearance { \n"
    "    material Material {\n      diffuseColor   1 0 0\n      emissiveColor  1 0 0\n"
    "     }\n  }\n}\n";

// Marker for the camera centre: a red sphere of radius 5 at the centre, and a red line from the
// centre to (0, 0, 50) along the viewing axis.
const char kCentreAndAxis[] =
    "Transform {\n  translation 0 0 0\n  children    Shape {\n    appearance Appearance { \n"
    "\t    material Material { \n\t      transparency      0\n\t      diffuseColor 1 0 0\n"
    "\t    }\n    }\n    geometry Sphere  { radius 5 }\n  }\n}\n"
    "Shape {\n   geometry IndexedLineSet {\n      coord Coordinate {\n         point [\n"
    "    \t \t         0 0 0,\n    \t \t         0 0 50         \t     ]\n      }\n"
    "   coordIndex [ 0 1 -1 ]\n   color Color {\n \t   color [ 1 0 0, 1 0 0 ] \n   }\n}\n}\n";

// Wireframe output depends on DrawLines: with it false, both wireframe styles write nothing at
// all. The combined style is the wireframe text followed by the centre marker. The solid style
// keeps the unscaled corners and adds two faces that close the image plane.
TEST(ThreeDOutFiguresTest, CameraStyles) {
  const struct {
    int style;
    bool drawLines;
    std::string text;
  } cases[] = {
      {CS_WIREFRAME, true, kWireFrameScale2},
      {CS_WIREFRAME, false, ""},
      {CS_WIREFRAME_CENTER_AXIS, true, std::string(kWireFrameScale2) + kCentreAndAxis},
      {CS_WIREFRAME_CENTER_AXIS, false, ""},
      {CS_CENTER_AXIS, false, kCentreAndAxis},
      {CS_SOLID, false,
       "\n  Shape {\n         geometry DEF cam_1 IndexedFaceSet {\n"
       "            coord Coordinate {\n              point [ \n"
       "                       0 0 0 , \n                       -1 -1 50 , \n"
       "                       1 -1 50 , \n                       1 1 50 , \n"
       "                       -1 1 50 ] \n            }\n              coordIndex [\n"
       "                           0, 2, 1, -1, \n                           0, 1, 4, -1, \n"
       "                           0, 4, 3, -1, \n                           0, 3, 2, -1, \n"
       "                           1, 2, 4, -1, \n                           4, 2, 3, -1 ]\n"
       "  }\n\n         appearance Appearance { \n"
       "              material Material { diffuseColor   1 0 0\n transparency  0}\n} \n"
       "   }\n"},
  };
  for (const auto& c : cases) {
    ThreeDOutParameters p;
    p.CameraStyle = c.style;
    p.DrawLines = c.drawLines;
    p.CameraScale = 2;  // the wire frame grows about the centre, the solid ignores it
    // Starting at 1 proves that Cameras overwrote the status with the expected 0.
    int result = 1;
    EXPECT_EQ(Cameras(p, &result), c.text) << c.style << " " << c.drawLines;
    EXPECT_EQ(result, 0);
  }
}

// Called directly with false as its last argument, the routine draws the centre as a green
// PointSet instead of a sphere. Cutting the text at the axis line keeps only the centre part for
// comparison.
TEST(ThreeDOutFiguresTest, CentreAsAPoint) {
  ThreeDOutParameters p;
  p.CameraStyle = CS_CENTER_AXIS;
  ThreeDOut out(p);
  WithCamera(out);
  std::ostringstream os;
  EXPECT_EQ(out.VRMLOutPMatricesRoutine(os, out.GetCameras().at(0), false), 0);
  EXPECT_EQ(os.str().substr(0, os.str().find("Shape {\n   geometry IndexedLineSet")),
            "Shape {\n   geometry PointSet {\n      coord Coordinate {\n"
            "         point [0 0 0]\n      }\n      color Color { color [ 0 1 0, 0 1 0 ] }\n"
            "   }\n}\n");
}

// For these two styles the call returns -1 and writes nothing, not even the requested ellipsoid.
// The message appears once although two cameras were added, so writing stops at the first camera.
TEST(ThreeDOutFiguresTest, StylesForOpenGLOnlyEndTheCameraSection) {
  for (int style : {CS_WIREFRAME_CENTER, CS_NONE}) {
    ThreeDOutParameters p;
    p.CameraStyle = style;
    p.DrawCameraEllipsoids = true;
    ThreeDOut out(p);
    WithCamera(WithCamera(out));
    out.AddCameraEllipsoid(ThreeDOutEllipsoid());
    std::ostringstream os;
    testing::internal::CaptureStdout();
    EXPECT_EQ(out.VRMLOutPMatrices(os), -1);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(report,
                    "TARV::ThreeDOut::VRMLOutPMatricesRoutine\n  Desired Camera drawing "
                    "style is not implemented. Skipping Cameras."),
              1);
    EXPECT_EQ(os.str(), "");
  }
}

// Only one ellipsoid is added, yet each of the two cameras gets a unit sphere. Each sphere is
// coloured like its camera, not with the ellipsoid's green. The blue camera's alpha of 0 becomes
// transparency 1, so transparency runs inversely to alpha.
TEST(ThreeDOutFiguresTest, CameraEllipsoidsTakeEachCameraColour) {
  ThreeDOutParameters p;
  p.DrawCameraEllipsoids = true;
  ThreeDOut out(p);
  WithCamera(out, kRed);
  WithCamera(out, ColorRGBA{0, 0, 255, 0});
  ThreeDOutEllipsoid e;
  e.Color = kGreen;
  out.AddCameraEllipsoid(e);
  std::ostringstream os;
  out.VRMLOutPMatrices(os);
  const std::string text = os.str();
  EXPECT_EQ(Count(text, "geometry Sphere  { radius 1.0 }"), 2);
  EXPECT_THAT(text, HasSubstr("transparency      0\n\t      diffuseColor 1 0 0\n"));
  EXPECT_THAT(text, HasSubstr("transparency      1\n\t      diffuseColor 0 0 1\n"));
  EXPECT_THAT(text, Not(HasSubstr("diffuseColor 0 1 0")));

  // The flag is read at write time, so clearing it drops the spheres from the next output of the
  // same collector.
  out.SetDrawCameraEllipsoids(false);
  std::ostringstream without;
  out.VRMLOutPMatrices(without);
  EXPECT_EQ(Count(without.str(), "Sphere"), 0);
}

// The corner lines of a frustum in the order it writes them.
std::vector<std::string> CornerLines(const std::string& text) {
  std::vector<std::string> corners;
  for (const std::string& line : Lines(text))
    if (line.compare(0, 16, "                ") == 0 && line != "                0 0 0," &&
        line.find_first_not_of(' ') == 16 && line.back() == ',' && line.find('x') == line.npos)
      corners.push_back(line);
  return corners;
}

// The name becomes the DEF, the last scale argument 2 becomes "scale 2 2 2", and 0.6 becomes the
// transparency. An angle of π/2 gives corners of ±0.57735, which is 1/√3, the component of a unit
// vector along a cube diagonal.
TEST(ThreeDOutFiguresTest, Frustum) {
  std::ostringstream os;
  ThreeDOut::PaintFrustum(os, 1, 0.6, M_PI / 2, 1, 2, "f", true);
  const std::string text = os.str();
  EXPECT_EQ(text.find("DEF f Transform {\t\n  translation 0 0 0\n  scale 2 2 2 \n  children [\n"
                      "    DEF ViewPort Transform {\t\n      rotation 1 0 0  1.57\n"),
            0u);
  const std::vector<std::string> corners = CornerLines(text);
  // Four corners for the faces plus four for the outline.
  ASSERT_EQ(corners.size(), 8u);  // faces and lines
  EXPECT_EQ(corners[0], "                -0.57735 0.57735 0.57735,");
  EXPECT_EQ(corners[2], "                0.57735 0.57735 -0.57735,");
  EXPECT_EQ(corners[3], "                -0.57735 0.57735 -0.57735,");
  EXPECT_THAT(text,
              HasSubstr("              emissiveColor 1 1 1\n              transparency 0.6\n"));
  EXPECT_THAT(text, HasSubstr("            colorIndex [\n              0, 0, 0, 0\n"));
  EXPECT_TRUE(EndsWith(text, "      ]\n    }\n  ]\n}\n"));

  std::ostringstream reversed, tooWide, unnamed;
  // An angle of 4, above π, flips the rotation to -1.57. An empty name drops the DEF, and false as
  // the last argument drops the outline.
  ThreeDOut::PaintFrustum(reversed, 1, 0, 4, 1, 1, "", false);
  EXPECT_EQ(reversed.str().find("Transform {\t\n"), 0u);
  EXPECT_THAT(reversed.str(), HasSubstr("      rotation 1 0 0 -1.57\n"));
  EXPECT_THAT(reversed.str(), Not(HasSubstr("IndexedLineSet")));
  // Reversed with 2π − 4 as its angle.
  std::ostringstream folded;
  // Folding 4 to 2π − 4 yields the same corners, so angles past π are drawn as their complement
  // with the view reversed.
  ThreeDOut::PaintFrustum(folded, 1, 0, 6.2831852 - 4, 1, 1, "", false);
  EXPECT_EQ(CornerLines(reversed.str()), CornerLines(folded.str()));
  // Angles beyond 2π produce no output.
  ThreeDOut::PaintFrustum(tooWide, 1, 0, 7, 1, 1, "f", true);
  EXPECT_EQ(tooWide.str(), "");
}

// The return value counts the extra figures added around the main one. An angle of 0.5 needs none,
// about π/4 needs one, and 3.3 needs four. Extras are drawn with transparency 0.95, while the main
// figure alone gets the outline and transparency 0 (solid) or 0.6.
TEST(ThreeDOutFiguresTest, FansOfFrustaAndCones) {
  const struct {
    double angle;
    int extra;
  } cases[] = {{3.3, 4}, {0.5, 0}, {0.78539815, 1}};
  for (const auto& c : cases) {
    for (bool solid : {false, true}) {
      std::ostringstream frusta, cones;
      EXPECT_EQ(ThreeDOut::PaintFrusta(frusta, 1, c.angle, 1.5, 1, "fan", solid), c.extra);
      EXPECT_EQ(Count(frusta.str(), "DEF fan Transform"), 1 + c.extra);
      EXPECT_EQ(Count(frusta.str(), "IndexedLineSet"), 1);
      EXPECT_EQ(Count(frusta.str(), "transparency 0.95\n"), c.extra);
      EXPECT_EQ(Count(frusta.str(), solid ? "transparency 0\n" : "transparency 0.6\n"), 1);
      testing::internal::CaptureStdout();
      EXPECT_EQ(ThreeDOut::PaintCones(cones, 1, c.angle, 1, "fan", solid), c.extra);
      const std::string console = testing::internal::GetCapturedStdout();
      // PaintCones also reports its count on the console.
      EXPECT_THAT(console, HasSubstr("iterations = " + std::to_string(c.extra) + "\n"));
      EXPECT_EQ(Count(cones.str(), "geometry Cone{"), 1 + c.extra);
    }
  }
}

// For an angle of π/3 the half angle is π/6. A bottom radius of 1 then gives height cot(π/6) = √3
// ≈ 1.73205, and the cone is shifted by half that, 0.866025, so its apex sits at the origin.
TEST(ThreeDOutFiguresTest, Cone) {
  std::ostringstream os;
  ThreeDOut::PaintCone(os, 2, 0.6, M_PI / 3, 3, "c");
  EXPECT_EQ(os.str(),
            "DEF c Transform {\t\n  translation 0 0 0\n  scale 3 3 3 \n  children [\n"
            "    DEF ViewPort Transform {\t\n      rotation 1 0 0 -1.57\n"
            "      translation 0 0 0.866025\n      children [\n        Shape { \n"
            "          geometry Cone{ bottomRadius 1            height 1.73205\n"
            "            side TRUE\n            bottom FALSE\n          }\n"
            "          appearance Appearance {\n            material Material {\n"
            "              emissiveColor 1 1 1\n              transparency 0.6\n"
            "            }\n          }\n        }\n      ]\n    }\n  ]\n}\n");
  std::ostringstream flat, reversed, tooWide;
  // Angle 0 gives a flat cone: height 0 and no shift.
  ThreeDOut::PaintCone(flat, 2, 0, 1.0, 1, "");
  EXPECT_THAT(flat.str(), HasSubstr("      translation 0 0 0\n"));
  EXPECT_THAT(flat.str(), HasSubstr("            height 0\n"));
  // The complement 2π − π/3 flips both the rotation and the shift.
  ThreeDOut::PaintCone(reversed, 2, 0, 6.2831852 - M_PI / 3, 1, "");
  EXPECT_THAT(reversed.str(), HasSubstr("      rotation 1 0 0 1.57\n      translation 0 0 "
                                        "-0.866025\n"));
  testing::internal::CaptureStdout();
  // An angle of 6.3 exceeds 2π, so the call prints a report and writes nothing.
  ThreeDOut::PaintCone(tooWide, 2, 0, 6.3, 1, "");
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("TARV::ThreeDOut::PaintCone\n  angle too big"));
  EXPECT_EQ(tooWide.str(), "");
}

// Each spherical camera is wrapped in a Transform carrying its position and axis-angle rotation.
// Inside comes a DEF from the sanitised name, with its scale. The colour (255, 0, 51) becomes 1 0
// 0.2. Figure type 0 draws two frusta and type 1 draws two cones. The centre-axis and none styles
// draw neither, yet still return 0.
TEST(ThreeDOutFiguresTest, SphericalCameras) {
  const struct {
    int style, figure;
    int frusta, cones;
  } cases[] = {{CS_WIREFRAME, 0, 2, 0},
               {CS_SOLID, 0, 2, 0},
               {CS_WIREFRAME_CENTER_AXIS, 1, 0, 2},
               {CS_CENTER_AXIS, 0, 0, 0},
               {CS_NONE, 1, 0, 0}};
  for (const auto& c : cases) {
    ThreeDOutParameters p;
    p.CameraStyle = c.style;
    ThreeDOut out(p);
    ThreeDOutSphericalCamera fisheye;
    fisheye.Position = Vector3(1, 2, 3);
    fisheye.RotationAxis = Vector3(0, 1, 0);
    fisheye.RotationAngle = 1.0;
    fisheye.FigureType = c.figure;
    fisheye.Scale = 0.5;
    fisheye.Color = ColorRGB{255, 0, 51};
    fisheye.Name = "fish eye";
    out.AddSphericalCamera(fisheye);
    std::ostringstream os;
    testing::internal::CaptureStdout();
    EXPECT_EQ(out.VRMLOutSphericalCameras(os), 0);
    // The console output is captured only to keep it out of the test log.
    testing::internal::GetCapturedStdout();
    const std::string text = os.str();
    EXPECT_EQ(text.find("\t Transform {\n\t translation 1 2 3\n\t rotation 0 1 0 1\n"
                        "\t   children [\nDEF fish_eye Transform {\t\n  scale 0.5 0.5 0.5 \n"),
              0u);
    EXPECT_THAT(text, HasSubstr("          emissiveColor 1 0 0.2\n"));
    EXPECT_EQ(Count(text, "geometry IndexedFaceSet"), c.frusta) << c.style;
    EXPECT_EQ(Count(text, "geometry Cone{ bottomRadius"), c.cones) << c.style;
    EXPECT_TRUE(EndsWith(text, "\t   ]\n\t }\n"));
  }
}

// A size of zero or less writes nothing. Otherwise the size scales the whole group. The arrow body
// is defined once and reused for the other two axes, and each axis gets a cone head. The x arrow
// is turned −1.57 about z, while the y arrow needs no rotation.
TEST(ThreeDOutFiguresTest, WorldAxes) {
  for (double size : {2.0, 0.0, -1.0}) {
    ThreeDOutParameters p;
    p.WorldCoordinateSystemSize = size;
    ThreeDOut out(p);
    std::ostringstream os;
    out.VRMLOutWorldCoordinateSystem(os);
    if (size <= 0) {
      EXPECT_EQ(os.str(), "");
      continue;
    }
    const std::string text = os.str();
    EXPECT_EQ(text.find("DEF WorldCoordinateSystem Transform {\t\n  scale 2 2 2 \n"
                        "  children [ \n    Shape {  \n      geometry Box{ size 0.1 0.1 0.1 }  \n"),
              0u);
    EXPECT_EQ(Count(text, "USE ArrowBody"), 2);
    EXPECT_EQ(Count(text,
                    "geometry Cone{ \n            bottomRadius 0.05 \n"
                    "            height 0.2\n"),
              3);
    EXPECT_THAT(text, HasSubstr("    Transform {\n      translation 1 0 0\n"
                                "      rotation 0 0 1 -1.57\n      children [\n"));
    EXPECT_THAT(text, HasSubstr("    Transform {\n      translation 0 1 0\n      children [\n"));
    EXPECT_THAT(text, HasSubstr("              emissiveColor 0.0 0.0 1.0\n"));
    EXPECT_TRUE(EndsWith(text, "  ]\n}\n"));
  }
}

}  // namespace
}  // namespace TARV
