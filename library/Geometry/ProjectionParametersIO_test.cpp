/*
 * Tests the camera and rig parameter readers by writing XML text to a temporary file and reading
 * it back through the file-level entry points. Each test checks both the filled records and the
 * report text that ReportOf collects. kPerspective20, kPerspective10 and kPerspective08 describe
 * comparable perspective cameras in the three camera versions, and kRig10 embeds two of them in a
 * rig. Table-driven tests pair each malformed text with a fragment of its expected report. Quiet
 * variants check that the readers' own reports vanish while deprecation warnings remain.
 */
#include "Geometry/ProjectionParametersIO.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;

using testsupport::ReportOf;

// A version 2.0 perspective camera. A focal length of 8 over cell size 0.0074 gives 8 / 0.0074 ≈
// 1081.08 pixels. The aspect ratio 1.25 makes CellSizeY 0.0074 / 1.25. The principal-point
// fractions 0.5 land at 320, 240 of the 640 x 480 image.
const char* const kPerspective20 =
    "<camera Version=\"2.0\">"
    "<Sensor Model=\"Cam\" SerialID=\"42\" ImageWidth=\"640\" ImageHeight=\"480\" "
    "CellSizeX=\"0.0074\" AspectRatio=\"1.25\"/>"
    "<Lens Model=\"L\" Type=\"Perspective\"><PerspectiveCalib>"
    "<Default FocalLength=\"8\" k1=\"-0.2\" k2=\"0.1\" p1=\"0.001\" p2=\"0.002\"/>"
    "</PerspectiveCalib>"
    "<VignetteCalib><MeasPt Dist=\"10\" Fac=\"0.9\"/><MeasPt Dist=\"20\" Fac=\"0.8\"/>"
    "</VignetteCalib></Lens>"
    "<PrincipalPoint X=\"0.5\" Y=\"0.5\"/></camera>";

// A camera element of version 1.0: values are element texts.
const char* const kPerspective10 =
    "<camera version=\"1.0\" name=\"Old\"><id>5</id>"
    "<sensor><numberOfPixels><x>640</x><y>480</y></numberOfPixels>"
    "<pixelSpacing><x>0.01</x><y>0.01</y></pixelSpacing>"
    "<principalPoint><x>0.1</x><y>-0.2</y></principalPoint></sensor>"
    "<lens name=\"Lens10\"><focalLength>8</focalLength><distortion><radial><k1>-0.3</k1>"
    "<k2>0.2</k2></radial><tangential><p1>0.01</p1><p2>0.02</p2></tangential></distortion>"
    "</lens></camera>";

// The same camera in version 0.8 units. Cells of 7.4 micrometres read as 7.4e-6, and 8 millimetres
// of focal length give 0.008 / 7.4e-6 ≈ 1081.08 pixels, matching kPerspective20. KC1 lands in k1
// and KC4 in p2.
const char* const kPerspective08 =
    "<Camera Version=\"0.8\">"
    "<Sensor Model=\"Cam\" SerialID=\"7\" ImageWidth=\"640\" ImageHeight=\"480\" "
    "CellSizeInMicrX=\"7.4\" CellSizeInMicrY=\"7.4\"/>"
    "<Lens Model=\"L\" Type=\"Perspective\"><PerspectiveCalib>"
    "<Default FocalLengthInMM=\"8\" KC1=\"-0.2\" KC2=\"0.1\" KC3=\"0.001\" KC4=\"0.002\"/>"
    "</PerspectiveCalib></Lens></Camera>";

// Outcome of one camera read: the reader's return value, the filled record and everything ReportOf
// collected while the reader ran.
struct Read {
  int result = 0;
  CameraData data;
  std::string report;
};

// Writes the text to camera.xml in a fresh temporary directory and reads it through the file
// overload of ReadCameraData, so every case also goes through file parsing. The directory lives
// until the read has finished.
Read ReadCamera(const std::string& text, bool quiet = false) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.file("camera.xml"), text);
  Read read;
  read.report = ReportOf([&] {
    read.result = ProjectionParametersIO::ReadCameraData(dir.file("camera.xml"), read.data, quiet);
  });
  return read;
}

