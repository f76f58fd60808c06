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

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;

// A rig holding one spherical camera, to see whether loading replaced it.
void AddMarkerCamera(Projection& rig) {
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
  text.imbue(std::locale::classic());
  text.precision(17);
  text << "3 4\n";
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) text << P[i][j] << " ";
    text << "\n";
  }
  return text.str();
}

void WriteFile(const std::string& name, const std::string& text) {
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
  EXPECT_EQ(rig.Load(dir.file("missing.proj")), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("unable to load projection from file : " + dir.file("missing.proj")));
}

}  // namespace
}  // namespace TARV
