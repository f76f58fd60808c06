/*
 * Checks the depth camera with gtest: each model's distortion and inverse on a 64 × 48 camera, the
 * two spline layouts, refused ranges, counts and non-finite depths, whole-image undistortion, the
 * intensity correction, copies, the factory, and XML writing and reading. Helpers build cameras
 * (MakeCamera), build a twelve-value anchored spline set (SplineParameters), evaluate one pixel on
 * a copy of the depth (Distorted, Undistorted), and write hand-made XML (DepthCameraFile,
 * WriteFile). Tests that provoke reports capture stdout, either to check the text or to keep it
 * out of the log.
 */
#include "Geometry/ProjectionParametersPerspectiveDepth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersFactory.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;

// 64 x 48 pixels, f = 50, principal point (32, 24).
ProjectionParametersPerspectiveDepth MakeCamera(int model) {
  // The 64 × 48 size set here is the only image shape UndistortDepthImage accepts for these
  // cameras.
  ProjectionParametersPerspectiveDepth cam(model);
  cam.SetImageSize(64, 48);
  cam.SetFocalLength(50);
  cam.SetPrincipalPoint(32, 24);
  return cam;
}

// The engine's layout: anchors 0 and 8000 around ten values over 500 … 7500 that lie 2 % above
// their knots.
std::vector<double> SplineParameters() {
  std::vector<double> d{0.0};
  // For the range 500 … 7500 the inner knots are 500 + 7000·j/9, so d1 = 510 and d10 = 7650. With
  // the anchors 0 and 8000 this gives twelve values, the default NrSplineParameters.
  for (int j = 0; j < 10; ++j) d.push_back(1.02 * (500.0 + 7000.0 * j / 9.0));
  d.push_back(8000.0);
  return d;
}

float Distorted(ProjectionParametersPerspectiveDepth& cam, double x, double y, float z) {
  // z is a copy, so the caller's depth is untouched and the corrected value is returned.
  cam.DistortDepth(HomgPoint2D(x, y, 1.0), z);
  return z;
}

float Undistorted(ProjectionParametersPerspectiveDepth& cam, double x, double y, float z) {
  cam.UndistortDepth(HomgPoint2D(x, y, 1.0), z);
  return z;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(name) << text;
}

TEST(DepthCameraTest, NewCameraLeavesDepthsAlone) {
  ProjectionParametersPerspectiveDepth cam;
  EXPECT_FALSE(cam.HasDepthDistortion());
  EXPECT_FALSE(cam.HasIntensityDistortion());
  EXPECT_EQ(cam.GetDepthCalibrationModel(), DEPTH_MODEL_POLYNOM);
  std::vector<double> d;
  cam.GetDepthCalibrationParameters(d);
  EXPECT_EQ(d, std::vector<double>(6, 0.0));
  // All six polynomial parameters are zero, so 1·z + 0 returns the depth exactly.
  EXPECT_EQ(Distorted(cam, 10, 20, 1234.5f), 1234.5f);
  // No distortion: the image is left alone before its size is even looked at.
  Image<float> image(3, 2, 1);
  image.GetImageDataArray()[1][2] = 42.0f;
  EXPECT_EQ(cam.UndistortDepthImage(image), 0);
  EXPECT_EQ(image.GetImageDataArray()[1][2], 42.0f);
}

TEST(DepthCameraTest, ConstructorsLayOutTheModel) {
  struct Case {
    int model;
    size_t parameters;
  };
  // Model 7 has no name, so its parameters are cleared while 7 is still stored as the model.
  for (const Case& c : {Case{DEPTH_MODEL_POLYNOM, 6}, Case{DEPTH_MODEL_LINEAR, 2},
                        Case{DEPTH_MODEL_SPLINE, 12}, Case{7, 0}}) {
    ProjectionParametersPerspectiveDepth cam(c.model);
    std::vector<double> d;
    cam.GetDepthCalibrationParameters(d);
    EXPECT_EQ(cam.GetDepthCalibrationModel(), c.model);
    EXPECT_EQ(d.size(), c.parameters) << "model " << c.model;
  }

  ProjectionParametersPerspective perspective;
  perspective.SetFocalLength(321);
  perspective.SetDistortionRadial(-0.1, 0.01);
  // Only the perspective part comes from the argument: focal length and radial distortion match,
  // while the depth range and parameters are the defaults.
  const ProjectionParametersPerspectiveDepth fromPerspective(perspective);
  EXPECT_EQ(fromPerspective.GetFocalLength(), 321);
  EXPECT_FALSE(fromPerspective.DoIntrinsicsDiffer(&perspective));
  EXPECT_FALSE(fromPerspective.HasDepthDistortion());
  EXPECT_EQ(fromPerspective.GetMaxDepth(), 7500.0f);
}