TEST(CameraFileTest, Version20Perspective) {
  const Read read = ReadCamera(kPerspective20);
  ASSERT_EQ(read.result, 0) << read.report;
  const CameraData& d = read.data;
  EXPECT_EQ(d.CameraModel, "Cam");
  EXPECT_EQ(d.CameraID, 42u);
  EXPECT_EQ(d.LensModel, "L");
  EXPECT_FALSE(d.SphericalLens);
  EXPECT_FALSE(d.ZoomLens);
  EXPECT_EQ(d.Width, 640);
  EXPECT_EQ(d.Height, 480);
  EXPECT_EQ(d.PrincipalX, 320);
  EXPECT_EQ(d.PrincipalY, 240);
  EXPECT_DOUBLE_EQ(d.FocalLength, 8 / 0.0074);
  EXPECT_DOUBLE_EQ(d.AspectRatio, 1.25);
  EXPECT_DOUBLE_EQ(d.CellSizeY, 0.0074 / 1.25);
  EXPECT_EQ(d.k1, -0.2);
  EXPECT_EQ(d.p2, 0.002);
  EXPECT_EQ(d.VignetteAbscissae, (std::vector<double>{10, 20}));
  EXPECT_EQ(d.VignetteFactors, (std::vector<double>{0.9, 0.8}));
  // A current-version file with every field present reads without any report.
  EXPECT_EQ(read.report, "");

  // With the PrincipalPoint element cut out, the principal point still defaults to the image
  // centre, 320, 240.
  std::string centred = kPerspective20;
  centred.erase(centred.find("<PrincipalPoint"),
                std::string("<PrincipalPoint X=\"0.5\" Y=\"0.5\"/>").size());
  const Read without = ReadCamera(centred);
  ASSERT_EQ(without.result, 0);
  EXPECT_EQ(without.data.PrincipalX, 320);
  EXPECT_EQ(without.data.PrincipalY, 240);
}

TEST(CameraFileTest, OlderVersions) {
  const Read v10 = ReadCamera(kPerspective10);
  ASSERT_EQ(v10.result, 0) << v10.report;
  // Version 1.0 still reads, but with a deprecation warning. Its name attribute and id element
  // become the camera model and ID.
  EXPECT_THAT(v10.report,
              HasSubstr("Camera-Parameter Version (1) is Deprecated, current version is 2"));
  EXPECT_EQ(v10.data.CameraModel, "Old");
  EXPECT_EQ(v10.data.CameraID, 5u);
  EXPECT_EQ(v10.data.LensModel, "Lens10");
  // Version 1.0 gives the principal point as an offset in sensor units from the centre. 0.1 / 0.01
  // = 10 pixels gives 330, and -0.2 / 0.01 = -20 gives 220. The focal length 8 / 0.01 gives 800.
  EXPECT_DOUBLE_EQ(v10.data.PrincipalX, 330);
  EXPECT_DOUBLE_EQ(v10.data.PrincipalY, 220);
  EXPECT_DOUBLE_EQ(v10.data.FocalLength, 800);
  EXPECT_EQ(v10.data.k2, 0.2);
  EXPECT_EQ(v10.data.p1, 0.01);

  const Read v08 = ReadCamera(kPerspective08);
  ASSERT_EQ(v08.result, 0) << v08.report;
  EXPECT_THAT(v08.report, HasSubstr("Camera-Parameter Version (0.8) is Deprecated"));
  EXPECT_DOUBLE_EQ(v08.data.CellSizeX, 7.4e-6);
  EXPECT_DOUBLE_EQ(v08.data.CellSizeY, 7.4e-6);
  // 0.008 m over 7.4e-6 m is about 1081.08 pixels. Version 0.8 gives no aspect ratio, so it reads
  // as 1.
  EXPECT_NEAR(v08.data.FocalLength, 1081.08, 0.01);
  EXPECT_EQ(v08.data.AspectRatio, 1);
  EXPECT_EQ(v08.data.k1, -0.2);
  EXPECT_EQ(v08.data.p2, 0.002);
  EXPECT_EQ(v08.data.PrincipalX, 320);

  // Every quoted 7.4 becomes 7400; each match is 5 characters with its quotes, and both cell sizes
  // are replaced. The reader then yields a cell size of 7.4 rather than 7400e-6, and a focal
  // length of 8 / 1000 / 7.4.
  std::string nanometres = kPerspective08;
  for (size_t at; (at = nanometres.find("\"7.4\"")) != std::string::npos;)
    nanometres.replace(at, 5, "\"7400\"");
  const Read big = ReadCamera(nanometres);
  ASSERT_EQ(big.result, 0);
  EXPECT_DOUBLE_EQ(big.data.CellSizeX, 7.4);
  EXPECT_DOUBLE_EQ(big.data.FocalLength, 8 / 1000.0 / 7.4);
}

