// Written scenes loaded by real VRML 2.0 readers: Coin's parser in this process, and view3dscene,
// which converts the scene (a reader that drops what it cannot parse) and renders it under the
// X display the tests run on.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLBillboard.h>
#include <Inventor/VRMLnodes/SoVRMLCone.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLPixelTexture.h>
#include <Inventor/VRMLnodes/SoVRMLPointSet.h>
#include <Inventor/VRMLnodes/SoVRMLSphere.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoSeparator.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
#include "Utils/ThreeDOut.h"
#include "Utils/ThreeDOutTestSupport.h"

extern char** environ;

namespace TARV {
namespace {

using testing::HasSubstr;
using namespace threedout_test;

// A rig of three colour cameras and a depth camera, side by side, looking down at a
// checkerboard one metre away (millimetres; camera y points down the image). The rig looks
// towards +z, where a viewer's default view is: faces of a VRML face set are seen from the side
// where their corners run counter-clockwise, and an image's pixels run clockwise for the
// cameras that see it.
struct Rig {
  const Vector3 view{0, -0.6, 0.8};   // optical axis
  const Vector3 down{0, -0.8, -0.6};  // image y
  const Vector3 right{-1, 0, 0};      // image x
  Vector3 board = view * 1000.0;      // centre of the board
};

Matrix3x3<double> RigRotation(const Rig& rig) {
  Matrix3x3<double> R;
  R.SetFromColumnVectors(rig.right, rig.down, rig.view);
  return R;
}

// 8 × 6 squares of 16 pixels, 60 mm each.
std::vector<unsigned char> Checkerboard(unsigned channels) {
  std::vector<unsigned char> pixels(128 * 96 * channels);
  for (unsigned y = 0; y < 96; ++y)
    for (unsigned x = 0; x < 128; ++x)
      for (unsigned c = 0; c < channels; ++c)
        pixels[(y * 128 + x) * channels + c] = ((x / 16 + y / 16) % 2) ? 235 : 20;
  return pixels;
}

void AddRig(ThreeDOut& out, const std::string& cameraName) {
  const Rig rig;
  const Matrix3x3<double> R = RigRotation(rig);
  const ColorRGBA colours[4] = {
      {220, 30, 30, 255}, {30, 160, 30, 255}, {40, 40, 230, 255}, {230, 160, 0, 200}};
  for (int i = 0; i < 4; ++i)
    out.AddPMatrix(MakeP(MakeK(600, 319.5, 239.5), R, Vector3(-300 + 200.0 * i, 0, 0)), 640, 480,
                   colours[i], 150, cameraName + std::to_string(i));

  const Vector3 u = rig.right * 240.0, v = rig.down * 180.0;
  const std::vector<unsigned char> rgb = Checkerboard(3);
  out.AddImage(rig.board - u - v, rig.board + u - v, rig.board - u + v, rig.board + u + v, 128, 96,
               rgb.data(), 3, "board \"view\" 1", false);
  // The inner corners, measured, each with an uncertainty ellipsoid, and the rays to the
  // board's outer corners from the first camera.
  for (int row = 1; row < 6; ++row)
    for (int col = 1; col < 8; ++col) {
      const Vector3 corner = rig.board - u - v + rig.right * (60.0 * col) + rig.down * (60.0 * row);
      out.AddPoint(corner - rig.view * 5.0, ColorRGBA{255, 0, 255, 255});
      if ((row + col) % 4 == 0) {
        ThreeDOutEllipsoid e;
        e.RotationAxis = Vector3(0, 0, 1);
        e.RotationAngle = 0.4;
        e.Scale = Vector3(12, 6, 4);
        e.Translation = corner;
        e.Color = ColorRGBA{255, 255, 0, 160};
        out.AddEllipsoid(e);
      }
    }
  for (double su : {-1.0, 1.0})
    for (double sv : {-1.0, 1.0})
      out.AddLine(Vector3(-300, 0, 0), rig.board + u * su + v * sv, ColorRGBA{90, 90, 90, 255});
}

// Everything the writer can write, in the styles given.
void AddEverythingElse(ThreeDOut& out, const std::string& textureFile) {
  const std::vector<unsigned char> grey = Checkerboard(1);
  out.AddImage({0, 300, 0}, {100, 300, 0}, {0, 300, 75}, {100, 300, 75}, 128, 96, grey.data(), 1,
               "label", true);
  ThreeDOutEllipsoid e;
  e.Scale = Vector3(10, 20, 30);
  e.Color = ColorRGBA{0, 200, 200, 100};
  out.AddCameraEllipsoid(e);

  Image<unsigned char> texture(10, 2, 3);
  texture.FillROIWithValue(128);
  const std::vector<Vector3> quad = {{0, 0, 500}, {100, 0, 500}, {100, 100, 500}, {0, 100, 500}};
  Vector<int> face(4);
  for (int i = 0; i < 4; ++i) face[i] = i;
  const std::vector<std::pair<float, float>> uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  out.AddIndexedFaceSet(quad, {face}, uv, {}, texture, "pixel texture");
  out.AddIndexedFaceSet(quad, {face}, uv, {}, texture, "image texture", textureFile, true);
  out.AddIndexedFaceSet(quad, {face}, {}, std::vector<float>(12, 0.0f), Image<unsigned char>(), "");
  for (int figure : {0, 1}) {
    ThreeDOutSphericalCamera fisheye;
    fisheye.Position = Vector3(-600, 0, 100.0 * figure);
    fisheye.RotationAngle = 3.3;
    fisheye.Size = 100;
    fisheye.Scale = 50;
    fisheye.FigureType = figure;
    fisheye.Color = ColorRGB{10, 20, 30};
    fisheye.Name = "fish.eye " + std::to_string(figure);
    out.AddSphericalCamera(fisheye);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- Coin -----------------------------------------------------------------------------------

std::string coinMessages;

void CollectCoinMessage(const SoError* error, void*) {
  coinMessages += error->getDebugString().getString();
  coinMessages += "\n";
}

int CountNodes(SoNode* root, SoType type) {
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  return search.getPaths().getLength();
}

class CoinReader : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SoDB::init();
    SoError::setHandlerCallback(CollectCoinMessage, nullptr);
    SoReadError::setHandlerCallback(CollectCoinMessage, nullptr);
    SoDebugError::setHandlerCallback(CollectCoinMessage, nullptr);
  }
  static void TearDownTestSuite() { SoDB::finish(); }
};

TEST_F(CoinReader, ParsesEveryStyleOfTheScene) {
  testsupport::TempDir dir;
  const struct {
    int cameraStyle, pointStyle;
    int lineSets, spheres;
  } cases[] = {
      // Line sets: 4 lines, the cameras' wire frames and axes, the first frustum of the fan.
      // Spheres: 9 ellipsoids, 4 × 1 camera ellipsoid, the camera centres, the points.
      {CS_WIREFRAME, PS_POINT, 4 + 4 + 1, 9 + 4},
      {CS_SOLID, PS_SPHERE, 4 + 1, 9 + 4 + 35},
      {CS_CENTER_AXIS, PS_BOX, 4 + 4, 9 + 4 + 4},
      {CS_WIREFRAME_CENTER_AXIS, PS_POINT, 4 + 8 + 1, 9 + 4 + 4}};
  for (const auto& c : cases) {
    ThreeDOutParameters p;
    p.CameraStyle = c.cameraStyle;
    p.PointStyle = c.pointStyle;
    p.PointSize = 3;
    p.WorldCoordinateSystemSize = 100;
    p.DrawCameraEllipsoids = true;
    ThreeDOut out(p);
    out.SetWriteViewpoints(true);
    AddRig(out, "7 cam \"{Shape}\" ");
    AddEverythingElse(out, dir.file("tex\"ture.png"));
    const std::string file = dir.file("scene" + std::to_string(c.cameraStyle) + ".wrl");
    testing::internal::CaptureStdout();
    ASSERT_EQ(out.VRMLOut(file), 0);
    testing::internal::GetCapturedStdout();

    coinMessages.clear();
    SoInput in;
    ASSERT_TRUE(in.openFile(file.c_str()));
    SoSeparator* root = SoDB::readAll(&in);
    ASSERT_NE(root, nullptr) << coinMessages;
    root->ref();
    EXPECT_EQ(coinMessages, "") << "camera style " << c.cameraStyle;
    EXPECT_EQ(CountNodes(root, SoVRMLViewpoint::getClassTypeId()), 4);
    EXPECT_EQ(CountNodes(root, SoVRMLPixelTexture::getClassTypeId()), 1);
    EXPECT_EQ(CountNodes(root, SoVRMLImageTexture::getClassTypeId()), 1);
    EXPECT_EQ(CountNodes(root, SoVRMLBillboard::getClassTypeId()), 1);
    EXPECT_EQ(CountNodes(root, SoVRMLText::getClassTypeId()), 2);
    EXPECT_EQ(CountNodes(root, SoVRMLIndexedLineSet::getClassTypeId()), c.lineSets);
    EXPECT_EQ(CountNodes(root, SoVRMLSphere::getClassTypeId()), c.spheres) << c.cameraStyle;
    EXPECT_EQ(CountNodes(root, SoVRMLPointSet::getClassTypeId()), c.pointStyle == PS_POINT);
    root->unref();
  }
}

// --- view3dscene ----------------------------------------------------------------------------

/// Runs view3dscene with the arguments, standard output into `output`; its exit status.
int RunViewer(const std::vector<std::string>& arguments, const std::string& output) {
  std::vector<char*> argv;
  std::string program = "view3dscene";
  argv.push_back(&program[0]);
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (output + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "view3dscene", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(View3dsceneReader, ConvertsAndRendersTheRig) {
  testsupport::TempDir dir;
  ThreeDOutParameters p;
  p.CameraStyle = CS_WIREFRAME_CENTER_AXIS;
  p.PointStyle = PS_SPHERE;
  p.PointSize = 4;
  p.WorldCoordinateSystemSize = 100;
  ThreeDOut out(p);
  AddRig(out, "cam.");
  const std::string scene = dir.file("rig.wrl");
  ASSERT_EQ(out.VRMLOut(scene), 0);

  // The viewer drops a scene it cannot parse as a whole: its conversion must hold every node.
  const std::string converted = dir.file("converted.wrl");
  ASSERT_EQ(RunViewer({"--write", scene}, converted), 0) << ReadFile(converted + ".err");
  const std::string text = ReadFile(converted);
  EXPECT_EQ(Count(text, "IndexedLineSet"), 4 + 4 + 4);
  EXPECT_EQ(Count(text, "Sphere"), 35 + 9 + 4);  // points, ellipsoids, camera centres
  EXPECT_THAT(text, HasSubstr("board__view__1"));

  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display to render on";
  const std::string shot = dir.file("rig.png");
  ASSERT_EQ(RunViewer({scene, "--screenshot", "0", shot, "--geometry", "800x600"},
                      dir.file("render.log")),
            0);
  Image<unsigned char> image;
  ASSERT_EQ(ImageIO::Load(shot, image), 0);
  ASSERT_EQ(image.GetWidth(), 800u);
  // The board's black and white squares and every camera's colour must be on screen.
  int dark = 0, light = 0, red = 0, green = 0, blue = 0;
  for (unsigned y = 0; y < image.GetHeight(); ++y)
    for (unsigned x = 0; x < image.GetWidth(); ++x) {
      const int r = image.PixelValue<unsigned char>(x, y, 0);
      const int g = image.PixelValue<unsigned char>(x, y, 1);
      const int b = image.PixelValue<unsigned char>(x, y, 2);
      if (r < 30 && g < 30 && b < 30) ++dark;
      if (r > 200 && g > 200 && b > 200) ++light;
      if (r > 150 && g < 80 && b < 80) ++red;
      if (g > 120 && r < 80 && b < 80) ++green;
      if (b > 150 && r < 80 && g < 80) ++blue;
    }
  EXPECT_GT(light, 2000);
  EXPECT_GT(dark, 2000);
  EXPECT_GT(red, 50);
  EXPECT_GT(green, 50);
  EXPECT_GT(blue, 50);
  if (const char* keep = getenv("KOV_KEEP_SCREENSHOT"))
    std::ofstream(keep, std::ios::binary) << ReadFile(shot);
}

}  // namespace
}  // namespace TARV
