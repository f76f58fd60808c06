/*
 * Checks how ThreeDOut turns what is added to it into stored scene elements and derived values. A
 * projection matrix plus image size and scale becomes a camera figure: four corner points, a
 * principal point and an up vector, placed at depth scale in front of the centre. Images are
 * copied into power-of-two textures whose region of interest holds the original pixels. Each kind
 * of element keeps its own identifier counter, which Clear resets only for face sets. Bounding
 * box, centre of points and Translate are checked against the stored elements, and the VRML
 * writers are checked against the translated positions.
 */
#include "Utils/ThreeDOut.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <numeric>
#include <sstream>

#include "Utils/ThreeDOutTestSupport.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using namespace threedout_test;

// With an identity rotation, each corner is (pixel − principal point) · s / f at depth s. The
// upper-left corner is (−320·2/500, −240·2/500, 2) = (−1.28, −0.96, 2). The right and lower edges
// use the last pixel index (639, 479), not the width or height. The expected name shows the blank
// and the dot replaced by underscores and an underscore put before the leading digit.
TEST(ThreeDOutTest, CameraFigureOfAnAxisAlignedCamera) {
  const double f = 500, cx = 320, cy = 240, s = 2;
  ThreeDOut out;
  const unsigned id =
      out.AddPMatrix(MakeP(MakeK(f, cx, cy), Matrix3x3<double>(MatrixIdentity), Vector3(0, 0, 0)),
                     640, 480, kRed, s, "3d cam.1");
  EXPECT_EQ(id, 0u);
  const ThreeDOutCamera& c = out.GetCameras().at(id);
  EXPECT_TRUE(NearV(c.UpperLeft, {-cx * s / f, -cy * s / f, s}, 1e-12));
  EXPECT_TRUE(NearV(c.UpperRight, {(639 - cx) * s / f, -cy * s / f, s}, 1e-12));
  EXPECT_TRUE(NearV(c.LowerLeft, {-cx * s / f, (479 - cy) * s / f, s}, 1e-12));
  EXPECT_TRUE(NearV(c.LowerRight, {(639 - cx) * s / f, (479 - cy) * s / f, s}, 1e-12));
  EXPECT_TRUE(NearV(c.PrincipalPoint, {0, 0, s}, 1e-12));
  EXPECT_TRUE(NearV(c.Up, {0, -s / 2, 0}, 1e-15));
  EXPECT_TRUE(NearV(c.Center, {0, 0, 0}, 0));
  EXPECT_EQ(c.Color, kRed);
  EXPECT_EQ(c.Name, "_3d_cam_1");
}

// For any pose the five figure points lie on the plane at distance `scale` in front of the
// camera and project back to their pixels.
TEST(ThreeDOutTest, CameraFigureLiesOnTheImagePlaneAndProjectsToItsPixels) {
  // A rotation and a principal point with no symmetry make the checks hold for a general pose, not
  // only for an axis-aligned one.
  const KMatrix K = MakeK(800, 300.5, 199.25);
  const Matrix3x3<double> R = EulerR(0.3, -0.7, 1.9);
  const Vector3 C(10, -4, 7);
  const PMatrix P = MakeP(K, R, C);
  const double scale = 3.5;
  ThreeDOut out;
  const ThreeDOutCamera& c = out.GetCameras().at(out.AddPMatrix(P, 640, 400, kRed, scale, ""));
  // The third column of R is the viewing axis in world coordinates, so the scalar product with
  // (point − C) is the depth in front of the centre.
  const Vector3 axis(R[0][2], R[1][2], R[2][2]);
  const struct {
    const Vector3* point;
    double x, y;
  } expected[] = {{&c.UpperLeft, 0, 0},
                  {&c.UpperRight, 639, 0},
                  {&c.LowerRight, 639, 399},
                  {&c.LowerLeft, 0, 399},
                  {&c.PrincipalPoint, 300.5, 199.25}};
  // Each figure point must sit at depth scale and project back through P onto its pixel. The last
  // pixel is (639, 399) for a 640×400 image.
  for (const auto& e : expected) {
    EXPECT_NEAR(axis.ScalarProduct(*e.point - C), scale, 1e-12);
    double x[3];
    // Homogeneous projection with the 3×4 matrix P. Dividing the first two rows by the third gives
    // the pixel.
    for (int i = 0; i < 3; ++i)
      x[i] = P[i][0] * (*e.point)[0] + P[i][1] * (*e.point)[1] + P[i][2] * (*e.point)[2] + P[i][3];
    EXPECT_NEAR(x[0] / x[2], e.x, 1e-8);
    EXPECT_NEAR(x[1] / x[2], e.y, 1e-8);
  }
  // Up is the second column of R scaled by −scale/2, so it points against increasing image y.
  EXPECT_TRUE(NearV(c.Up, Vector3(R[0][1], R[1][1], R[2][1]) * (-0.5 * scale), 1e-15));
}