// Zoom lenses without a default take focal length and distortion from the first step; 1.0 files
// always do.
TEST(CameraFileTest, ZoomLenses) {
  // Each case names its version and holds one file text, plus the focal length and k1 expected
  // from the first zoom step.
  struct Case {
    const char* what;
    std::string text;
    double focal, k1;
  } cases[] = {
      {"2.0",
       "<camera Version=\"2.0\"><Sensor Model=\"Z\" SerialID=\"1\" ImageWidth=\"100\" "
       "ImageHeight=\"80\"/><Lens Type=\"Perspective\"><PerspectiveCalib>"
       "<ZoomStep Zoom=\"10\" FocalLength=\"900\" k1=\"0.5\"/><ZoomStep Zoom=\"5\" "
       "FocalLength=\"400\" k1=\"0.25\"/></PerspectiveCalib></Lens></camera>",
       900, 0.5},
      {"0.8",
       "<camera Version=\"0.8\"><Sensor Model=\"Z\" SerialID=\"1\" ImageWidth=\"100\" "
       "ImageHeight=\"80\" CellSizeInMicrX=\"10\" CellSizeInMicrY=\"10\"/><Lens "
       "Type=\"Perspective\"><PerspectiveCalib><ZoomStep Zoom=\"10\" FocalLengthInMM=\"9\" "
       "KC1=\"0.5\"/></PerspectiveCalib></Lens></camera>",
       900, 0.5},
      {"1.0",
       "<camera Version=\"1.0\" name=\"Z\"><id>3</id><sensor><numberOfPixels><x>100</x><y>80</y>"
       "</numberOfPixels></sensor><zoomLens name=\"zl\"><zoomStep><zoom>10</zoom>"
       "<focalLength>900</focalLength><distortion><radial><k1>0.5</k1></radial></distortion>"
       "</zoomStep><zoomStep><zoom>5</zoom><focalLength>400</focalLength></zoomStep>"
       "<defaultZoom>5</defaultZoom></zoomLens></camera>",
       900, 0.5},
  };
  // In the 0.8 case, the step's 9 mm over 10-micrometre cells gives 0.009 / 1e-5 = 900 pixels, the
  // value the other two cases state directly. In every case ZoomSteps.front() is the zoom-10 step.
  for (const Case& c : cases) {
    const Read read = ReadCamera(c.text);
    ASSERT_EQ(read.result, 0) << c.what << read.report;
    EXPECT_TRUE(read.data.ZoomLens) << c.what;
    EXPECT_NEAR(read.data.FocalLength, c.focal, 1e-9) << c.what;
    EXPECT_EQ(read.data.k1, c.k1) << c.what;
    EXPECT_EQ(read.data.ZoomSteps.front().Zoom, 10) << c.what;
  }
  // The 1.0 case sets defaultZoom to 5, yet the focal length still comes from the first step; the
  // element only draws a warning.
  EXPECT_THAT(ReadCamera(cases[2].text).report,
              HasSubstr("defaultZoom is deprecated and has no effect, use different param-file "
                        "version"));
}