TEST(DepthCameraTest, LinearModelAndItsInverse) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_LINEAR);
  cam.SetDepthCalibrationParameters({10.0, 0.01}, 0.0f, 7500.0f);
  EXPECT_TRUE(cam.HasDepthDistortion());
  // 1000·(1 + 0.01) + 10 = 1020, and (1020 − 10)/1.01 = 1000 back.
  EXPECT_NEAR(Distorted(cam, 5, 5, 1000.0f), 1020.0f, 1e-3);
  EXPECT_NEAR(Undistorted(cam, 5, 5, 1020.0f), 1000.0f, 1e-3);
}

TEST(DepthCameraTest, PolynomialModelRoundTripsWithPixelTerms) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_POLYNOM);
  cam.SetDepthCalibrationParameters({12.0, -0.02, 0.05, -0.03, 2e-6, -1e-10}, 0.0f, 7500.0f);
  for (float z : {300.0f, 1500.0f, 4000.0f, 7000.0f}) {
    const float measured = Distorted(cam, 40, 7, z);
    // For z = 1500 this is 1470 + 12 + 2 − 0.21 + 4.5 − 0.3375 ≈ 1487.95.
    const double expected =
        (1 - 0.02) * z + 12 + 0.05 * 40 - 0.03 * 7 + 2e-6 * z * z - 1e-10 * double(z) * z * z;
    // The tolerance grows with z because the coefficients enter in float precision.
    EXPECT_NEAR(measured, expected, 1e-3 * z) << z;
    EXPECT_NEAR(Undistorted(cam, 40, 7, measured), z, 1e-3 * z) << z;
  }
}

TEST(DepthCameraTest, PolynomialInverseTakesTheRootClosestToTheMeasuredDepth) {
  // t − 1e-6·t³ = 100 has three real roots: about 101.0, 945 and −1046.
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_POLYNOM);
  // Only d5 is non-zero, so the inverse solves t − 1e-6·t³ = z'.
  cam.SetDepthCalibrationParameters({0, 0, 0, 0, 0, -1e-6}, 0.0f, 7500.0f);
  const float t = Undistorted(cam, 3, 4, 100.0f);
  EXPECT_NEAR(t - 1e-6 * t * t * t, 100.0, 1e-3);
  // 101.03 is the root closest to the measured 100; the others lie near 945 and −1046.
  EXPECT_NEAR(t, 101.03, 0.01);
  // Past the hump at z ≈ 385 there is only the negative root.
  const float far = Undistorted(cam, 3, 4, 1000.0f);
  // The curve peaks at t ≈ 577, so 1000 has only a negative preimage, and that root is returned
  // although it is negative.
  EXPECT_LT(far, -1000.0f);
  EXPECT_NEAR(far - 1e-6 * far * far * far, 1000.0, 1e-2);
}