// For a 1×1 image the last pixel index is 0 on both axes, so all four corners land on the same
// point.
TEST(ThreeDOutTest, OnePixelCameraHasOneCorner) {
  ThreeDOut out;
  const ThreeDOutCamera& c = out.GetCameras().at(out.AddPMatrix(
      MakeP(MakeK(100, 5, 5), EulerR(0.1, 0.2, 0.3), Vector3(1, 2, 3)), 1, 1, kRed, 1, "x"));
  for (const Vector3* p : {&c.UpperRight, &c.LowerLeft, &c.LowerRight})
    EXPECT_TRUE(NearV(*p, c.UpperLeft, 0));
}

// A default-constructed PMatrix makes AddPMatrix print the error to stdout. It still adds a
// camera, with every figure point finite and equal to the centre.
TEST(ThreeDOutTest, SingularCameraIsReportedAndAddedAtItsCentre) {
  ThreeDOut out;
  testing::internal::CaptureStdout();
  const unsigned id = out.AddPMatrix(PMatrix(), 10, 10, kRed, 1, "bad");
  const std::string report = testing::internal::GetCapturedStdout();
  EXPECT_THAT(report, HasSubstr("TARV::ThreeDOut::AddPMatrix"));
  EXPECT_THAT(report, HasSubstr("error computing iKRt."));
  const ThreeDOutCamera& c = out.GetCameras().at(id);
  for (const Vector3* p :
       {&c.UpperLeft, &c.UpperRight, &c.LowerLeft, &c.LowerRight, &c.PrincipalPoint})
    EXPECT_TRUE(std::isfinite((*p)[0]) && NearV(*p, c.Center, 0));
}