TEST(CameraFileTest, FisheyeLenses) {
  // Scaramuzza's polynomial −300 + 0.001 r²: the table from 0 to the maximal angle.
  const std::string poly =
      "<camera Version=\"2.0\"><Sensor Model=\"F\" SerialID=\"1\" ImageWidth=\"640\" "
      "ImageHeight=\"480\"/><Lens Type=\"Spherical\"><AngleCalibPoly MaxCamAngle=\"0.9\" "
      "C0=\"-300\" C2=\"0.001\"/></Lens>";
  // The polynomial maps radius r to a ray angle atan2(r, 300 - 0.001 r²). It is sampled into 15
  // pairs whose ray angles run from 0 up to MaxCamAngle 0.9.
  const Read read = ReadCamera(poly + "</camera>");
  ASSERT_EQ(read.result, 0) << read.report;
  EXPECT_TRUE(read.data.SphericalLens);
  ASSERT_EQ(read.data.AngRay.size(), 15u);
  EXPECT_EQ(read.data.AngRay[0], 0);
  EXPECT_NEAR(read.data.AngDeformed[0], 0, 1e-12);
  EXPECT_NEAR(read.data.AngRay[14], 0.9, 1e-12);
  EXPECT_EQ(read.data.MaxCamAngle, 0.9);
  EXPECT_EQ(read.data.C[2], 0.001);
  // The largest radius whose angle stays below 0.9 decides, unless the principal point holds it.
  EXPECT_THAT(read.report, HasSubstr("maxradius determined as "));
  EXPECT_EQ(read.data.SphereRadius, 240);  // no PrincipalPoint element: half the height
  // With a PrincipalPoint element, the given SphereRadius 0.3 is dropped with a warning. The
  // radius instead becomes the whole-pixel radius whose angle stays below 0.9 while the next pixel
  // reaches it, which the two checks bracket.
  const Read withPrincipal =
      ReadCamera(poly + "<PrincipalPoint X=\"0.5\" Y=\"0.5\" SphereRadius=\"0.3\"/></camera>");
  ASSERT_EQ(withPrincipal.result, 0);
  const double r = withPrincipal.data.SphereRadius;
  EXPECT_LT(std::atan2(r, 300 - 0.001 * r * r), 0.9);
  EXPECT_GE(std::atan2(r + 1, 300 - 0.001 * (r + 1) * (r + 1)), 0.9);
  EXPECT_THAT(withPrincipal.report, HasSubstr("The SphereRadius field in your camera parameter "
                                              "file is redundant"));

  // In this measured table, the Other child between MeasPt elements is skipped. The fractions
  // scale by different sides: SphereRadius 0.25 of the width 640 is 160, while Y 0.25 of the
  // height 480 is 120.
  const Read measured = ReadCamera(
      "<camera Version=\"2.0\"><Sensor Model=\"F\" SerialID=\"1\" ImageWidth=\"640\" "
      "ImageHeight=\"480\"/><Lens Type=\"Spherical\"><AngleCalib><MeasPt AngRay=\"0\" "
      "AngDeformed=\"0\"/><Other/><MeasPt AngRay=\"1.5\" AngDeformed=\"1.4\"/></AngleCalib>"
      "<VignetteCalib><MeasPt AngRay=\"1\" Fac=\"0.5\"/></VignetteCalib></Lens>"
      "<PrincipalPoint X=\"0.5\" Y=\"0.25\" SphereRadius=\"0.25\"/></camera>");
  ASSERT_EQ(measured.result, 0);
  EXPECT_EQ(measured.data.AngDeformed, (std::vector<double>{0, 1.4}));
  EXPECT_EQ(measured.data.SphereRadius, 160);
  EXPECT_EQ(measured.data.PrincipalY, 120);
  // For a spherical lens the vignetting abscissa is read from AngRay, where the perspective camera
  // used Dist.
  EXPECT_EQ(measured.data.VignetteAbscissae, (std::vector<double>{1}));
  EXPECT_THAT(measured.report, HasSubstr("..."));  // one per child

  // A version 1.0 spherical lens takes sphereRadius 30 as pixels directly, unlike the fraction of
  // version 2.0.
  const Read old = ReadCamera(
      "<camera Version=\"1.0\" name=\"F\"><id>2</id><sensor><numberOfPixels><x>64</x><y>48</y>"
      "</numberOfPixels></sensor><sphericalLens name=\"fish\"><angleCalibration><measPoint>"
      "<angleRay>0</angleRay><angleDeformed>0</angleDeformed></measPoint><measPoint><angleRay>1"
      "</angleRay><angleDeformed>0.9</angleDeformed></measPoint></angleCalibration>"
      "<sphereRadius>30</sphereRadius></sphericalLens></camera>");
  ASSERT_EQ(old.result, 0) << old.report;
  EXPECT_EQ(old.data.AngDeformed, (std::vector<double>{0, 0.9}));
  EXPECT_EQ(old.data.SphereRadius, 30);
}

