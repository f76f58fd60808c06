/*
 * Checks each OpenGL drawing method of ThreeDOut by rendering into a 256 × 256 drawable under an
 * orthographic view. Each test then reads back pixels, selection hit names or feedback records.
 * SetUp resets the matrices and clears before each test. At and LitPixels read the frame, and
 * SelectionNames runs a draw in GL_SELECT mode and collects hit names. Tests switch off the
 * lighting, blending and line width the methods leave set.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "OpenGLFramework/Base/GLTestContext.h"
#include "Utils/ThreeDOut.h"
#include "Utils/ThreeDOutTestSupport.h"

namespace TARV {
namespace {

using testsupport::GLTest;
using testsupport::ReadPixel;
using testsupport::ReadRGBA;
using threedout_test::kGreen;
using threedout_test::kRed;
using threedout_test::MakeK;
using threedout_test::MakeP;

/// World x, y in [-10, 10] map onto the 256 × 256 drawable; the camera looks down −z.
class ThreeDOutOpenGLTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Near and far at ±100 keep geometry around z = 0 visible; the black clear colour makes any
    // drawn pixel non-black.
    glOrtho(-10, 10, -10, 10, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  /// Pixel of the world point (x, y).
  static std::vector<unsigned char> At(double x, double y) {
    // x = 0 maps to column 128; x = 3 gives 13/20 · 256 = 166.4, so column 166.
    return ReadPixel(static_cast<int>((x + 10) / 20 * 256), static_cast<int>((y + 10) / 20 * 256));
  }
  static int LitPixels() {
    const std::vector<unsigned char> rgba = ReadRGBA(0, 0, 256, 256);
    int n = 0;
    // Any nonzero red, green or blue counts as lit; alpha is ignored.
    for (std::size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] + rgba[i + 1] + rgba[i + 2] > 0;
    return n;
  }

  /// Three cameras looking down −z, 4 apart along x.
  static void AddCameras(ThreeDOut& out) {
    const Matrix3x3<double> R = threedout_test::EulerR(M_PI, 0, 0);
    // Centres at x = −4, 0 and 4; the middle camera is green and the others red.
    for (int i = 0; i < 3; ++i)
      out.AddPMatrix(MakeP(MakeK(100, 50, 40), R, Vector3(-4.0 + 4 * i, 0, 0)), 100, 80,
                     i == 1 ? kGreen : kRed, 2.0, "cam");
  }

  /// The names of every hit record of `draw` in selection mode, in order.
  template <class Draw>
  static std::vector<GLuint> SelectionNames(Draw&& draw) {
    // Each hit record holds a name count, the minimum and maximum depth, then the names. The names
    // start at at + 3, and the next record starts at at + 3 + count.
    std::vector<GLuint> buffer(4096);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    draw();
    const GLint hits = glRenderMode(GL_RENDER);
    std::vector<GLuint> names;
    for (GLint h = 0, at = 0; h < hits; ++h) {
      const GLuint count = buffer[at];
      names.insert(names.end(), buffer.begin() + at + 3, buffer.begin() + at + 3 + count);
      at += 3 + count;
    }
    return names;
  }
};

TEST_F(ThreeDOutOpenGLTest, PointsAreDrawnOnlyFromOnePixelOn) {
  struct Case {
    double size;
    int lit;
  };
  // The point sits at the centre of pixel (128, 128), half a pixel from the origin. Size 3 lights
  // 3 × 3 = 9 pixels, and sizes under 1 are rejected.
  for (const Case& c : {Case{0.1, 0}, Case{0.99, 0}, Case{1.0, 1}, Case{3.0, 9}}) {
    SCOPED_TRACE(c.size);
    glClear(GL_COLOR_BUFFER_BIT);
    ThreeDOutParameters parameters;
    parameters.PointSize = c.size;
    ThreeDOut out(parameters);
    out.AddPoint(Vector3(20.0 / 256 * 0.5, 20.0 / 256 * 0.5, 0), kRed);
    EXPECT_EQ(out.OpenGLOutPoints(), 0);
    EXPECT_EQ(LitPixels(), c.lit);
  }
  // After the last case, the red point of size 3 covers column (10.05/20)·256 = 128.6, i.e. 128.
  EXPECT_EQ(At(0.05, 0.05), (std::vector<unsigned char>{255, 0, 0, 255}));
}

TEST_F(ThreeDOutOpenGLTest, UnsupportedPointStylesReportAndDrawNothing) {
  for (const int style : {PS_SPRITE, PS_BOX}) {
    ThreeDOutParameters parameters;
    parameters.PointSize = 3;
    parameters.PointStyle = style;
    ThreeDOut out(parameters);
    out.AddPoint(Vector3(0, 0, 0), kRed);
    // KOV_ERR writes to standard output, which is captured here.
    testing::internal::CaptureStdout();
    EXPECT_EQ(out.OpenGLOutPoints(), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr(style == PS_SPRITE ? "PointSprites not yet implemented"
                                                      : "Points as Box not yet implemented"));
    EXPECT_EQ(LitPixels(), 0);
  }
}

TEST_F(ThreeDOutOpenGLTest, PointSpheresHaveThePointSizeAsRadius) {
  ThreeDOutParameters parameters;
  parameters.PointSize = 2;
  parameters.PointStyle = PS_SPHERE;
  ThreeDOut out(parameters);
  out.AddPoint(Vector3(3, 3, 0), kRed);
  out.OpenGLOutPoints();
  EXPECT_EQ(At(3, 3)[0], 255);
  // Radius 2 about x = 3 ends at x = 5, so 4.8 lies inside and 5.3 outside.
  EXPECT_EQ(At(4.8, 3)[0], 255);
  EXPECT_EQ(At(5.3, 3)[0], 0);
  EXPECT_EQ(At(0, 0)[0], 0);
}

TEST_F(ThreeDOutOpenGLTest, CameraFiguresCarryRunningSelectionNames) {
  struct Case {
    int style;
    double scale;
    std::vector<GLuint> names;
  };
  // The two wire-frame-and-centre styles draw two figures per camera, giving six names. CS_NONE
  // and scale 0 draw none.
  const std::vector<Case> cases = {
      {CS_WIREFRAME_CENTER_AXIS, 1.0, {200000, 200001, 200002, 200003, 200004, 200005}},
      {CS_WIREFRAME_CENTER, 1.0, {200000, 200001, 200002, 200003, 200004, 200005}},
      {CS_WIREFRAME, 1.0, {200000, 200001, 200002}},
      {CS_SOLID, 1.0, {200000, 200001, 200002}},
      {CS_CENTER_AXIS, 1.0, {200000, 200001, 200002}},
      {CS_NONE, 1.0, {}},
      {CS_WIREFRAME_CENTER_AXIS, 0.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    ThreeDOutParameters parameters;
    parameters.CameraStyle = c.style;
    parameters.CameraScale = c.scale;
    ThreeDOut out(parameters);
    AddCameras(out);
    EXPECT_EQ(SelectionNames([&] { out.OpenGLOutPMatrices(); }), c.names);
  }
}

TEST_F(ThreeDOutOpenGLTest, WireFramesNeedDrawLinesButSolidCamerasDoNot) {
  for (const int style : {CS_WIREFRAME, CS_SOLID}) {
    ThreeDOutParameters parameters;
    parameters.CameraStyle = style;
    parameters.DrawLines = false;
    ThreeDOut out(parameters);
    AddCameras(out);
    EXPECT_EQ(SelectionNames([&] { out.OpenGLOutPMatrices(); }).size(),
              style == CS_SOLID ? 3u : 0u);
  }
}

TEST_F(ThreeDOutOpenGLTest, UnknownCameraStyleIsReportedButEllipsoidsAreStillDrawn) {
  ThreeDOutParameters parameters;
  parameters.CameraStyle = 7;
  parameters.DrawCameraEllipsoids = true;
  ThreeDOut out(parameters);
  AddCameras(out);
  ThreeDOutEllipsoid e;
  e.Translation = Vector3(5, 5, 0);
  e.Color = kGreen;
  out.AddCameraEllipsoid(e);
  testing::internal::CaptureStdout();
  out.OpenGLOutPMatrices();
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("unknown camera drawing style 7"));
  EXPECT_EQ(At(5, 5), (std::vector<unsigned char>{0, 255, 0, 255}));
  EXPECT_EQ(At(0, 0)[0], 0);  // no camera figure
}

TEST_F(ThreeDOutOpenGLTest, SolidCamerasTakeTheGivenColourUnderUseColour) {
  ThreeDOutParameters parameters;
  parameters.CameraStyle = CS_SOLID;
  ThreeDOut out(parameters);
  AddCameras(out);
  const ColorRGBA blue{0, 0, 255, 255};
  // The underscore variant is called directly with useColour. No red pixel may remain from the
  // cameras' own colours.
  out.OpenGLOutPMatrices_(blue, true);
  int red = 0, other = 0;
  const std::vector<unsigned char> rgba = ReadRGBA(0, 0, 256, 256);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    red += rgba[i] > 0;
    other += rgba[i + 2] > 0;
  }
  EXPECT_EQ(red, 0);
  EXPECT_GT(other, 100);
}

TEST_F(ThreeDOutOpenGLTest, ImagesMapOnlyTheirOwnPixels) {
  ThreeDOut out;
  // 5 × 3 grey image (an 8 × 4 texture): pixel value 10 · (row + 1).
  std::vector<unsigned char> pixels(15);
  // Rows hold 10, 20 and 30.
  for (int i = 0; i < 15; ++i) pixels[i] = static_cast<unsigned char>(10 * (i / 5 + 1));
  out.AddImage(Vector3(-8, 6, 0), Vector3(8, 6, 0), Vector3(-8, -6, 0), Vector3(8, -6, 0), 5, 3,
               pixels.data(), 1, "img", false);
  const Image<unsigned char>& texture = out.GetImages().at(0).Texture;
  ASSERT_EQ(texture.GetWidth(), 8u);
  ASSERT_EQ(texture.GetHeight(), 4u);
  // Both probes lie in the zero padding: one below the three image rows, one right of the five
  // columns.
  EXPECT_EQ(texture.GetImageDataArray()[3][7], 0);  // padding
  EXPECT_EQ(texture.GetImageDataArray()[0][5], 0);

  std::vector<GLfloat> feedback(256);
  // Feedback mode records the quad's vertices, with texture coordinates, without rasterising them.
  glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
  glRenderMode(GL_FEEDBACK);
  out.OpenGLOutImages(true);
  const GLint n = glRenderMode(GL_RENDER);
  ASSERT_GT(n, 0);
  // Each vertex: x, y, z, RGBA, s, t, r, q.
  float sMax = 0, tMax = 0;
  for (GLint at = 0; at < n;) {
    ASSERT_EQ(feedback[at], static_cast<float>(GL_POLYGON_TOKEN));
    const int vertices = static_cast<int>(feedback[at + 1]);
    for (int v = 0; v < vertices; ++v) {
      sMax = std::max(sMax, feedback[at + 2 + v * 11 + 7]);
      tMax = std::max(tMax, feedback[at + 2 + v * 11 + 8]);
    }
    at += 2 + vertices * 11;
  }
  // 5/8 = 0.625 and 3/4 = 0.75: the padding stays unsampled.
  EXPECT_FLOAT_EQ(sMax, 0.625f);
  EXPECT_FLOAT_EQ(tMax, 0.75f);

  // Row r of the texture is sampled at its centre, y = 4 − 4 r.
  out.OpenGLOutImages(true);
  EXPECT_EQ(At(0, 4)[0], 10);  // top row
  EXPECT_EQ(At(0, 0)[0], 20);
  EXPECT_EQ(At(0, -4)[0], 30);
  // Texturing is back off through the attribute pop.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(ThreeDOutOpenGLTest, NarrowColourImagesUploadWithByteAlignedRows) {
  ThreeDOut out;
  // 1 × 2 RGB: each row 3 bytes; with 4-byte rows OpenGL would read the wrong second row.
  const unsigned char pixels[6] = {255, 0, 0, 0, 0, 255};
  out.AddImage(Vector3(-8, 8, 0), Vector3(8, 8, 0), Vector3(-8, -8, 0), Vector3(8, -8, 0), 1, 2,
               pixels, 3, "narrow", false);
  // Alignment 4 would make the second row start one byte late; after drawing it must still be 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  out.OpenGLOutImages(true);
  for (const auto& [y, red] : {std::pair{4.0, true}, std::pair{-4.0, false}}) {
    const std::vector<unsigned char> p = At(0, y);
    EXPECT_NEAR(p[0], red ? 255 : 0, 2) << y;
    EXPECT_NEAR(p[1], 0, 2) << y;
    EXPECT_NEAR(p[2], red ? 0 : 255, 2) << y;
  }
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
}

TEST_F(ThreeDOutOpenGLTest, LinesFollowDrawLines) {
  for (const bool draw : {true, false}) {
    glClear(GL_COLOR_BUFFER_BIT);
    ThreeDOutParameters parameters;
    parameters.DrawLines = draw;
    ThreeDOut out(parameters);
    // y = 0.01 puts the line inside pixel row 128 rather than on its lower edge.
    out.AddLine(Vector3(-5, 0.01, 0), Vector3(5, 0.01, 0), kGreen);
    out.OpenGLOutLines();
    EXPECT_EQ(At(0, 0.01)[1], draw ? 255 : 0);
  }
}

TEST_F(ThreeDOutOpenGLTest, EllipsoidsRestoreLightingState) {
  struct Case {
    bool lighting, light0, light5;
  };
  for (const Case& c :
       {Case{false, true, false}, Case{true, false, true}, Case{false, false, false}}) {
    auto set = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_LIGHTING, c.lighting);
    set(GL_LIGHT0, c.light0);
    set(GL_LIGHT5, c.light5);
    ThreeDOut out;
    ThreeDOutEllipsoid e;
    e.Color = {255, 255, 255, 255};
    e.Scale = Vector3(3, 3, 3);
    out.AddEllipsoid(e);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    out.OpenGLOutEllipsoids();
    EXPECT_GT(LitPixels(), 1000);  // lit by lights 4 to 6
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), c.lighting);
    EXPECT_EQ(glIsEnabled(GL_LIGHT0), c.light0);
    // Light 4 was off before the call, so it must be off again.
    EXPECT_EQ(glIsEnabled(GL_LIGHT4), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_LIGHT5), c.light5);
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHT5);
}

TEST_F(ThreeDOutOpenGLTest, FaceSetsCompileOnceAndAgainAfterTranslate) {
  ThreeDOutParameters parameters;
  parameters.FacePrimitive = GL_QUADS;
  ThreeDOut out(parameters);
  const std::vector<Vector3> square = {Vector3(-2, -2, 0), Vector3(2, -2, 0), Vector3(2, 2, 0),
                                       Vector3(-2, 2, 0)};
  Vector<int> face(4);
  for (int i = 0; i < 4; ++i) face[i] = i;
  // A red 2 × 2 texture; the first set is textured, the second lit grey without normals.
  Image<unsigned char> red(2, 2, 3);
  for (unsigned i = 0; i < 12; i += 3)
    red.GetImageData()[i] = 255, red.GetImageData()[i + 1] = 0, red.GetImageData()[i + 2] = 0;
  out.AddIndexedFaceSet(square, {face}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}, red, "textured");
  std::vector<Vector3> right;
  for (const Vector3& v : square) right.push_back(v + Vector3(6, 0, 0));
  out.AddIndexedFaceSet(right, {face}, {}, {}, Image<unsigned char>(), "plain");

  // Generating and deleting one name shows the next free list name. If the second drawing compiled
  // new lists, the free name would move past before + 1.
  auto probeListName = [] {
    const GLuint name = glGenLists(1);
    glDeleteLists(name, 1);
    return name;
  };
  out.OpenGLOutIndexedFaceSets();
  EXPECT_EQ(At(0, 0), (std::vector<unsigned char>{255, 0, 0, 255}));
  // The plain set is lit grey, so its red channel is above zero.
  EXPECT_GT(At(6, 0)[0], 0);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLuint before = probeListName();
  out.OpenGLOutIndexedFaceSets();  // from the display lists: no new list
  EXPECT_LE(probeListName(), before + 1);
  EXPECT_EQ(At(0, 0), (std::vector<unsigned char>{255, 0, 0, 255}));

  // After Translate, the drawing must show the moved geometry at y = −5 and nothing at the old
  // place.
  out.Translate(Vector3(0, -5, 0));
  glClear(GL_COLOR_BUFFER_BIT);
  out.OpenGLOutIndexedFaceSets();
  EXPECT_EQ(At(0, 0)[0], 0);
  EXPECT_EQ(At(0, -5), (std::vector<unsigned char>{255, 0, 0, 255}));
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_BLEND);
}

TEST_F(ThreeDOutOpenGLTest, WorldAxesInRedGreenBlue) {
  ThreeDOutParameters parameters;
  parameters.WorldCoordinateSystemSize = 5;
  ThreeDOut out(parameters);
  // The 0.02 shift moves the axes off pixel edges; the x axis then runs along y = 0.02.
  glTranslated(0.02, 0.02, 0);
  out.OpenGLOutWorldCoordinateSystem();
  EXPECT_EQ(At(3, 0.02)[0], 255);
  EXPECT_EQ(At(0.02, 3)[1], 255);
  // x = 6 lies beyond the axis length of 5.
  EXPECT_EQ(At(6, 0.02)[0], 0);
  glLineWidth(1);

  // Default parameters draw no axes, as the zero lit pixels below show.
  ThreeDOutParameters none;
  ThreeDOut empty(none);
  glClear(GL_COLOR_BUFFER_BIT);
  empty.OpenGLOutWorldCoordinateSystem();
  EXPECT_EQ(LitPixels(), 0);
}

}  // namespace
}  // namespace TARV