TEST(ThreeDOutTest, ImagesAreKeptInPowerOfTwoTextures) {
  const struct {
    unsigned width, height, channels, textureWidth, textureHeight;
  } cases[] = {{5, 3, 3, 8, 4}, {4, 4, 1, 4, 4}, {1, 9, 1, 1, 16}};
  for (const auto& c : cases) {
    std::vector<unsigned char> pixels(c.width * c.height * c.channels);
    std::iota(pixels.begin(), pixels.end(), 1);
    ThreeDOut out;
    const ThreeDOutImage& image =
        out.GetImages().at(out.AddImage({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, c.width,
                                        c.height, pixels.data(), c.channels, "img 1", true));
    const Image<unsigned char>& t = image.Texture;
    EXPECT_EQ(t.GetWidth(), c.textureWidth);
    EXPECT_EQ(t.GetHeight(), c.textureHeight);
    EXPECT_EQ(t.GetChannelCount(), c.channels);
    unsigned ulx, uly, lrx, lry;
    // The region of interest runs from (0, 0) to (width, height), and the loop below expects each
    // source pixel at the same position in the texture.
    t.GetROICorners(ulx, uly, lrx, lry);
    EXPECT_EQ(std::vector<unsigned>({ulx, uly, lrx, lry}),
              std::vector<unsigned>({0, 0, c.width, c.height}));
    for (unsigned y = 0; y < c.height; ++y)
      for (unsigned x = 0; x < c.width; ++x)
        for (unsigned ch = 0; ch < c.channels; ++ch)
          ASSERT_EQ(t.PixelValue<unsigned char>(x, y, ch),
                    pixels[(y * c.width + x) * c.channels + ch]);
    EXPECT_TRUE(image.Billboard);
    EXPECT_EQ(image.Name, "img_1");
  }
}

// Cameras, lines and face sets each number from 0. After Clear, the camera and line counters
// continue at 1 while the face-set counter starts again at 0.
TEST(ThreeDOutTest, IdentifiersRunOnAcrossClearExceptFaceSets) {
  ThreeDOut out;
  const PMatrix P = MakeP(MakeK(100, 50, 50), Matrix3x3<double>(MatrixIdentity), {0, 0, 0});
  const Image<unsigned char> none;
  EXPECT_EQ(out.AddPMatrix(P, 100, 100, kRed, 1, ""), 0u);
  EXPECT_EQ(out.AddLine({0, 0, 0}, {1, 1, 1}, kRed), 0u);
  EXPECT_EQ(out.AddIndexedFaceSet({{0, 0, 0}}, {}, {}, {}, none, ""), 0u);
  EXPECT_EQ(out.AddIndexedFaceSet({{0, 0, 0}}, {}, {}, {}, none, ""), 1u);
  ThreeDOutSphericalCamera fisheye;
  fisheye.RotationAngle = 1.0;
  out.AddSphericalCamera(fisheye);
  out.Clear();
  EXPECT_TRUE(out.GetCameras().empty());
  EXPECT_EQ(out.AddPMatrix(P, 100, 100, kRed, 1, ""), 1u);
  EXPECT_EQ(out.AddLine({0, 0, 0}, {1, 1, 1}, kRed), 1u);
  EXPECT_EQ(out.AddIndexedFaceSet({{0, 0, 0}}, {}, {}, {}, none, ""), 0u);
  // Spherical cameras survive.
  std::ostringstream os;
  // The spherical camera added before Clear is still written out, so Clear leaves spherical
  // cameras in place.
  out.VRMLOutSphericalCameras(os);
  EXPECT_THAT(os.str(), HasSubstr("\t Transform {"));
}

TEST(ThreeDOutTest, BoundingBox) {
  {
    ThreeDOut out;
    ThreeDOutEllipsoid e;
    e.Translation = Vector3(1, 2, 3);
    e.Scale = Vector3(0.5, 2, 1);
    // With these values the box is Translation ± 2 on every axis: x −1..3, y 0..4, z 1..5.
    e.RotationAngle = 0.7;  // neither the rotation nor EllipsoidScale enter the box
    out.AddEllipsoid(e);
    Vector3 min, max;
    out.GetBoundingBox(min, max);
    EXPECT_TRUE(NearV(min, {-1, 0, 1}, 0));
    EXPECT_TRUE(NearV(max, {3, 4, 5}, 0));
  }
  {
    // Cameras count with their centres only, images with their corners.
    ThreeDOut out;
    // Only the centre z = −50 enters the box. The figure at depth 100 would reach z = 50, beyond
    // the expected maximum of 9.
    out.AddPMatrix(MakeP(MakeK(10, 5, 5), Matrix3x3<double>(MatrixIdentity), {0, 0, -50}), 10, 10,
                   kRed, 100, "");
    out.AddPoint({1, -1, 0}, kRed);
    out.AddLine({-2, 0, 0}, {0, 7, 0}, kRed);
    const unsigned char grey[1] = {7};
    out.AddImage({0, 0, 9}, {1, 0, 9}, {0, 1, 9}, {1, 1, 9}, 1, 1, grey, 1, "", false);
    out.AddIndexedFaceSet({{0, 0, 0}, {3, 0, 0}, {0, 0, 2}}, {}, {}, {}, Image<unsigned char>(),
                          "");
    Vector3 min, max;
    out.GetBoundingBox(min, max);
    // The minimum comes from the line start x = −2, the point y = −1 and the camera z = −50. The
    // maximum comes from the face-set x = 3, the line end y = 7 and the image z = 9.
    EXPECT_TRUE(NearV(min, {-2, -1, -50}, 0));
    EXPECT_TRUE(NearV(max, {3, 7, 9}, 0));
  }
  {
    ThreeDOut out;
    out.AddSphericalCamera(ThreeDOutSphericalCamera());
    // Starting min and max at 1 shows that an empty box resets them to the origin instead of
    // leaving them untouched.
    Vector3 min(1, 1, 1), max(1, 1, 1);
    testing::internal::CaptureStdout();
    out.GetBoundingBox(min, max);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("TARV::ThreeDOut::GetBoundingBox\n  empty bounding box in threedout "
                          "object"));
    EXPECT_TRUE(NearV(min, {0, 0, 0}, 0));
    EXPECT_TRUE(NearV(max, {0, 0, 0}, 0));
  }
}

