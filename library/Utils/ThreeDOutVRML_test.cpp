/*
 * Tests the VRML writer of ThreeDOut, both the whole file written by VRMLOut and each section
 * writer into a stream. VRMLOut is checked for its header, its failure reports and the order of
 * its sections. The section writers cover points in each style, ellipsoids, lines, viewpoints,
 * images and billboards, indexed face sets with pixel or file textures, and the escaping of names
 * and strings. Outputs are compared verbatim, by substring or by count. Console reports are
 * captured from stdout, and written files are read back with ReadFile.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Utils/ThreeDOut.h"
#include "Utils/ThreeDOutTestSupport.h"

namespace TARV {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using namespace threedout_test;

// Reads the whole file as bytes. If the file cannot be opened, the stream fails and the result is
// empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The exact header that starts every written file, and all that an empty collector writes.
const char kHeader[] =
    "#VRML V2.0 utf8\n"
    "# File written by Quendrel (TARV) library\n"
    "# \n";

TEST(ThreeDOutVRMLTest, EmptyCollectorWritesTheHeaderOnly) {
  testsupport::TempDir dir;
  ThreeDOut out;
  const std::string file = dir.file("empty.wrl");
  // The stale content shows that VRMLOut truncates the file instead of appending to it.
  std::ofstream(file) << "old content that must go\n";
  EXPECT_EQ(out.VRMLOut(file), 0);
  EXPECT_EQ(ReadFile(file), kHeader);
}

// The first path cannot be opened because its directory does not exist. /dev/full opens but
// rejects writes. Both return -1 with the same report naming the file, so a failed write is
// reported like a failed open.
TEST(ThreeDOutVRMLTest, WriteFailuresAreReported) {
  testsupport::TempDir dir;
  ThreeDOut out;
  out.AddPoint({1, 2, 3}, kRed);
  for (const std::string& file : {dir.file("missing/dir/scene.wrl"), std::string("/dev/full")}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(out.VRMLOut(file), -1) << file;
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_THAT(report, HasSubstr("TARV::ThreeDOut::VRMLOut\n  Error opening VRML file for "
                                  "writing: " +
                                  file));
  }
}

// Characters outside the allowed set become '_', and each byte of a multi-byte character becomes
// its own '_', as "é" gives two. A leading digit gets a '_' prefix, while a leading '-' or '+' is
// replaced. Keywords such as USE and TRUE are prefixed. Letters, digits, '_', '-' and ':' are kept
// elsewhere, and an empty name stays empty.
TEST(ThreeDOutVRMLTest, SafeNamesAndStrings) {
  const struct {
    const char* name;
    const char* safe;
  } names[] = {
      {"3d cam.1", "_3d_cam_1"},
      {"x", "x"},
      {"", ""},
      {"cam\"}Shape{", "cam__Shape_"},
      {"a#b,c[d]\\e'f", "a_b_c_d__e_f"},
      {"tab\there\n", "tab_here_"},
      {"-left", "_left"},
      {"+1", "_1"},
      {"USE", "_USE"},
      {"TRUE", "_TRUE"},
      {"caf\xc3\xa9", "caf__"},
      {"ok_name-2:x", "ok_name-2:x"},
  };
  for (const auto& n : names) EXPECT_EQ(ThreeDOut::VRMLSafeName(n.name), n.safe) << n.name;
  // VRMLString escapes quotes and backslashes with a backslash each.
  EXPECT_EQ(ThreeDOut::VRMLString("a \"quoted\" C:\\dir\\f.png"),
            "a \\\"quoted\\\" C:\\\\dir\\\\f.png");
}

// 12000 points are split into sets of 5000, 5000 and 2000. Since each set's final point has no
// comma, the counts are one lower.
TEST(ThreeDOutVRMLTest, PointsAreSplitIntoSetsOf5000) {
  ThreeDOutParameters p;
  ThreeDOut out(p);
  for (int i = 0; i < 12000; ++i) out.AddPoint({double(i), 0, 0}, kRed);
  std::ostringstream os;
  out.VRMLOutPoints(os);
  std::vector<int> perShape;
  for (const std::string& line : Lines(os.str())) {
    if (line == "Shape { ") perShape.push_back(0);
    // A comma at index 32 marks a point line.
    if (line.size() > 6 && line.compare(0, 6, "      ") == 0 && line.find(',') == 32)
      ++perShape.back();  // a point line with its separator: "      " + 3 × 8 + 2 blanks
  }
  // Each set has one point line without a separator: its last.
  EXPECT_THAT(perShape, ElementsAre(4999, 4999, 1999));
}

// PS_POINT writes one PointSet with all colours first, then all coordinates. Each value is
// right-aligned in 8 characters with 6 significant digits, so 123456.7 prints as 123457. PS_SPHERE
// writes one sphere of radius PointSize per point, and only the first is compared. PS_SPRITE
// writes nothing but reports it. The unknown style 7 writes nothing silently.
TEST(ThreeDOutVRMLTest, PointStyles) {
  const struct {
    int style;
    const char* text;
  } cases[] = {
      {PS_POINT,
       "Shape { \n  geometry PointSet {\n    color Color {\n      color [\n"
       "      1 0 0,\n      0 1 0\n      ]\n    }\n    coord Coordinate {\n      point [\n"
       "             1        2        3,\n         -0.25   123457        0\n      ]\n"
       "    }\n  }\n}\n"},
      {PS_SPHERE,
       "Transform {\n  translation 1 2 3\n  children    Shape {\n    appearance Appearance { \n"
       "\t    material Material { \n\t      transparency      0\n\t      diffuseColor 1 0 0\n"
       "\t    }\n    }\n    geometry Sphere  { radius 0.5 }\n  }\n}\n"},
      {PS_SPRITE, ""},
      {7, ""},
  };
  for (const auto& c : cases) {
    ThreeDOutParameters p;
    p.PointStyle = c.style;
    p.PointSize = 0.5;
    ThreeDOut out(p);
    out.AddPoint({1, 2, 3}, kRed);
    out.AddPoint({-0.25, 123456.7, 0}, kGreen);
    std::ostringstream os;
    testing::internal::CaptureStdout();
    out.VRMLOutPoints(os);
    const std::string report = testing::internal::GetCapturedStdout();
    if (c.style == PS_SPHERE) {
      EXPECT_EQ(os.str().substr(0, std::string(c.text).size()), c.text);
    } else {
      EXPECT_EQ(os.str(), c.text) << c.style;
    }
    EXPECT_EQ(report.find("PointSprites not yet implemented") != std::string::npos,
              c.style == PS_SPRITE);
  }
}

// Each point becomes a cube whose eight corners lie ±PointSize/2 from it, each corner carrying its
// point's colour. For example, (1, 2, 3) + (−0.5, 0.5, −0.5) gives the corner (0.5, 2.5, 2.5). The
// second cube's face indices start at 8, after the first cube's corners.
TEST(ThreeDOutVRMLTest, PointsAsBoxes) {
  ThreeDOutParameters p;
  p.PointStyle = PS_BOX;
  p.PointSize = 1;
  ThreeDOut out(p);
  out.AddPoint({1, 2, 3}, kRed);
  out.AddPoint({0, 0, 0}, kGreen);
  std::ostringstream os;
  out.VRMLOutPoints(os);
  const std::vector<std::string> lines = Lines(os.str());
  // 4 + 16 colours + 4 + 16 corners + one blank line between points + 3 + 12 faces + one blank
  // line + 5.
  ASSERT_EQ(lines.size(), 4u + 16 + 4 + 17 + 3 + 13 + 5);
  EXPECT_EQ(lines[4], "      1 0 0,");
  EXPECT_EQ(lines[19], "      0 1 0");
  EXPECT_EQ(lines[24], "           0.5      2.5      2.5,");
  EXPECT_EQ(lines[31], "           0.5      1.5      3.5,");
  EXPECT_EQ(lines[32], "");
  EXPECT_EQ(lines[40], "          -0.5     -0.5      0.5");
  EXPECT_EQ(lines[41], "      ]");
  EXPECT_EQ(lines[44], "          0, 1, 2, 3, -1, # top side");
  EXPECT_EQ(lines[45], "          7, 6, 5, 4, -1, # bottom side");
  EXPECT_EQ(lines[49], "          2, 1, 5, 6, -1,");
  EXPECT_EQ(lines[50], "");
  EXPECT_EQ(lines[51], "          8, 9, 10, 11, -1, # top side");
  EXPECT_EQ(lines[56], "          10, 9, 13, 14, -1");
  EXPECT_THAT(std::vector<std::string>(lines.end() - 5, lines.end()),
              ElementsAre("     ]", "     ccw FALSE", "     colorPerVertex TRUE", "  }", "}"));
}

// EllipsoidScale multiplies the per-axis scale, so (1, 2, 3) becomes 2 4 6, and the rotation is
// written as scaleOrientation. Alpha 128 becomes transparency 1 − 128/255 ≈ 0.498039. A line is
// written as a two-point IndexedLineSet with one colour per line.
TEST(ThreeDOutVRMLTest, EllipsoidsAndLines) {
  ThreeDOutParameters p;
  p.EllipsoidScale = 2;
  ThreeDOut out(p);
  ThreeDOutEllipsoid e;
  e.RotationAxis = Vector3(0, 1, 0);
  e.RotationAngle = 0.5;
  e.Scale = Vector3(1, 2, 3);
  e.Translation = Vector3(4, 5, 6);
  e.Color = ColorRGBA{0, 0, 255, 128};
  out.AddEllipsoid(e);
  out.AddLine({0, 0, 0}, {1, 2, 3}, kRed);
  std::ostringstream ellipsoids, lines;
  out.VRMLOutEllipsoids(ellipsoids);
  EXPECT_EQ(ellipsoids.str(),
            "Transform {\n  scaleOrientation 0 1 0 0.5 \n  scale 2 4 6\n  translation 4 5 6\n"
            "  children Shape {\n    appearance Appearance { \n\t    material Material { \n"
            "\t      transparency      0.498039\n\t      diffuseColor 0 0 1\n\t    }\n    }\n"
            "    geometry Sphere  { radius 1.0 }\n  }\n}\n");
  EXPECT_EQ(out.VRMLOutLines(lines), 0);
  EXPECT_EQ(lines.str(),
            "\n  Shape {\n    appearance Appearance { \n\t    material Material { \n"
            "\t      transparency      0\n\t      emissiveColor 1 0 0}}\n"
            "         geometry IndexedLineSet {\n            coord Coordinate {\n"
            "              point [ \n                       0 0 0 , \n"
            "                       1 2 3 ] \n            }\n"
            "              coordIndex [  0, 1, -1 ]\n           color Color {\n"
            "              color [  1 0 0 ]\n           } \n           colorPerVertex FALSE \n"
            "  }\n\n   }\n");
}

// With DrawLines false, the call writes nothing and quietly returns 0. Unsupported LineStyle 1
// also writes nothing, but returns -1 and reports it.
TEST(ThreeDOutVRMLTest, LinesOffOrInAnUnknownStyle) {
  for (int variant = 0; variant < 2; ++variant) {
    ThreeDOutParameters p;
    if (variant == 0) p.DrawLines = false;
    if (variant == 1) p.LineStyle = 1;
    ThreeDOut out(p);
    out.AddLine({0, 0, 0}, {1, 2, 3}, kRed);
    std::ostringstream os;
    testing::internal::CaptureStdout();
    EXPECT_EQ(out.VRMLOutLines(os), variant == 0 ? 0 : -1);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(os.str(), "");
    EXPECT_EQ(report.find("Unsupported LineStyle, line drawing disabled.") != std::string::npos,
              variant == 1);
  }
}

// Eight cameras are added, yet only six viewpoints are written, named camera P0 to P5, after a
// NavigationInfo block. Camera 5 sits at x = 5 and is turned π about x.
TEST(ThreeDOutVRMLTest, SixViewpointsOfEightCameras) {
  ThreeDOut out;
  out.SetWriteViewpoints(true);
  for (int i = 0; i < 8; ++i)
    out.AddPMatrix(MakeP(MakeK(100, 50, 50), Matrix3x3<double>(MatrixIdentity), {double(i), 0, 0}),
                   101, 101, kRed, 1, "");
  std::ostringstream os;
  out.VRMLOutViewpoints(os);
  const std::string text = os.str();
  EXPECT_EQ(text.find("NavigationInfo {\n  avatarSize [0.1, 0.1, 0.1]\n  headlight TRUE\n"
                      "  type [ \"EXAMINE\", \"ANY\" ]\n  visibilityLimit 0.0\n}\n"),
            0u);
  EXPECT_EQ(Count(text, "Viewpoint {"), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_THAT(text, HasSubstr("description \"camera P" + std::to_string(i) + "\"\n"));
  // The top edge's middle is 50 pixels above the principal point at focal length 100.
  std::ostringstream fov;
  fov << std::atan(0.5);
  EXPECT_THAT(text, HasSubstr("Viewpoint {\n  position 5 0 0\n  orientation 1 0 0 3.14159\n"
                              "  fieldOfView " +
                              fov.str() + "\n  jump TRUE\n  description \"camera P5\"\n}\n"));
}

TEST(ThreeDOutVRMLTest, ImageGridOfATwoByTwoImage) {
  ThreeDOut out;
  // Grey levels 0, 51, 102 and 255 scale to 0, 0.2, 0.4 and 1.
  const unsigned char grey[4] = {0, 51, 102, 255};  // (0,0) (1,0) / (0,1) (1,1)
  out.AddImage({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 2, 2, grey, 1, "", false);
  std::ostringstream os;
  out.VRMLOutImages(os);
  // The transform moves to the mean of the four corners, (0.5, 0.5, 0), with the grid laid out
  // around it from −1 to 1. The faces are listed one column at a time: pixels (0,0), (0,1), (1,0),
  // (1,1). That is why the face colours read 0, 0.4, 0.2, 1.
  EXPECT_EQ(os.str(),
            " Transform {  \n  translation  0.5 0.5 0\n  children         [ \n\nShape {\n"
            "  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [ \n"
            "        -1 -1 0,\n        0 -1 0,\n        1 -1 0,\n"
            "        -1 0 0,\n        0 0 0,\n        1 0 0,\n"
            "        -1 1 0,\n        0 1 0,\n        1 1 0,\n"
            "      ]\n    }\n    coordIndex [\n"
            "      0,      1,      4,      3, -1\n"
            "      3,      4,      7,      6, -1\n"
            "      1,      2,      5,      4, -1\n"
            "      4,      5,      8,      7, -1\n"
            "    ]\n    color Color {\n      color [ \n"
            " 0 0 0 ,\n 0.4 0.4 0.4 ,\n 0.2 0.2 0.2 ,\n 1 1 1 ,\n"
            "      ]\n    }\n    colorPerVertex    FALSE \n  } # end IndexedFaceSet\n\n"
            "} # end shape\n] # end transform children \n } #end transform  \n");
}

// A billboard image adds a Text node showing its sanitised name, and the same name is used as the
// DEF. Four channels cannot be shown, so each of the two pixels is reported and drawn white. The
// corners do not share a y value, which is reported once, yet the image is still written. No
// coordinate may come out as nan.
TEST(ThreeDOutVRMLTest, NamedBillboardImagesAndOtherChannelCounts) {
  ThreeDOut out;
  const unsigned char rgba[8] = {255, 0, 0, 9, 0, 0, 255, 9};
  // Not in a plane of constant y: reported, written all the same.
  out.AddImage({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 2, 1, rgba, 4, "my \"image\"", true);
  std::ostringstream os;
  testing::internal::CaptureStdout();
  out.VRMLOutImages(os);
  const std::string report = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(report, "Billboard must lie in xz plane !!!"), 1);
  EXPECT_EQ(Count(report, "Not grey or rgb, cannot display !"), 2);
  const std::string text = os.str();
  EXPECT_THAT(text, HasSubstr(" Transform {  \n rotation         1 0 0 -1.57  # [-1,1],(-,) \n"
                              "  children         [ \nShape {\n geometry Text { \n"
                              " string    \"my__image_\" \n } #end text \n}\n"
                              "] # end transform children \n } #end tranform  \n"
                              "\nBillboard { \n  axisOfRotation 0 0 0 \n  children       [\n\n"
                              "Shape {\n         geometry DEF my__image_ IndexedFaceSet {\n"));
  EXPECT_THAT(text, HasSubstr("      color [ \n 1 1 1 ,\n 1 1 1 ,\n      ]\n"));
  EXPECT_THAT(text, HasSubstr("} # end shape\n ] # end child of billboard \n"
                              "} # end billboard \n] # end transform children \n"));
  for (const std::string& line : Lines(text)) EXPECT_THAT(line, Not(HasSubstr("nan")));

  ThreeDOut flat;
  // All four corners at y = 5 satisfy the plane check, so no report appears.
  flat.AddImage({0, 5, 0}, {1, 5, 0}, {0, 5, 1}, {1, 5, 1}, 2, 1, rgba, 4, "", true);
  std::ostringstream ignored;
  testing::internal::CaptureStdout();
  flat.VRMLOutImages(ignored);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("Billboard must")));
}

// The red channel holds 16y + x, so each pixel's row and column can be read from its output. Row y
// = 1 is written first. A line break follows every 8 pixels counted across the whole image, and
// another ends each row. That is why the rows split 8 + 2 and then 6 + 4.
TEST(ThreeDOutVRMLTest, TexturedFaceSetWritesItsPixelsBottomRowFirst) {
  Image<unsigned char> texture(10, 2, 3);
  for (unsigned y = 0; y < 2; ++y)
    for (unsigned x = 0; x < 10; ++x) {
      unsigned char* p = texture.GetImageDataArray()[y] + 3 * x;
      p[0] = static_cast<unsigned char>(16 * y + x);
      p[1] = 0xa0;
      p[2] = 0x0f;
    }
  ThreeDOut out;
  out.AddIndexedFaceSet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {Vector<int>(3, 0)},
                        {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}, {}, texture, "quad 1");
  std::ostringstream os;
  EXPECT_EQ(out.VRMLOutIndexedFaceSets(os), 0);
  EXPECT_EQ(os.str(),
            "\n Transform { scale 1 1 1 \n  children [ \nShape {\nappearance Appearance { \n"
            "# enable this line and disable the texture below to see an untextured model with "
            "normals:\n#  material Material {diffuseColor  0.8 0.8 0.8}\n"
            "# enable this line to see a textured model:\n"
            "texture           PixelTexture { \n\t image 10 2 3\n"
            " 0x10a00f 0x11a00f 0x12a00f 0x13a00f 0x14a00f 0x15a00f 0x16a00f 0x17a00f\n"
            " 0x18a00f 0x19a00f \n"
            " 0x00a00f 0x01a00f 0x02a00f 0x03a00f 0x04a00f 0x05a00f\n"
            " 0x06a00f 0x07a00f 0x08a00f 0x09a00f \n"
            "  } \n }\n geometry DEF quad_1 IndexedFaceSet {\n    coord Coordinate {\n"
            "      point [ \n0 0 0, \n1 0 0, \n1 1 0, \n0 1 0 ]\n }\n"
            "    texCoord TextureCoordinate {\n      point [ 0 0, \n1 0, \n1 1, \n0 1 ]\n }\n"
            "      coordIndex [ 0, 0, 0,  -1 ]\n  }\n}\n ] \n  } \n");
}

// The 12 normal values cover the 4 vertices with 3 components each; they are written into a Normal
// node and announced on the console. Without a texture, a grey material is used. The set with no
// vertices or faces is left out entirely. The texture path is written as an escaped ImageTexture
// url, and the image is saved there so it loads back.
TEST(ThreeDOutVRMLTest, UntexturedFaceSetsAndTextureFiles) {
  testsupport::TempDir dir;
  ThreeDOut out;
  Vector<int> triangle(3), quad(4);
  for (int i = 0; i < 4; ++i) {
    if (i < 3) triangle[i] = i;
    quad[i] = i;
  }
  out.AddIndexedFaceSet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {triangle, quad}, {},
                        std::vector<float>(12, 0.5f), Image<unsigned char>(), "");
  out.AddIndexedFaceSet({}, {}, {}, {}, Image<unsigned char>(), "nothing");
  Image<unsigned char> texture(2, 2, 3);
  texture.FillROIWithValue(200);
  const std::string textureFile = dir.file("tex\"ture.png");
  out.AddIndexedFaceSet({{0, 0, 0}}, {Vector<int>(1, 0)}, {{0.5f, 0.5f}}, {}, texture, "t",
                        textureFile, true);
  std::ostringstream os;
  testing::internal::CaptureStdout();
  EXPECT_EQ(out.VRMLOutIndexedFaceSets(os), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("We HAVE normals, write into vrml !"));
  const std::string text = os.str();
  EXPECT_THAT(text, HasSubstr("appearance Appearance { \n material Material {diffuseColor  0.8 "
                              "0.8 0.8}\n }\n geometry IndexedFaceSet {\n"));
  EXPECT_THAT(text, HasSubstr("0 1 0 ]\n }\nnormal Normal {\n  vector [ 0.5 0.5 0.5, \n"));
  EXPECT_THAT(text, HasSubstr("0.5 0.5 0.5, \n  ]\n}\n      coordIndex [ 0, 1, 2,  -1,\n"
                              "0, 1, 2, 3,  -1 ]\n"));
  EXPECT_THAT(text, Not(HasSubstr("nothing")));
  EXPECT_THAT(text, HasSubstr("texture           ImageTexture { url \"" +
                              ThreeDOut::VRMLString(textureFile) + "\"  } \n }\n"));
  Image<unsigned char> saved;
  EXPECT_EQ(ImageIO::Load(textureFile, saved), 0);

  // A texture file in a missing directory cannot be saved, so the whole call returns -1.
  ThreeDOut unwritable;
  unwritable.AddIndexedFaceSet({{0, 0, 0}}, {Vector<int>(1, 0)}, {{0.5f, 0.5f}}, {}, texture, "",
                               dir.file("no/such/dir/t.png"), true);
  std::ostringstream ignored;
  testing::internal::CaptureStdout();
  EXPECT_EQ(unwritable.VRMLOutIndexedFaceSets(ignored), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("Error writing VRML texture file: "));
}

// Each mark must appear after the previous one. This fixes the file order: header, navigation and
// viewpoints, spherical cameras, face sets, points, ellipsoids, lines, images, camera wireframes,
// and world axes last.
TEST(ThreeDOutVRMLTest, SectionsInFileOrder) {
  testsupport::TempDir dir;
  ThreeDOutParameters p;
  p.WorldCoordinateSystemSize = 1;
  ThreeDOut out(p);
  out.SetWriteViewpoints(true);
  out.AddPMatrix(MakeP(MakeK(100, 50, 50), Matrix3x3<double>(MatrixIdentity), {0, 0, 0}), 101, 101,
                 kRed, 1, "camera");
  const unsigned char grey[1] = {9};
  out.AddImage({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 1, 1, grey, 1, "image", false);
  out.AddLine({0, 0, 0}, {1, 0, 0}, kRed);
  out.AddEllipsoid(ThreeDOutEllipsoid());
  out.AddPoint({0, 0, 0}, kRed);
  out.AddIndexedFaceSet({{0, 0, 0}}, {Vector<int>(1, 0)}, {}, {}, Image<unsigned char>(), "mesh");
  ThreeDOutSphericalCamera fisheye;
  fisheye.Name = "fisheye";
  out.AddSphericalCamera(fisheye);
  const std::string file = dir.file("scene.wrl");
  ASSERT_EQ(out.VRMLOut(file), 0);
  const std::string text = ReadFile(file);
  const std::string marks[] = {kHeader,
                               "NavigationInfo {",
                               "Viewpoint {",
                               "DEF fisheye Transform",
                               "DEF mesh IndexedFaceSet",
                               "geometry PointSet",
                               "geometry Sphere  { radius 1.0 }",
                               "geometry IndexedLineSet {\n            coord",
                               "DEF image IndexedFaceSet",
                               "\nShape {\n  geometry IndexedLineSet {\n    coord",
                               "DEF WorldCoordinateSystem"};
  std::size_t at = 0;
  for (const std::string& mark : marks) {
    const std::size_t next = text.find(mark, at);
    ASSERT_NE(next, std::string::npos) << mark;
    // Moving one past the match makes each later mark appear strictly after the previous one.
    at = next + 1;
  }
}

}  // namespace
}  // namespace TARV