TEST(DepthCameraTest, SplineIdentityLayout) {
  ProjectionParametersPerspectiveDepth cam(DEPTH_MODEL_SPLINE);
  std::vector<double> d;
  cam.GetDepthCalibrationParameters(d);
  const std::vector<double>& knots = cam.GetSplineKnots();
  ASSERT_EQ(d.size(), 12u);
  ASSERT_EQ(knots.size(), 12u);
  for (int j = 0; j < 11; ++j) {
    // With range 0 … 7500 and n = 12 the step is 7500/9, so d9 = 7500, d10 ≈ 8333.33, and the last
    // entry is set back to 7500.
    EXPECT_DOUBLE_EQ(d[j], 7500.0 * j / 9.0) << j;
    EXPECT_EQ(knots[j], d[j]) << j;
  }
  EXPECT_DOUBLE_EQ(d[9], 7500.0);
  EXPECT_NEAR(d[10], 8333.333, 1e-3);
  EXPECT_EQ(d[11], 7500.0);
  EXPECT_EQ(knots[11], 7500.0);
  // The identity data evaluates as the identity.
  for (float z : {0.0f, 400.0f, 3333.0f, 7400.0f}) {
    // Each value equals its knot, so both the spline and its inverse return the input to within
    // 0.01.
    EXPECT_NEAR(Distorted(cam, 1, 1, z), z, 1e-2) << z;
    EXPECT_NEAR(Undistorted(cam, 1, 1, z), z, 1e-2) << z;
  }

  cam.SetDepthCalibrationModel(DEPTH_MODEL_POLYNOM);
  std::vector<double> kept;
  cam.GetDepthCalibrationParameters(kept);
  // Switching to the polynomial model resizes to six and keeps the leading six spline values.
  EXPECT_EQ(kept, std::vector<double>(d.begin(), d.begin() + 6));
}

TEST(DepthCameraTest, SplineParametersUseTheAnchoredLayout) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_SPLINE);
  testing::internal::CaptureStdout();
  cam.SetDepthCalibrationParameters(SplineParameters(), 500.0f, 7500.0f);
  // Twelve values match NrSplineParameters, so no warning is printed.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("Check your parameters!")));
  const std::vector<double>& knots = cam.GetSplineKnots();
  ASSERT_EQ(knots.size(), 12u);
  EXPECT_EQ(knots[0], 0.0);
  EXPECT_DOUBLE_EQ(knots[1], 500.0);
  // 500 + 7000/9 ≈ 1277.778, while knots 0 and 11 copy the anchors 0 and 8000.
  EXPECT_NEAR(knots[2], 1277.778, 1e-3);
  EXPECT_DOUBLE_EQ(knots[10], 7500.0);
  EXPECT_EQ(knots[11], 8000.0);
  EXPECT_EQ(cam.GetMinDepth(), 500.0f);

  // The spline passes through its points and the inverse undoes it in between.
  EXPECT_NEAR(Distorted(cam, 0, 0, 500.0f), 510.0f, 1e-2);
  // At the knot 500 the value is 1.02·500 = 510, and at 7500 it is 7650.
  EXPECT_NEAR(Distorted(cam, 0, 0, 7500.0f), 7650.0f, 1e-1);
  for (float z : {800.0f, 2500.0f, 6100.0f}) {
    const float measured = Distorted(cam, 0, 0, z);
    // The inner points all lie on 1.02·z, so between them the spline follows that line and the
    // inverse recovers z.
    EXPECT_NEAR(measured, 1.02f * z, 1e-3 * z) << z;
    EXPECT_NEAR(Undistorted(cam, 0, 0, measured), z, 1e-3 * z) << z;
  }
}

TEST(DepthCameraTest, WrongSplineCountWarnsAndGoesOn) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_SPLINE);
  std::vector<double> d = SplineParameters();
  // With eleven values the call warns but takes them, and the knots are laid out over eleven
  // entries.
  d.pop_back();
  testing::internal::CaptureStdout();
  cam.SetDepthCalibrationParameters(d, 500.0f, 7500.0f);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Check your parameters!"));
  std::vector<double> taken;
  cam.GetDepthCalibrationParameters(taken);
  EXPECT_EQ(taken, d);
  EXPECT_EQ(cam.GetSplineKnots().size(), d.size());
  EXPECT_TRUE(std::isfinite(Distorted(cam, 0, 0, 3000.0f)));
  EXPECT_TRUE(std::isfinite(Undistorted(cam, 0, 0, 3000.0f)));

  // Too few values for any spline: depths stay as they are.
  testing::internal::CaptureStdout();
  // A single value leaves fewer than two spline points, so both directions return the input.
  cam.SetDepthCalibrationParameters({5.0}, 500.0f, 7500.0f);
  EXPECT_EQ(Distorted(cam, 0, 0, 3000.0f), 3000.0f);
  EXPECT_EQ(Undistorted(cam, 0, 0, 3000.0f), 3000.0f);
  // The warning printed by the single-value call is discarded.
  testing::internal::GetCapturedStdout();
}