TEST(ThreeDOutTest, CenterOfPoints) {
  ThreeDOut out;
  testing::internal::CaptureStdout();
  // With no points, the result is the origin and a warning is printed.
  EXPECT_TRUE(NearV(out.GetCenterOfPoints(), {0, 0, 0}, 0));
  const std::string warning = testing::internal::GetCapturedStdout();
  EXPECT_THAT(warning, HasSubstr("Warning in "));
  EXPECT_THAT(warning, HasSubstr("The center of points cannot be determined, no points"));
  out.AddPoint({0, 0, 0}, kRed);
  out.AddPoint({2, 4, 6}, kGreen);
  testing::internal::CaptureStdout();
  // The mean of (0,0,0) and (2,4,6) is (1,2,3), and no warning is printed once points exist.
  EXPECT_TRUE(NearV(out.GetCenterOfPoints(), {1, 2, 3}, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ThreeDOutTest, TranslateMovesPositionsButNotDirections) {
  ThreeDOut out;
  const PMatrix P = MakeP(MakeK(100, 50, 40), EulerR(0.2, 0.1, -0.4), {1, 2, 3});
  out.AddPMatrix(P, 100, 80, kRed, 5, "");
  const ThreeDOutCamera before = out.GetCameras().at(0);
  out.AddIndexedFaceSet({{0, 0, 0}, {1, 2, 3}}, {}, {}, {}, Image<unsigned char>(), "");
  ThreeDOutSphericalCamera fisheye;
  fisheye.Position = Vector3(5, 5, 5);
  out.AddSphericalCamera(fisheye);
  const Vector3 offset(1, 0, 0);
  out.Translate(offset);

  const ThreeDOutCamera& after = out.GetCameras().at(0);
  EXPECT_TRUE(NearV(after.Center, before.Center + offset, 1e-15));
  EXPECT_TRUE(NearV(after.PrincipalPoint, before.PrincipalPoint + offset, 1e-15));
  EXPECT_TRUE(NearV(after.LowerRight, before.LowerRight + offset, 1e-15));
  // Up is a direction, so Translate leaves it unchanged while the centre and the corner points
  // move by the offset.
  EXPECT_TRUE(NearV(after.Up, before.Up, 0));

  Vector3 min, max;
  out.GetBoundingBox(min, max);
  // The box now spans the shifted face set, (1,0,0) to (2,2,3), and the shifted camera centre,
  // (1,2,3)+(1,0,0) = (2,2,3).
  EXPECT_TRUE(NearV(min, {1, 0, 0}, 0));
  EXPECT_TRUE(NearV(max, {2, 2, 3}, 0));
  std::ostringstream os;
  out.VRMLOutIndexedFaceSets(os);
  EXPECT_THAT(os.str(), HasSubstr("1 0 0, \n2 2 3 ]\n"));
  std::ostringstream spherical;
  out.VRMLOutSphericalCameras(spherical);
  // The spherical camera at (5,5,5) is written shifted by the offset.
  EXPECT_THAT(spherical.str(), HasSubstr("\t translation 6 5 5\n"));
}

}  // namespace
}  // namespace TARV
