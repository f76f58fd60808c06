/*
 * Checks the console text of cameras and rigs against exact strings or substrings. ConsoleText
 * writes a value to std::cout and captures it, so vectors, quaternions and matrices take their
 * console forms. Count counts occurrences of a part, overlapping ones included. RadialCamera is
 * the shared perspective camera with radial distortion and no pose, which is why its C and Q lines
 * read "invalid". The tests cover the empty rig, a single camera, the common part against the
 * perspective part, depth models, the spherical angle table and rigs that mix models.
 */
#include "Geometry/ProjectionText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "Geometry/CameraTestStub.h"
#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersProjective.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;

// The text printed on the console, where vectors and matrices use their console forms.
template <class T>
std::string ConsoleText(const T& value) {
  // Capture has to start before anything is written. The flush makes sure buffered text reaches
  // the capture before it is read back.
  testing::internal::CaptureStdout();
  std::cout << value;
  std::cout.flush();
  return testing::internal::GetCapturedStdout();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The next search starts at at + 1, not after the whole match, so overlapping matches count:
  // "aaa" holds "aa" twice.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

ProjectionParametersPerspective RadialCamera() {
  ProjectionParametersPerspective cam;
  cam.SetIdentifier("left");
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(800);
  cam.SetPrincipalPoint(320, 240);
  cam.SetDistortionRadial(-0.25, 0.5);
  return cam;
}

TEST(ProjectionTextTest, EmptyRigIsOneLine) {
  Projection rig;
  rig.SetIdentifier("front");
  // With no cameras the rig prints its identifier and the camera count with no separator between
  // them, then a single newline and nothing else.
  EXPECT_EQ(ConsoleText(rig), "Identifier: frontvecParameters_.size(): 0\n");
}

TEST(ProjectionTextTest, RadialCameraInARig) {
  Projection rig;
  rig.AddCamera(RadialCamera());
  // K is printed on its own so the expected text does not depend on the matrix print form. The
  // expected text puts the distortion line directly after it.
  const std::string K = ConsoleText(RadialCamera().GetK());
  // The order is rig header, class name, common part, perspective part. The last empty line closes
  // the camera.
  EXPECT_EQ(ConsoleText(rig),
            "Identifier: vecParameters_.size(): 1\n"
            "TARV::ProjectionParametersPerspective\n"
            "left\n"
            "C: invalid\n"
            "Q: invalid\n"
            "ImageSize:  640 x 480\n"
            "Principal:  320 x 240\n"
            "Aspectratio:1\n"
            "ProjectionParametersPerspective:\n"
            "C: invalid\n"
            "Q: invalid\n"
            "Skew: 0\n"
            "K:" +
                K +
                "Default distortion model:  kc1_: -0.25 kc2_: 0.5 kc3_: 0 kc4_: 0\n"
                "minZlocal: 0.1\n"
                "\n");
}

TEST(ProjectionTextTest, PoseAndBrownDistortion) {
  ProjectionParametersPerspective cam = RadialCamera();
  // The Brown model adds r0_ to the four coefficients; here r0_ is 0.5.
  cam.SetDistortionBrown(-0.25, 0.5, 0, 0, 0.5);
  cam.SetC(Vector3(1, 2, 3));
  cam.SetQ(Quaternion(0, 0, 0, 1));
  // Casting to the base reference selects the common-part operator, so the perspective part must
  // not appear.
  const std::string common = ConsoleText(static_cast<const ProjectionParametersBase&>(cam));
  EXPECT_THAT(common, HasSubstr("left\nC:[ 1 2 3 ] \nQ: [ 0 0 0 1  ]\nImageSize:  640 x 480\n"));
  EXPECT_THAT(common, Not(HasSubstr("ProjectionParametersPerspective:")));
  const std::string perspective = ConsoleText(cam);
  EXPECT_THAT(perspective, HasSubstr("ProjectionParametersPerspective:\nC:[ 1 2 3 ] \nQ: ["));
  EXPECT_THAT(perspective, HasSubstr("Browns distortion model:  kc1_: -0.25 kc2_: 0.5 kc3_: 0 "
                                     "kc4_: 0 r0_: 0.5\nminZlocal: 0.1\n\n"));
}

TEST(ProjectionTextTest, DepthCameraEndsWithItsModels) {
  // The depth camera is built from RadialCamera, so its text starts with the perspective part.
  ProjectionParametersPerspectiveDepth cam(RadialCamera());
  cam.SetIntensityCalibrationParameters({0.5, 0, 0});
  const std::string text = ConsoleText(cam);
  // rfind with start position 0 can only match at position 0, so this is a prefix check.
  EXPECT_EQ(text.rfind("ProjectionParametersPerspective:\nC: invalid\nQ: invalid\n", 0), 0u);
  EXPECT_THAT(text,
              HasSubstr("minZlocal: 0.1\n\n\nDepth Calibration Parameters:\nModel:Polynom\n"
                        "DepthCalibration:\n0 0 0 0 0 0 \n\nIntensity Calibration:\n0.5 0 0 \n"));

  // d holds 12 values: 0, then 500 to 5000 in steps of 500, then 8000.
  std::vector<double> d{0};
  for (int j = 1; j <= 10; ++j) d.push_back(500 * j);
  d.push_back(8000);
  cam.SetDepthCalibrationModel(DEPTH_MODEL_SPLINE);
  // With the spline model the knot points are printed under their own heading, with the same
  // twelve values.
  cam.SetDepthCalibrationParameters(d, 500.0f, 5000.0f);
  EXPECT_THAT(ConsoleText(cam),
              HasSubstr("Model:Spline\nDepthCalibration:\n"
                        "0 500 1000 1500 2000 2500 3000 3500 4000 4500 5000 8000 \n"
                        "Spline Knot Points:\n"
                        "0 500 1000 1500 2000 2500 3000 3500 4000 4500 5000 8000 \n"));

  // Another model number prints no model line; knots are printed for every model.
  cam.SetDepthCalibrationModel(5);
  const std::string other = ConsoleText(cam);
  EXPECT_THAT(other, Not(HasSubstr("Model:")));
  EXPECT_THAT(other, Not(HasSubstr("Spline Knot Points:")));
  // The parameter line is followed directly by the knot values, without a heading.
  EXPECT_THAT(other, HasSubstr("5000 8000 \n0 500 1000"));
}

TEST(ProjectionTextTest, SphericalCameraPrintsItsAngleTable) {
  ProjectionParametersSpherical cam;
  // A two-entry equidistant table with radius 300; a result of 0 means the table was accepted.
  ASSERT_EQ(cam.SetUndistortion({0, M_PI / 2}, {0, M_PI / 2}, 300), 0);
  const std::string text = ConsoleText(cam);
  // Only the leading digits of π/2 are checked, so the exact precision does not matter.
  EXPECT_EQ(text.rfind("ProjectionParametersSpherical:\nRadius: 300\nMaxCamAngle: 1.57", 0), 0u);
  EXPECT_THAT(text, HasSubstr("Coefficients:\n0 0\n1.57"));
  // The whole spherical part spans exactly six newline characters.
  EXPECT_EQ(Count(text, "\n"), 6u);
}

TEST(ProjectionTextTest, RigPrintsEachCameraByItsModel) {
  Projection rig;
  rig.AddCamera(RadialCamera());
  rig.AddCamera(ProjectionParametersPerspectiveDepth(RadialCamera()));
  ProjectionParametersSpherical spherical;
  spherical.SetUndistortion({0, M_PI / 2}, {0, M_PI / 2}, 300);
  rig.AddCamera(spherical);
  rig.AddCamera(testsupport::PinholeStub());
  const std::string text = ConsoleText(rig);
  EXPECT_THAT(text, HasSubstr("vecParameters_.size(): 4\nTARV::ProjectionParametersPerspective\n"));
  EXPECT_THAT(text, HasSubstr("\nTARV::ProjectionParametersPerspectiveDepth\n"));
  EXPECT_THAT(text, HasSubstr("\nTARV::ProjectionParametersSpherical\n"));
  // Both the perspective camera and the depth camera print the perspective part, so it appears
  // twice.
  EXPECT_EQ(Count(text, "ProjectionParametersPerspective:\n"), 2u);
  EXPECT_EQ(Count(text, "Depth Calibration Parameters:"), 1u);
  EXPECT_EQ(Count(text, "ProjectionParametersSpherical:\n"), 1u);
  // A model without a part of its own ends the text with its common part.
  const size_t stub = text.find("\nTARV::testsupport::PinholeStub\n");
  ASSERT_NE(stub, std::string::npos);
  // The stub has an empty identifier, which gives the empty line after the class name. Its pose is
  // unset, so C and Q read "invalid". As the last camera, it ends the text.
  EXPECT_EQ(text.substr(stub),
            "\nTARV::testsupport::PinholeStub\n\nC: invalid\nQ: invalid\n"
            "ImageSize:  0 x 0\nPrincipal:  0 x 0\nAspectratio:1\n");
}

// The simple spherical camera prints its values and rotation; the projective camera only names
// itself; the panorama models print their common part alone.
TEST(ProjectionTextTest, FurtherModelsInARig) {
  ProjectionParametersSphericalSimple simple;
  XMLIO io;
  // The simple spherical camera is read from an XML node built here: the version, image size and
  // rotation in the base child, then the offsets and steps as attributes.
  xmlNodePtr node = io.create("ProjectionParametersSphericalSimple");
  io.addAttribute(node, "Version", 1.0);
  xmlNodePtr base = io.addChildNode(node, "ProjectionParametersBase");
  io.addAttribute(io.addChildNode(base, "ImageSize"), "width", 200);
  io.addAttribute(io.getChild(base, "ImageSize"), "height", 100);
  io.addContent(io.addChildNode(base, "Rotation"), "0 0 0 1");
  io.addAttribute(node, "ThetaOffset", 0.5);
  io.addAttribute(node, "PhiOffset", -1.0);
  io.addAttribute(node, "DTheta", 0.02);
  io.addAttribute(node, "DPhi", 0.01);
  // 0 means XMLIn accepted the node.
  ASSERT_EQ(simple.XMLIn(node, io), 0);
  const std::string part = ConsoleText(simple);
  // The part prints phi before theta and dPhi before dTheta, which is not the order the attributes
  // were written in.
  EXPECT_EQ(part.rfind("ProjectionParametersSphericalSimple:\nImageSize: 200 x 100\n- phiOffset = "
                       "-1\n- thetaOffset = 0.5\n- dPhi = 0.01\n- dTheta = 0.02\n- R = ",
                       0),
            0u);
  // The rotation comes last, in its console form, and ends the part.
  EXPECT_EQ(part.substr(part.find("- R = ") + 6), ConsoleText(simple.GetRotation()));

  Projection rig;
  rig.AddCamera(simple);
  rig.AddCamera(ProjectionParametersProjective());
  rig.AddCamera(ProjectionParametersCylindric());
  const std::string text = ConsoleText(rig);
  EXPECT_EQ(Count(text, "ProjectionParametersSphericalSimple:\n"), 1u);
  EXPECT_THAT(text, HasSubstr("\nTARV::ProjectionParametersProjective\n"));
  // The projective camera prints only its own name line.
  EXPECT_EQ(Count(text, "\nProjectionParametersProjective:\n"), 1u);
  const size_t cylinder = text.find("\nTARV::ProjectionParametersCylindric\n");
  ASSERT_NE(cylinder, std::string::npos);
  // The default cylindric pose prints as a zero centre and an identity quaternion, where a default
  // perspective camera prints "invalid".
  EXPECT_EQ(text.substr(cylinder),
            "\nTARV::ProjectionParametersCylindric\n\nC:[ 0 0 0 ] \nQ: [ 0 0 0 1  ]\n"
            "ImageSize:  0 x 0\nPrincipal:  0 x 0\nAspectratio:1\n");
}

}  // namespace
}  // namespace TARV