TEST(DepthCameraTest, EqualDepthLimitsKeepThePreviousRange) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_SPLINE);
  cam.SetDepthCalibrationParameters(SplineParameters(), 500.0f, 7500.0f);
  const std::vector<double> knots = cam.GetSplineKnots();
  for (float limit : {3000.0f, std::numeric_limits<float>::infinity()}) {
    testing::internal::CaptureStdout();
    // Equal limits, finite or infinite, are reported; the earlier range and knots stay, so the
    // spline still scales by about 1.02, for example 2500 → 2550.
    cam.SetDepthCalibrationParameters(SplineParameters(), limit, limit);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Error in"));
    EXPECT_EQ(cam.GetMinDepth(), 500.0f);
    EXPECT_EQ(cam.GetMaxDepth(), 7500.0f);
    EXPECT_EQ(cam.GetSplineKnots(), knots);
    EXPECT_NEAR(Distorted(cam, 0, 0, 2500.0f), 2550.0f, 3.0f);
  }
}

TEST(DepthCameraTest, NonFiniteDepthsAreReportedAndPassThrough) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_SPLINE);
  cam.SetDepthCalibrationParameters(SplineParameters(), 500.0f, 7500.0f);
  for (float z :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    testing::internal::CaptureStdout();
    const float measured = Distorted(cam, 0, 0, z);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("Error:isnan or isinf failed for "));
    EXPECT_EQ(std::isnan(measured), std::isnan(z));
    EXPECT_EQ(std::isinf(measured), std::isinf(z));
    // Only DistortDepth prints for non-finite input; the inverse returns silently with the value
    // unchanged.
    const float corrected = Undistorted(cam, 0, 0, z);
    EXPECT_EQ(std::isnan(corrected), std::isnan(z));
  }
  // The report does not stop the image: finite pixels around a NaN are corrected.
  Image<float> image(64, 48, 1);
  float** rows = image.GetImageDataArray();
  for (unsigned y = 0; y < 48; ++y)
    for (unsigned x = 0; x < 64; ++x) rows[y][x] = 2040.0f;
  rows[3][4] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(cam.UndistortDepthImage(image), 0);
  EXPECT_TRUE(std::isnan(rows[3][4]));
  // On the inverse spline 2040/1.02 = 2000.
  EXPECT_NEAR(rows[3][5], 2000.0f, 2.0f);
}

TEST(DepthCameraTest, UndistortDepthImageMatchesThePixelForm) {
  for (int model : {DEPTH_MODEL_POLYNOM, DEPTH_MODEL_LINEAR, DEPTH_MODEL_SPLINE}) {
    ProjectionParametersPerspectiveDepth cam = MakeCamera(model);
    if (model == DEPTH_MODEL_SPLINE)
      cam.SetDepthCalibrationParameters(SplineParameters(), 500.0f, 7500.0f);
    else if (model == DEPTH_MODEL_LINEAR)
      cam.SetDepthCalibrationParameters({10.0, 0.01}, 0.0f, 7500.0f);
    else
      cam.SetDepthCalibrationParameters({12.0, -0.02, 0.05, -0.03, 2e-6, -1e-10}, 0.0f, 7500.0f);
    Image<float> image(64, 48, 1);
    float** rows = image.GetImageDataArray();
    // Depths run from 600 at (0, 0) to 7229 at (63, 47), inside every model's range.
    for (unsigned y = 0; y < 48; ++y)
      for (unsigned x = 0; x < 64; ++x) rows[y][x] = 600.0f + 100.0f * x + 7.0f * y;
    ASSERT_EQ(cam.UndistortDepthImage(image), 0);
    // The image path and the single-pixel path run the same code, so exact equality is expected at
    // every ninth column of every seventh row.
    for (unsigned y = 0; y < 48; y += 7)
      for (unsigned x = 0; x < 64; x += 9)
        EXPECT_EQ(rows[y][x], Undistorted(cam, x, y, 600.0f + 100.0f * x + 7.0f * y))
            << "model " << model << " at " << x << ", " << y;
  }
}