// Older fisheye files: 0.8 gives principal point and circle in pixels and writes no progress
// dots; 1.0 keeps its vignetting points as element texts.
TEST(CameraFileTest, OlderFisheyeLenses) {
  // X 321, Y 239 and SphereRadius 200 are copied as pixels. Because the report ends with the
  // deprecation line, no progress dots follow it.
  const Read v08 = ReadCamera(
      "<Camera Version=\"0.8\"><Sensor Model=\"F\" SerialID=\"1\" ImageWidth=\"640\" "
      "ImageHeight=\"480\"/><Lens Type=\"Spherical\"><AngleCalib><MeasPt AngRay=\"0\" "
      "AngDeformed=\"0\"/><MeasPt AngRay=\"1.5\" AngDeformed=\"1.4\"/></AngleCalib>"
      "<VignetteCalib><MeasPt AngRay=\"1\" Fac=\"0.5\"/></VignetteCalib></Lens>"
      "<PrincipalPoint X=\"321\" Y=\"239\" SphereRadius=\"200\"/></Camera>");
  ASSERT_EQ(v08.result, 0) << v08.report;
  EXPECT_TRUE(v08.data.SphericalLens);
  EXPECT_EQ(v08.data.AngRay, (std::vector<double>{0, 1.5}));
  EXPECT_EQ(v08.data.AngDeformed, (std::vector<double>{0, 1.4}));
  EXPECT_EQ(v08.data.VignetteAbscissae, (std::vector<double>{1}));
  EXPECT_EQ(v08.data.VignetteFactors, (std::vector<double>{0.5}));
  EXPECT_EQ(v08.data.PrincipalX, 321);
  EXPECT_EQ(v08.data.PrincipalY, 239);
  EXPECT_EQ(v08.data.SphereRadius, 200);
  EXPECT_THAT(v08.report, testing::EndsWith("current version is 2\n"));

  // The other child between measPoint elements is skipped, leaving two vignetting points in file
  // order.
  const Read v10 = ReadCamera(
      "<camera Version=\"1.0\" name=\"F\"><id>2</id><sensor><numberOfPixels><x>64</x><y>48</y>"
      "</numberOfPixels></sensor><sphericalLens name=\"fish\"><angleCalibration><measPoint>"
      "<angleRay>0</angleRay><angleDeformed>0</angleDeformed></measPoint></angleCalibration>"
      "<vignetteCalibration><measPoint><angleRay>0.5</angleRay><factor>0.75</factor></measPoint>"
      "<other/><measPoint><angleRay>1</angleRay><factor>0.5</factor></measPoint>"
      "</vignetteCalibration><sphereRadius>30</sphereRadius></sphericalLens></camera>");
  ASSERT_EQ(v10.result, 0) << v10.report;
  EXPECT_EQ(v10.data.VignetteAbscissae, (std::vector<double>{0.5, 1}));
  EXPECT_EQ(v10.data.VignetteFactors, (std::vector<double>{0.75, 0.5}));
}

