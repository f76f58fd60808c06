/*
 * Tests Projection::Load, which probes file kinds in order: projection file, camera or rig
 * parameter file, BBC free-d lens data, then a plain text 3x4 matrix. It checks which cameras each
 * kind yields, the image size guessed for a matrix, that failures keep or drop the rig's cameras,
 * and that probing prints only the final failure. Marker spherical cameras are placed in each rig
 * beforehand, so a successful load shows up as their replacement.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <sstream>
#include <string>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Common/FileHandling.h"
#include "Geometry/PMatrix.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;

// A rig holding one spherical camera, to see whether loading replaced it.
void AddMarkerCamera(Projection& rig) {
  // A 100x100 spherical camera whose presence in the camera count shows whether a load replaced
  // the rig.
  rig.AddSphericalCamera(Pose(), 100, 100, 50, 50, 40, 1);
}

// The text form of P = K · Rᵀ · [I | −C] with K = [f 0 cx; 0 f cy; 0 0 1], R = Rz(0.1).
std::string MatrixText(double cx, double cy, double f, const Vector3& C) {
  KMatrix K;
  K[0][0] = K[1][1] = f;
  K[0][2] = cx;
  K[1][2] = cy;
  RMatrix R;
  R.SetFromEulerAnglesXYZ(0, 0, 0.1);
  PMatrix P;
  P.Compose(K, R, C);
  std::ostringstream text;
  // The classic locale and 17 significant digits make the written numbers read back exactly,
  // whatever the global locale is.
  text.imbue(std::locale::classic());
  text.precision(17);
  // The first line gives the row and column counts, followed by the twelve entries row by row.
  text << "3 4\n";
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) text << P[i][j] << " ";
    text << "\n";
  }
  return text.str();
}

void WriteFile(const std::string& name, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // Load reads it.
  std::ofstream(name) << text;
}

TEST(ProjectionLoadTest, MatrixFileGivesOneCameraWithAGuessedSize) {
  struct Case {
    double cx, cy;
    unsigned width, height;
  };
  testsupport::TempDir dir;
  const std::string file = dir.file("camera.pmat");
  for (const Case& c :
       {Case{319.5, 239.5, 640, 480}, Case{317.4, 239.5, 632, 480}, Case{1.0, 0.2, 0, 0}}) {
    WriteFile(file, MatrixText(c.cx, c.cy, 800, Vector3(1, 2, 3)));
    Projection rig;
    AddMarkerCamera(rig);
    // Two markers, so a count of one afterwards proves the matrix camera replaced them.
    AddMarkerCamera(rig);
    testing::internal::CaptureStdout();
    ASSERT_EQ(rig.Load(file), 0) << c.cx;
    const std::string out = testing::internal::GetCapturedStdout();
    std::ostringstream message;
    message << "Read from PMatrix, image size is UNKNOWN, GUESSING: " << c.width << "x" << c.height
            << "\n";
    EXPECT_THAT(out, HasSubstr(message.str()));
    ASSERT_EQ(rig.GetNumCameras(), 1u);
    auto* cam = dynamic_cast<ProjectionParametersPerspective*>(rig.GetParameters(0));
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->GetImageWidth(), c.width);
    EXPECT_EQ(cam->GetImageHeight(), c.height);
    EXPECT_NEAR(cam->GetFocalLength(), 800, 1e-6);
    EXPECT_NEAR(cam->GetPrincipalX(), c.cx, 1e-6);
    EXPECT_NEAR(cam->GetC()[1], 2, 1e-9);
    // For a rotation about z by 0.1, entry [1][0] is sin 0.1, which shows the rotation survived
    // the decomposition of P.
    EXPECT_NEAR(cam->GetR()[1][0], std::sin(0.1), 1e-9);
  }
}

TEST(ProjectionLoadTest, ProjectionFileComesFirst) {
  testsupport::TempDir dir;
  Projection written;
  written.SetIdentifier("stereo");
  AddMarkerCamera(written);
  ProjectionParametersPerspective perspective;
  perspective.SetImageSize(64, 48);
  written.AddCamera(perspective);
  ASSERT_EQ(written.XMLWrite(dir.file("rig.proj")), 0);

  Projection rig;
  testing::internal::CaptureStdout();
  ASSERT_EQ(rig.Load(dir.file("rig.proj")), 0);
  // A projection file is recognised first, so the matrix fallback and its size guess never run.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("GUESSING")));
  EXPECT_EQ(rig.GetIdentifier(), "stereo");
  ASSERT_EQ(rig.GetNumCameras(), 2u);
  EXPECT_EQ(rig.GetParameters(1)->GetImageWidth(), 64u);
}

// Nothing usable, including matrices that are short, malformed or of another shape: the rig
// keeps its cameras.
TEST(ProjectionLoadTest, UnreadableFilesFail) {
  testsupport::TempDir dir;
  const std::string full = MatrixText(319.5, 239.5, 800, Vector3(1, 2, 3));
  // Each text fails every kind. The truncated matrix ends after eleven values. The -40 principal
  // point gives ⌊−37.5⌋ = −38, and −38 / 4 = −9.5 truncates to −9, so the guessed width is −72,
  // which GuessImageSize rejects.
  const std::string cases[] = {
      "",
      "hello world\n",
      "<?xml version=\"1.0\"?>\n<Projection Version=\"0.1\"><Bogus/></Projection>\n",
      full.substr(0, full.rfind(' ', full.size() - 3)),  // last element missing
      "3 4\n1 2 3 4\n5 6 x 8\n9 10 11 12\n",
      "3 4\n1 2 3 4\n5 6 1e999 8\n9 10 11 12\n",
      "2 4\n1 0 0 0\n0 1 0 0\n",
      "3 3\n1 0 0\n0 1 0\n0 0 1\n",
      "-3 4\n",
      MatrixText(-40, 239.5, 800, Vector3(0, 0, 0)),  // no image holds this principal point
  };
  int index = 0;
  for (const std::string& text : cases) {
    const std::string file = dir.file("case" + std::to_string(index++));
    WriteFile(file, text);
    Projection rig;
    AddMarkerCamera(rig);
    testing::internal::CaptureStdout();
    EXPECT_EQ(rig.Load(file), -1) << text;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr(" : TARV::Projection::Load\n  unable to load projection from "
                               "file : " +
                               file + " cwd=" + FileHandling::GetCwd() + "\n"))
        << text;
    EXPECT_THAT(out, Not(HasSubstr("GUESSING"))) << text;
    // A projection file whose reading failed part-way has lost its cameras; others keep them.
    if (text.find("<Projection") == std::string::npos) {
      EXPECT_EQ(rig.GetNumCameras(), 1u) << text;
    }
  }

  Projection rig;
  testing::internal::CaptureStdout();
  // A file that does not exist goes through every probe and fails with the same report.
  EXPECT_EQ(rig.Load(dir.file("missing.proj")), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("unable to load projection from file : " + dir.file("missing.proj")));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Overlapping matches count, because each search restarts one character after the previous hit.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A single perspective camera, 640x480 with focal length 800, embedded twice in the rig case
// below.
const char* const kCameraFile =
    "<camera Version=\"2.0\"><Sensor Model=\"Cam\" SerialID=\"42\" ImageWidth=\"640\" "
    "ImageHeight=\"480\"/><Lens Type=\"Perspective\"><PerspectiveCalib><Default "
    "FocalLength=\"800\" k1=\"-0.2\"/></PerspectiveCalib></Lens></camera>";

// Every kind of file the loader knows, each replacing the rig's cameras.
TEST(ProjectionLoadTest, ParameterFilesAndFreeDData) {
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::string text;
    unsigned cameras;
    double focal;  // of camera 0
    double x;      // centre of the last camera
    const char* message;
  } cases[] = {
      {"camera file", kCameraFile, 1, 800, 0, ""},
      {"rig file",
       std::string("<rig version=\"1.0\"><cameraDescription>") + kCameraFile +
           "<poseInRig><x>0</x></poseInRig></cameraDescription><sensorDescription><poseInRig/>"
           "</sensorDescription><cameraDescription>" +
           kCameraFile +
           "<poseInRig><x>0.5</x><yaw>0.1</yaw></poseInRig></cameraDescription></rig>",
       2, 800, 0.5, ""},
      {"free-d data",
       "{\nIdent 3\nCVec 4 0 0\nAVec 0 0 1\nUpVec 0 -1 0\nWidth 720\nHeight 576\n"
       "PixelSizeX 0.01\nPixelSizeY 0.01\nFocalLength 9\n}\n",
       1, 900, 4, "Read projection from BBC freed data: Identifier: vecParameters_.size(): 1\n"},
  };
  for (const Case& c : cases) {
    WriteFile(dir.file("file"), c.text);
    Projection rig;
    AddMarkerCamera(rig);
    AddMarkerCamera(rig);
    // Three markers, so each expected camera count shows the markers were replaced.
    AddMarkerCamera(rig);
    testing::internal::CaptureStdout();
    // Standard error is captured too, so any parser message during probing shows up as a non-empty
    // string.
    testing::internal::CaptureStderr();
    ASSERT_EQ(rig.Load(dir.file("file")), 0) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "") << c.what;
    EXPECT_THAT(out, Not(HasSubstr("Error in"))) << c.what;
    EXPECT_THAT(out, HasSubstr(c.message)) << c.what;
    ASSERT_EQ(rig.GetNumCameras(), c.cameras) << c.what;
    auto* cam = dynamic_cast<ProjectionParametersPerspective*>(rig.GetParameters(0));
    ASSERT_NE(cam, nullptr) << c.what;
    EXPECT_NEAR(cam->GetFocalLength(), c.focal, 1e-9) << c.what;
    EXPECT_NEAR(rig.GetC(c.cameras - 1)[0], c.x, 1e-12) << c.what;
  }
}

// Probing one kind after another leaves no trace: a matrix file loads without any parser
// message, and a file of no kind gets the loader's report alone.
TEST(ProjectionLoadTest, ProbingPrintsOnlyTheFinalFailure) {
  testsupport::TempDir dir;
  WriteFile(dir.file("camera.pmat"), MatrixText(319.5, 239.5, 800, Vector3(1, 2, 3)));
  WriteFile(dir.file("nothing"), "hello world\n");
  for (const char* name : {"camera.pmat", "nothing"}) {
    Projection rig;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    rig.Load(dir.file(name));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the unreadable file produces exactly one report; the matrix file loads with none.
    EXPECT_EQ(Count(out, "Error in"), std::string(name) == "nothing" ? 1u : 0u) << out;
    EXPECT_THAT(out, Not(HasSubstr("parse error"))) << name;
  }
}

TEST(ProjectionLoadTest, FisheyeCameraFile) {
  testsupport::TempDir dir;
  WriteFile(dir.file("fisheye.xml"),
            "<Camera Version=\"2.0\"><Sensor Model=\"F\" SerialID=\"1\" ImageWidth=\"640\" "
            "ImageHeight=\"480\"/><Lens Type=\"Spherical\"><AngleCalibPoly MaxCamAngle=\"0.9\" "
            "C0=\"-300\" C2=\"0.001\"/></Lens></Camera>");
  Projection rig;
  testing::internal::CaptureStdout();
  ASSERT_EQ(rig.Load(dir.file("fisheye.xml")), 0);
  // The captured output is read only to end the capture.
  testing::internal::GetCapturedStdout();
  auto* cam = dynamic_cast<ProjectionParametersSpherical*>(rig.GetParameters(0));
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->GetRadius(), 240);
  EXPECT_NEAR(cam->GetMaxCamAngle(), 0.9, 1e-12);
  // The ray at the maximal angle lands on the image circle.
  const HomgPoint2D p = cam->ProjectLocal(Vector3(std::sin(0.9), 0, std::cos(0.9)), false);
  // The ray at the maximal angle lands at 320, the middle of the 640-pixel width, plus the radius
  // of 240.
  EXPECT_NEAR(p[0], 320 + 240, 1e-6);
}

}  // namespace
}  // namespace TARV