TEST(DepthCameraTest, UndistortDepthImageRefusesOtherShapes) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_LINEAR);
  cam.SetDepthCalibrationParameters({10.0, 0.01}, 0.0f, 7500.0f);
  struct Case {
    unsigned width, height, channels;
  };
  // Three channels, one column too few, and one row too many each fail the shape check, and the
  // first value stays 1020.
  for (const Case& c : {Case{64, 48, 3}, Case{63, 48, 1}, Case{64, 49, 1}}) {
    Image<float> image(c.width, c.height, c.channels);
    image.GetImageData()[0] = 1020.0f;
    EXPECT_EQ(cam.UndistortDepthImage(image), -1) << c.width << "x" << c.height;
    EXPECT_EQ(image.GetImageData()[0], 1020.0f);
  }
}

// cmin(z) = 100 + 0.01 z, cmax(z) = 1000 − 0.05 z, crad(r) = 1 − 0.001 r, sampled exactly.
void SetNormalization(ProjectionParametersPerspectiveDepth& cam) {
  std::vector<double> z, lo, hi, r, f;
  for (int k = 0; k < 8; ++k) {
    // Eight exact samples at depths 500, 1400, …, 6800 and radii 0, 40, …, 280, so the cubic fits
    // reproduce the linear coefficients.
    z.push_back(500.0 + 900.0 * k);
    lo.push_back(100 + 0.01 * z.back());
    hi.push_back(1000 - 0.05 * z.back());
    r.push_back(40.0 * k);
    f.push_back(1 - 0.001 * r.back());
  }
  // Samples without an intensity range or without a radial factor are left out.
  z.push_back(3000);
  lo.push_back(700);
  hi.push_back(700);
  r.push_back(100);
  f.push_back(0);
  cam.SetIntensityNormalizationParameters(z, lo, hi, r, f);
}

TEST(DepthCameraTest, IntensityModel) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_POLYNOM);
  SetNormalization(cam);
  ASSERT_EQ(cam.GetCmin().size(), 4u);
  ASSERT_EQ(cam.GetCrad().size(), 4u);
  EXPECT_NEAR(cam.GetCmin()[1], 0.01, 1e-6);
  EXPECT_NEAR(cam.GetCmax()[0], 1000, 1e-4);
  EXPECT_NEAR(cam.GetCrad()[1], -0.001, 1e-8);
  EXPECT_FALSE(cam.HasIntensityDistortion());  // every intensity parameter is zero
  cam.SetIntensityCalibrationParameters({2.0, 0.5, -0.25});
  EXPECT_TRUE(cam.HasIntensityDistortion());

  // Worked: radial = 0.95, A = 0.95·120 = 114, B = 0.95·900 = 855, t = 0.75 − 114/741 ≈ 0.596,
  // correction ≈ 3 + 0.298 − 0.089 ≈ 3.209, so the depth becomes about 1996.79 and undistorting
  // adds the correction back.
  const float z = 2000.0f, I = 0.75f, r = 50.0f;
  const double radial = 1 - 0.001 * r;
  const double A = radial * (100 + 0.01 * z), B = radial * (1000 - 0.05 * z);
  const double t = I - A / (B - A);
  const double correction = 3.0 + 0.5 * t - 0.25 * t * t;
  float depth = z;
  cam.DistortIntensity(depth, I, r);
  EXPECT_NEAR(depth, z - correction, 1e-3);
  cam.UnDistortIntensity(depth, I, r);
  EXPECT_NEAR(depth, z, 1e-3);
}