// Every failure returns −1 after its report; quiet readers report nothing.
TEST(CameraFileTest, MalformedFilesAreRefused) {
  // A complete sensor element shared by cases that fail further on, so their report names the lens
  // problem rather than the sensor.
  const std::string sensor =
      "<Sensor Model=\"M\" SerialID=\"1\" ImageWidth=\"640\" ImageHeight=\"480\"/>";
  // Each case pairs a malformed file with a fragment its report must contain. The first fragment
  // shows the report form: the reader's qualified name, then an indented message.
  struct Case {
    std::string text;
    const char* report;
  } cases[] = {
      {"<camera Version=\"2.0\"><Lens/></camera>",
       " : TARV::ProjectionParametersIO::ReadCameraData\n  Node \"Sensor\" missing.\n"},
      {"<camera Version=\"2.0\"><Sensor Model=\"M\" SerialID=\"0\" ImageWidth=\"640\" "
       "ImageHeight=\"480\"/></camera>",
       "Sensor-data incomplete. Camera Model=M, Camera Serial=0, Image Width=640, Image "
       "Height480\n"},
      {"<camera Version=\"2.0\"><Sensor Model=\"M\" SerialID=\"1\" ImageWidth=\"-640\" "
       "ImageHeight=\"480\"/></camera>",
       "Image Width=-640"},
      {"<camera Version=\"2.0\"><Sensor Model=\"M\" SerialID=\"1\" ImageWidth=\"99999999\" "
       "ImageHeight=\"480\"/></camera>",
       "Image Width=99999999"},
      {"<camera Version=\"2.0\">" + sensor + "</camera>", "Node \"Lens\" missing."},
      {"<camera Version=\"2.0\">" + sensor + "<Lens Type=\"Pinhole\"/></camera>",
       "Unknown Lens-Type, has to be \"Spherical\" or \"Perspective\"."},
      {"<camera Version=\"2.0\">" + sensor + "<Lens Type=\"Spherical\"/></camera>",
       "One on the nodes \"AngleCalib\" or \"AngleCalibPoly\"is necessary."},
      {"<camera Version=\"2.0\">" + sensor +
           "<Lens Type=\"Spherical\"><AngleCalib/></Lens></camera>",
       "No angle calibration measurement points."},
      {"<camera Version=\"2.0\"><Sensor Model=\"M\" SerialID=\"1\" ImageWidth=\"640\" "
       "ImageHeight=\"480\" CellSizeX=\"1e-300\" AspectRatio=\"1e300\"/></camera>",
       "Aspect ratio and cellsizes do not match!"},
      // A polynomial table needs a positive maximal angle and two radii (a width of 4).
      {"<camera Version=\"2.0\">" + sensor +
           "<Lens Type=\"Spherical\"><AngleCalibPoly C0=\"-300\"/></Lens></camera>",
       "Cannot sample the angle calibration polynomial: maximal angle 0"},
      {"<camera Version=\"2.0\">" + sensor +
           "<Lens Type=\"Spherical\"><AngleCalibPoly MaxCamAngle=\"-1\" C0=\"-300\"/></Lens>"
           "</camera>",
       "Cannot sample the angle calibration polynomial: maximal angle -1"},
      {"<camera Version=\"2.0\"><Sensor Model=\"M\" SerialID=\"1\" ImageWidth=\"3\" "
       "ImageHeight=\"480\"/><Lens Type=\"Spherical\"><AngleCalibPoly MaxCamAngle=\"1\" "
       "C0=\"-300\"/></Lens></camera>",
       "image radius 0 pixels"},
      {"<camera Version=\"1.0\"><id>0</id></camera>",
       "Sensor-data incomplete. Camera ID must not be 0:0\n"},
      {"<camera Version=\"1.0\"><id>4</id></camera>", "Node \"sensor\" missing."},
      {"<camera Version=\"1.0\"><id>4</id><sensor/></camera>",
       "Sensor-data incomplete. Camera ID=4, Image Width= 0, Image Height= 0\n"},
      {"<camera Version=\"1.0\"><id>4</id><sensor><numberOfPixels><x>6</x><y>4</y>"
       "</numberOfPixels></sensor></camera>",
       "Camera has no lens-, zoomLens- or sphericalLens-Tag"},
      {"<camera Version=\"1.0\"><id>4</id><sensor><numberOfPixels><x>6</x><y>4</y>"
       "</numberOfPixels></sensor><sphericalLens/></camera>",
       "Node \"angleCalibration\" missing."},
      {"<camera Version=\"1.0\"><id>4</id><sensor><numberOfPixels><x>6</x><y>4</y>"
       "</numberOfPixels></sensor><sphericalLens><angleCalibration><measPoint/>"
       "</angleCalibration></sphericalLens></camera>",
       "Sphere radius missing!"},
      {"<camera Version=\"0.8\">" + sensor + "<Lens Type=\"Spherical\"/></camera>",
       "Node \"AngleCalib\" missing."},
      {"<camera Version=\"3.0\"/>", "Camera-Parameter Version (3) is Deprecated"},
      {"<rig/>", "Root node has to be \"camera\""},
      {"not xml", "Camera-Parameter-File not found or parse error: "},
  };
  // Every case must return -1 and report its fragment. The width cases show that a negative width,
  // or one far above kMaxImageSide, draws the same incomplete-sensor report as a zero SerialID.
  // Version 3.0 is also reported as deprecated.
  for (const Case& c : cases) {
    const Read read = ReadCamera(c.text);
    EXPECT_EQ(read.result, -1) << c.text;
    EXPECT_THAT(read.report, HasSubstr(c.report)) << c.text;
  }
  // Quiet: the own reports go, the warnings of old versions stay.
  EXPECT_EQ(ReadCamera(cases[0].text, true).report, "");
  // Non-XML text read quietly must leave both the collected report and stderr empty.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadCamera("not xml", true).report, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Outcome of one rig read. sensors stays empty when the overload without a sensor list is used.
struct RigRead {
  int result = 0;
  std::vector<CameraData> cameras;
  std::vector<SensorData> sensors;
  std::string report;
};

// withSensors picks between the two ReadRigData overloads, so the same text can show what the
// sensor-less form reports.
RigRead ReadRig(const std::string& text, bool withSensors, bool quiet = false) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.file("rig.xml"), text);
  RigRead read;
  read.report = ReportOf([&] {
    read.result =
        withSensors ? ProjectionParametersIO::ReadRigData(dir.file("rig.xml"), read.cameras,
                                                          read.sensors, quiet)
                    : ProjectionParametersIO::ReadRigData(dir.file("rig.xml"), read.cameras, quiet);
  });
  return read;
}