TEST(DepthCameraTest, IntensityNormalizationWithoutSamplesIsReported) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_POLYNOM);
  SetNormalization(cam);
  const std::vector<double> cmin = cam.GetCmin(), crad = cam.GetCrad();
  testing::internal::CaptureStdout();
  // The first sample has equal limits and the second an inverted range, and both radial factors
  // are zero, so nothing is fitted and the earlier cubics stay.
  cam.SetIntensityNormalizationParameters({1000, 2000}, {300, 400}, {300, 100}, {10, 20}, {0, 0});
  // The report names the function on one line and the message on the next.
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("TARV::ProjectionParametersPerspectiveDepth::"
                        "SetIntensityNormalizationParameters\n  "
                        "SetIntensityNormalizationParameters failed, no values"));
  EXPECT_EQ(cam.GetCmin(), cmin);
  EXPECT_EQ(cam.GetCrad(), crad);
}

TEST(DepthCameraTest, CopiesKeepEverything) {
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_SPLINE);
  cam.SetDepthCalibrationParameters(SplineParameters(), 500.0f, 7500.0f);
  SetNormalization(cam);
  cam.SetIntensityCalibrationParameters({0.5, 0.25, 0.125});
  // Clone returns a new object through the base pointer, owned here by unique_ptr.
  std::unique_ptr<ProjectionParametersBase> clone(cam.Clone());
  auto* copy = dynamic_cast<ProjectionParametersPerspectiveDepth*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetSplineKnots(), cam.GetSplineKnots());
  EXPECT_EQ(copy->GetCmax(), cam.GetCmax());
  EXPECT_EQ(copy->GetIntensityCalibrationParameters(), cam.GetIntensityCalibrationParameters());
  EXPECT_EQ(copy->GetMinDepth(), 500.0f);
  EXPECT_EQ(copy->GetFocalLength(), 50.0);
  for (float z : {900.0f, 5000.0f}) {
    // The copy prepares its splines from the same data, so the results match exactly.
    EXPECT_EQ(Distorted(*copy, 0, 0, z), Distorted(cam, 0, 0, z));
    EXPECT_EQ(Undistorted(*copy, 0, 0, z), Undistorted(cam, 0, 0, z));
  }

  // Assignment replaces the splines too.
  ProjectionParametersPerspectiveDepth other = MakeCamera(DEPTH_MODEL_SPLINE);
  // Before assignment, the identity spline of the fresh camera returns the input.
  EXPECT_NEAR(Distorted(other, 0, 0, 2000.0f), 2000.0f, 1e-2);
  other = cam;
  EXPECT_EQ(Distorted(other, 0, 0, 2000.0f), Distorted(cam, 0, 0, 2000.0f));
}

TEST(DepthCameraTest, FactoryCreatesTheModelByName) {
  ProjectionParametersFactory factory;
  std::unique_ptr<ProjectionParametersBase> cam(
      factory.Create("ProjectionParametersPerspectiveDepth"));
  // The factory creates the camera from its class name.
  EXPECT_NE(dynamic_cast<ProjectionParametersPerspectiveDepth*>(cam.get()), nullptr);
}

TEST(DepthCameraTest, XmlRoundTripOfASplineCamera) {
  testsupport::TempDir dir;
  ProjectionParametersPerspectiveDepth cam = MakeCamera(DEPTH_MODEL_SPLINE);
  cam.SetDepthCalibrationParameters(SplineParameters(), 500.0f, 7500.0f);
  SetNormalization(cam);
  cam.SetIntensityCalibrationParameters({0.5, 0.25, 0.125});
  ASSERT_EQ(cam.XMLWrite(dir.file("depth.xml")), 0);
  const std::string text = ReadFile(dir.file("depth.xml"));
  EXPECT_THAT(text, HasSubstr("<ProjectionParametersPerspectiveDepth Version=\"0.1\""));
  // The attribute order is as XMLOut writes it: Model, NrSplineParameters, then d0 = 0.
  EXPECT_THAT(text, HasSubstr("Model=\"DEPTH_MODEL_SPLINE\" NrSplineParameters=\"12\" d0=\"0\""));
  EXPECT_THAT(text, HasSubstr("k11=\"8000\" MinDepth=\"500\" MaxDepth=\"7500\""));
  EXPECT_THAT(text, HasSubstr("<IntensityCalibration i0=\"0.5\" i1=\"0.25\" i2=\"0.125\" cmin0="));

  ProjectionParametersPerspectiveDepth read;
  ASSERT_EQ(read.XMLRead(dir.file("depth.xml")), 0);
  EXPECT_EQ(read.GetDepthCalibrationModel(), DEPTH_MODEL_SPLINE);
  EXPECT_EQ(read.GetNrSplineParameters(), 12u);
  std::vector<double> d, expected;
  read.GetDepthCalibrationParameters(d);
  cam.GetDepthCalibrationParameters(expected);
  ASSERT_EQ(d.size(), expected.size());
  // A relative tolerance allows for the values passing through a text file.
  for (size_t j = 0; j < d.size(); ++j) EXPECT_NEAR(d[j], expected[j], 1e-6 * expected[j]);
  ASSERT_EQ(read.GetSplineKnots().size(), 12u);
  // The knots are read back from k0 … k11 rather than laid out again, so knot 2 keeps 1277.778.
  EXPECT_NEAR(read.GetSplineKnots()[2], 1277.778, 1e-3);
  EXPECT_EQ(read.GetMinDepth(), 500.0f);
  EXPECT_EQ(read.GetMaxDepth(), 7500.0f);
  EXPECT_TRUE(read.HasIntensityDistortion());
  EXPECT_NEAR(Distorted(read, 0, 0, 3000.0f), Distorted(cam, 0, 0, 3000.0f), 1e-2);
}

// A hand-written depth camera element around the given "DepthCalibration" attributes and
// "IntensityCalibration" element.
std::string DepthCameraFile(const std::string& depthAttributes, const std::string& intensity) {
  // Focallength and the empty ProjectionParametersBase element form the perspective part that
  // XMLIn must read successfully.
  return "<?xml version=\"1.0\"?>\n"
         "<ProjectionParametersPerspectiveDepth Version=\"0.1\" Focallength=\"50\">\n"
         "  <ProjectionParametersBase Version=\"0.2\"/>\n"
         "  <DepthCalibration " +
         depthAttributes + "/>\n" + intensity + "</ProjectionParametersPerspectiveDepth>\n";
}

TEST(DepthCameraTest, IntensityModelLeavesDepthWhereTheRangeVanishes) {
  // cmin(z) = 100 + z/8 and cmax(z) = 1000 − z/8 meet at z = 3600.
  testsupport::TempDir dir;
  // With no Model and no d attributes the camera stays polynomial with zero depth parameters, and
  // crad0 = 1 gives a radial factor of 1 at any r.
  WriteFile(dir.file("depth.xml"),
            DepthCameraFile("",
                            "<IntensityCalibration i0=\"1\" i1=\"1\" i2=\"1\" cmin0=\"100\" "
                            "cmin1=\"0.125\" cmax0=\"1000\" cmax1=\"-0.125\" crad0=\"1\"/>"));
  ProjectionParametersPerspectiveDepth cam;
  ASSERT_EQ(cam.XMLRead(dir.file("depth.xml")), 0);
  ASSERT_TRUE(cam.HasIntensityDistortion());
  float distorted = 3600.0f, undistorted = 3600.0f;
  cam.DistortIntensity(distorted, 0.5f, 10.0f);
  cam.UnDistortIntensity(undistorted, 0.5f, 10.0f);
  // At 3600 both cubics give 550, so B = A and both calls leave the depth unchanged.
  EXPECT_EQ(distorted, 3600.0f);
  EXPECT_EQ(undistorted, 3600.0f);
  // Elsewhere the correction applies: A = 325, B = 775 at z = 1800.
  const double t = 0.5 - 325.0 / 450.0;
  distorted = 1800.0f;
  cam.DistortIntensity(distorted, 0.5f, 10.0f);
  // With i = (1, 1, 1) the correction is 2 + t + t², about 1.827 for t ≈ −0.222.
  EXPECT_NEAR(distorted, 1800.0 - (2.0 + t + t * t), 1e-3);

  // Without a radial factor A = B = 0 at every depth.
  ProjectionParametersPerspectiveDepth noRadial = MakeCamera(DEPTH_MODEL_POLYNOM);
  // Empty radial arrays leave crad as constructed, and the expectation below is that A = B = 0, so
  // the depth stays 800.
  noRadial.SetIntensityNormalizationParameters(
      {500, 1500, 2500, 3500, 4500}, {100, 110, 120, 130, 140}, {200, 210, 220, 230, 240}, {}, {});
  noRadial.SetIntensityCalibrationParameters({1.0, 1.0, 1.0});
  ASSERT_TRUE(noRadial.HasIntensityDistortion());
  distorted = 800.0f;
  noRadial.DistortIntensity(distorted, 0.5f, 10.0f);
  EXPECT_EQ(distorted, 800.0f);
}