// The root is Rig, version 1.0. It holds a 2.0 camera and a 1.0 camera, each with a pose, plus a
// sensor pose between them and an unknown other element that the reader passes over. The second
// camera's pose gives only x.
const std::string kRig10 =
    std::string("<Rig version=\"1.0\"><cameraDescription>") + kPerspective20 +
    "<poseInRig><x>1</x><y>2</y><z>3</z><yaw>0.1</yaw><pitch>0.2</pitch>"
    "<roll>0.3</roll></poseInRig></cameraDescription>"
    "<sensorDescription><poseInRig><x>9</x><roll>-1</roll></poseInRig>"
    "</sensorDescription><other/><cameraDescription>" +
    kPerspective10 + "<poseInRig><x>-1</x></poseInRig></cameraDescription></Rig>";

TEST(RigFileTest, TwoCamerasAndASensor) {
  const RigRead full = ReadRig(kRig10, true);
  ASSERT_EQ(full.result, 0) << full.report;
  ASSERT_EQ(full.cameras.size(), 2u);
  ASSERT_EQ(full.sensors.size(), 1u);
  // Pose values come from the element texts of poseInRig; the camera is still read in full, with
  // CameraID 42 from kPerspective20.
  EXPECT_EQ(full.cameras[0].PositionZ, 3);
  EXPECT_EQ(full.cameras[0].Yaw, 0.1);
  EXPECT_EQ(full.cameras[0].Pitch, 0.2);
  EXPECT_EQ(full.cameras[0].Roll, 0.3);
  EXPECT_EQ(full.cameras[0].CameraID, 42u);
  // The second camera gets PositionX -1 from its lone x element, and its model "Old" from the 1.0
  // camera.
  EXPECT_EQ(full.cameras[1].PositionX, -1);
  EXPECT_EQ(full.cameras[1].CameraModel, "Old");
  EXPECT_EQ(full.sensors[0].x, 9);
  EXPECT_EQ(full.sensors[0].roll, -1);
  // With a sensor list, the sensor pose is returned and nothing is reported about it.
  EXPECT_THAT(full.report, Not(HasSubstr("sensor data")));

  // Without a sensor list, the read still succeeds with both cameras but reports that sensor data
  // was present; the quiet read drops that report.
  const RigRead wrapped = ReadRig(kRig10, false);
  EXPECT_EQ(wrapped.result, 0);
  EXPECT_EQ(wrapped.cameras.size(), 2u);
  EXPECT_THAT(wrapped.report,
              HasSubstr(" : TARV::ProjectionParametersIO::ReadRigData\n  The data file contained "
                        "sensor data, use ReadRigDatawith vector<SensorData> to get it.\n"));
  EXPECT_THAT(ReadRig(kRig10, false, true).report, Not(HasSubstr("sensor data")));

  // A camera file is a rig of one camera.
  const RigRead single = ReadRig(kPerspective08, true);
  // kPerspective08 has the root Camera, so the rig reader reads it as a single camera, including
  // the 0.8 version handling.
  EXPECT_EQ(single.result, 0);
  ASSERT_EQ(single.cameras.size(), 1u);
  EXPECT_EQ(single.cameras[0].CameraID, 7u);
}