TEST(DepthCameraTest, XmlReadingEdgeCases) {
  testsupport::TempDir dir;
  const std::string file = dir.file("depth.xml");
  {
    // Equal limits keep the range; zero intensity parameters mean no intensity distortion.
    WriteFile(file, DepthCameraFile("Model=\"DEPTH_MODEL_LINEAR\" d0=\"10\" d1=\"0.01\" "
                                    "MinDepth=\"300\" MaxDepth=\"300\"",
                                    "<IntensityCalibration i0=\"0\" cmin0=\"5\" cmax0=\"9\"/>"));
    ProjectionParametersPerspectiveDepth cam;
    ASSERT_EQ(cam.XMLRead(file), 0);
    EXPECT_EQ(cam.GetDepthCalibrationModel(), DEPTH_MODEL_LINEAR);
    // The linear model reads d0 and d1 from the file, so 1000 maps to 1020.
    EXPECT_NEAR(Distorted(cam, 0, 0, 1000.0f), 1020.0f, 1e-3);
    // The equal limits 300/300 are refused, so the defaults 0 … 7500 remain.
    EXPECT_EQ(cam.GetMinDepth(), 0.0f);
    EXPECT_EQ(cam.GetMaxDepth(), 7500.0f);
    // The missing cmax1 … cmax3 read as 0, and every cubic is resized to four coefficients.
    EXPECT_EQ(cam.GetCmax(), (std::vector<double>{9, 0, 0, 0}));
    EXPECT_EQ(cam.GetIntensityCalibrationParameters(), std::vector<double>(3, 0.0));
    // i0 = 0 and the missing i1 and i2 read as 0, so the intensity part has no effect.
    EXPECT_FALSE(cam.HasIntensityDistortion());
  }
  {
    // Without "Model" six parameters are read; limits out of range are not taken.
    WriteFile(file, DepthCameraFile("d5=\"1e-9\" d6=\"4\" MinDepth=\"-5\" MaxDepth=\"900\"", ""));
    // Built as linear: without Model six d values are read and d6 is ignored. MinDepth −5 fails
    // the check, so MaxDepth 900 is not taken either.
    ProjectionParametersPerspectiveDepth cam(DEPTH_MODEL_LINEAR);
    ASSERT_EQ(cam.XMLRead(file), 0);
    std::vector<double> d;
    cam.GetDepthCalibrationParameters(d);
    EXPECT_EQ(d, (std::vector<double>{0, 0, 0, 0, 0, 1e-9}));
    EXPECT_EQ(cam.GetMinDepth(), 0.0f);
    EXPECT_EQ(cam.GetMaxDepth(), 7500.0f);
  }
  // Spline point counts no model can hold are refused.
  for (const char* count : {"-3", "2", "100000000"}) {
    WriteFile(
        file,
        DepthCameraFile(
            std::string("Model=\"DEPTH_MODEL_SPLINE\" NrSplineParameters=\"") + count + "\"", ""));
    ProjectionParametersPerspectiveDepth cam;
    testing::internal::CaptureStdout();
    EXPECT_EQ(cam.XMLRead(file), -1) << count;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("NrSplineParameters"));
  }
  // A missing perspective part fails.
  WriteFile(file,
            "<?xml version=\"1.0\"?>\n<ProjectionParametersPerspectiveDepth Version=\"0.1\"/>\n");
  // Without Focallength and the base child the perspective part cannot be read, so XMLRead returns
  // −1.
  ProjectionParametersPerspectiveDepth cam;
  testing::internal::CaptureStdout();
  EXPECT_EQ(cam.XMLRead(file), -1);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace TARV