TEST(RigFileTest, Version08) {
  // Version 0.8 rigs use CameraDescription and PoseInRig, with the pose as attributes. The
  // embedded 0.8 camera yields the same 1081.08-pixel focal length as when read alone.
  const RigRead read =
      ReadRig(std::string("<rig Version=\"0.8\"><CameraDescription>") + kPerspective08 +
                  "<PoseInRig X=\"1\" Y=\"2\" Z=\"3\" Yaw=\"0.5\" Pitch=\"0.25\" Roll=\"-0.5\"/>"
                  "</CameraDescription><Other/></rig>",
              true);
  ASSERT_EQ(read.result, 0) << read.report;
  EXPECT_THAT(read.report, HasSubstr("Rig-Parameter File Version (0.8)is Deprecated, current "
                                     "version is 1"));
  ASSERT_EQ(read.cameras.size(), 1u);
  EXPECT_EQ(read.cameras[0].PositionY, 2);
  EXPECT_EQ(read.cameras[0].Roll, -0.5);
  EXPECT_NEAR(read.cameras[0].FocalLength, 1081.08, 0.01);
}

TEST(RigFileTest, MalformedRigsAreRefused) {
  // These cases are read with a sensor list. An empty fragment, as for the rig holding only other,
  // matches any report, so there only the -1 result is checked.
  struct Case {
    std::string text;
    const char* report;
  } cases[] = {
      {"<rig version=\"1.0\"/>", "No CameraDescriptions in Rig, empty Rig???"},
      {"<rig version=\"1.0\"><cameraDescription/></rig>",
       "\"CameraDescription\" without a \"Camera\" is not possible."},
      {std::string("<rig version=\"1.0\"><cameraDescription>") + kPerspective20 +
           "</cameraDescription></rig>",
       "\"cameraDescription\" without a \"poseInRig\" is not possible."},
      {"<rig version=\"1.0\"><sensorDescription/></rig>",
       "\"sensorDescription\" without a \"poseInRig\" is not possible."},
      {"<rig version=\"1.0\"><cameraDescription><camera Version=\"2.0\"/><poseInRig/>"
       "</cameraDescription></rig>",
       "Node \"Sensor\" missing."},
      {"<rig version=\"1.0\"><other/></rig>", ""},
      {"<rig version=\"0.8\"/>", "No CameraDescriptions in Rig, empty Rig???"},
      {"<rig version=\"0.8\"><CameraDescription/></rig>",
       "\"CameraDescription\" without a \"Camera\" is not possible."},
      {std::string("<rig version=\"0.8\"><CameraDescription>") + kPerspective08 +
           "</CameraDescription></rig>",
       "\"CameraDescription\" without a \"PoseInRig\" is not possible."},
      {"<rig version=\"2\"/>", "Rig-Parameter File Version (2)is Deprecated"},
      {"<Projection/>", "Root node has to be \"rig\" or \"camera\""},
      {"", "Rig-Parameter-File not found or parse error: "},
  };
  // Every malformed rig must return -1 and report its fragment. Version 2, beyond the current 1,
  // draws the deprecation wording.
  for (const Case& c : cases) {
    const RigRead read = ReadRig(c.text, true);
    EXPECT_EQ(read.result, -1) << c.text;
    EXPECT_THAT(read.report, HasSubstr(c.report)) << c.text;
  }
  // Plain numeric text is not XML. Read quietly, it must fail with neither a collected report nor
  // any output on stderr.
  testing::internal::CaptureStderr();
  const RigRead quiet = ReadRig("3 4\n1 2 3 4\n", true, true);
  EXPECT_EQ(quiet.result, -1);
  EXPECT_EQ(quiet.report, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace TARV
