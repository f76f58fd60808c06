#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "OpenGLFramework/Base/GLTestContext.h"
#include "Tools/calibration/engine/BoardShading.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"
#include "Tools/calibration/engine/LensBlur.h"

using namespace TARV;

namespace KOV {
namespace {

/// A pixel whose 3 x 3 neighbourhood is wholly inside or wholly outside the mask.
bool AwayFromBorder(const Image<unsigned char>& mask, unsigned x, unsigned y) {
  if (x == 0 || y == 0 || x + 1 >= mask.GetWidth() || y + 1 >= mask.GetHeight()) return false;
  const bool centre = mask.GetImageDataArray()[y][x] != 0;
  for (unsigned j = y - 1; j <= y + 1; ++j)
    for (unsigned i = x - 1; i <= x + 1; ++i)
      if ((mask.GetImageDataArray()[j][i] != 0) != centre) return false;
  return true;
}

struct Agreement {
  double maxDifference = 0.0;
  unsigned compared = 0;
  unsigned maskMismatches = 0;
};

/// Renders the image in software and through OpenGL and compares them at every pixel inside
/// both masks.
Agreement Compare(DepthCalibration& dc, unsigned image, bool applyDepthModel, bool allValid) {
  Image<float> sw, gl;
  Image<unsigned char> swMask, glMask;
  Agreement a;
  dc.SetSoftwareRendering(true);
  EXPECT_EQ(dc.Render_(image, sw, swMask, applyDepthModel, allValid, true), 0);
  dc.SetSoftwareRendering(false);
  EXPECT_EQ(dc.Render_(image, gl, glMask, applyDepthModel, allValid, true), 0);
  EXPECT_TRUE(dc.offscreenReady.load());
  EXPECT_EQ(gl.GetWidth(), sw.GetWidth());
  EXPECT_EQ(gl.GetHeight(), sw.GetHeight());
  EXPECT_EQ(glMask.GetWidth(), sw.GetWidth());
  if (gl.GetWidth() != sw.GetWidth() || gl.GetHeight() != sw.GetHeight() ||
      glMask.GetWidth() != sw.GetWidth() || glMask.GetHeight() != sw.GetHeight())
    return a;
  for (unsigned y = 0; y < sw.GetHeight(); ++y)
    for (unsigned x = 0; x < sw.GetWidth(); ++x) {
      if (AwayFromBorder(swMask, x, y) &&
          (swMask.GetImageDataArray()[y][x] != 0) != (glMask.GetImageDataArray()[y][x] != 0))
        ++a.maskMismatches;
      if (swMask.GetImageDataArray()[y][x] == 0 || glMask.GetImageDataArray()[y][x] == 0) continue;
      ++a.compared;
      a.maxDifference = std::max<double>(
          a.maxDifference, std::fabs(sw.GetImageDataArray()[y][x] - gl.GetImageDataArray()[y][x]));
    }
  return a;
}

/// A board of 5 x 4 inner corners of 40 mm (unless told otherwise) seen from 900 mm by a camera
/// with radial distortion, as an intensity image (0) and a depth image (1).
void DistortedScene(DepthCalibration& dc, unsigned w, unsigned h, int cornersX = 5,
                    int cornersY = 4, double square = 40.0, double distance = 900.0) {
  dc.SetCheckerboard(cornersX, cornersY, square, true);
  dc.SetDepthErrorModel(DEPTH_MODEL_LINEAR);
  ProjectionParametersPerspective camera = test::PerspectiveCamera(w, h, 0.9 * w);
  camera.SetDistortionRadial(-0.15, 0.05);
  dc.AddIntrinsics(test::Rig(camera));
  dc.AddPose(test::Rotation(0.25, -0.2),
             test::CentreFacingBoard(cornersX, cornersY, square, distance));
  const int intensity = dc.AddIntensityParameters({12.0, 0.1});
  const int depth = dc.AddDepthParameters({0.0, 0.0});
  dc.AddImage("distorted-intensity.png", CornerList(20), false, false, true, 0, 0, intensity, -1);
  dc.AddImage("distorted-depth.png", CornerList(20), true, false, true, 0, 0, depth, -1);
}

/// The two scenes the renderers are compared on: a time-of-flight frame of 176 x 144 pixels
/// (depth image 0, intensity image 1) or the distorted perspective camera of 320 x 240 pixels
/// (intensity image 0, depth image 1).
void AgreementScene(DepthCalibration& dc, bool tof) {
  if (tof)
    test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  else
    DistortedScene(dc, 320, 240);
}

/// A time-of-flight camera as on the sample rig (176 x 144 pixels, focal length 196, principal
/// point off centre, radial distortion) seeing a board of 9 x 6 inner corners of 40 mm from
/// 820 mm, pitched and turned as in the sample's shots: depth image 0 with a linear model
/// d' = 1.01 d + 10 mm. The board's depth changes by about 2 mm per pixel.
void SampleTimeOfFlightScene(DepthCalibration& dc) {
  dc.SetCheckerboard(9, 6, 40.0, true);
  dc.SetDepthErrorModel(DEPTH_MODEL_LINEAR);
  ProjectionParametersPerspectiveDepth camera(DEPTH_MODEL_LINEAR);
  KMatrix K;
  K[0][0] = K[1][1] = 196.0;
  K[0][2] = 87.3;
  K[1][2] = 73.9;
  camera.SetK(K);
  camera.SetImageSize(176, 144);
  camera.SetDistortionRadial(-0.06, 0.01);
  dc.AddIntrinsics(test::Rig(camera));
  const RMatrix R = test::Rotation(0.42, -0.2);
  dc.AddPose(R, test::CentreFacingBoard(9, 6, 40.0, 0.0) - R * Vector3(0.0, 0.0, 820.0));
  const int depth = dc.AddDepthParameters({10.0, 0.01});
  dc.AddImage("sample-tof-depth.kov", CornerList(54), true, false, true, 0, 0, depth, -1);
}

struct Point {
  double x, y;
};

/// Where the camera model sees the board for one image. A camera without lens distortion is
/// drawn directly; one with distortion is drawn through an ideal camera of the image's size
/// covering the undistorted extent (Ku), and its image point (x, y) lies at
/// q = Ku K^-1 undistort(x, y) of that frame.
class CameraView {
 public:
  CameraView(DepthCalibration& dc, unsigned image) : square_(dc.squareSize) {
    EXPECT_EQ(dc.GetProjection(image, P_), 0);
    camera_ = dynamic_cast<const ProjectionParametersPerspective*>(P_.GetParameters(0));
    double k1 = 0, k2 = 0, p1 = 0, p2 = 0, r0 = 0;
    camera_->GetDistortion(k1, k2, p1, p2, r0);
    distorted_ = k1 != 0 || k2 != 0 || p1 != 0 || p2 != 0;
    ProjectionParametersPerspective ideal(*camera_);
    ideal.SetUndistortedImageSize(camera_->GetImageWidth(), camera_->GetImageHeight());
    Ku_ = distorted_ ? ideal.GetUndistortedImageK() : camera_->GetK();
    KuInv_ = Ku_.Invert();
  }

  /// Position in the drawn frame of the image point (x, y).
  Point Drawn(double x, double y) const {
    if (!distorted_) return {x, y};
    HomgPoint2D p(x, y, 1.0);
    camera_->Undistort(p);
    const Vector3 q = Ku_ * (camera_->GetKinv() * Vector3(p[0], p[1], p[2]));
    return {q[0] / q[2], q[1] / q[2]};
  }

  /// Board point, in squares, seen at position q of the drawn frame.
  Point Board(Point q) const {
    const Vector3 e = P_.GetR(0) * (KuInv_ * Vector3(q.x, q.y, 1.0));
    const Vector3 c = P_.GetC(0);
    const double t = -c[2] / e[2];
    return {(c[0] + t * e[0]) / square_, (c[1] + t * e[1]) / square_};
  }

  bool Distorted() const { return distorted_; }
  const Projection& Camera() const { return P_; }

 private:
  double square_;
  Projection P_;
  const ProjectionParametersPerspective* camera_ = nullptr;
  bool distorted_ = false;
  KMatrix Ku_, KuInv_;
};

/// The grey image (before the intensity block) that the camera model predicts: every pixel
/// shaded by the board area it covers, its footprint given by the central differences of its
/// neighbours' board points, then blurred by the lens. A window of it can be predicted with the
/// image content moved by a sub-pixel shift d: to first order every board point becomes
/// b - J d, J its gradients over pixel coordinates.
class PredictedGrey {
 public:
  PredictedGrey(const CameraView& view, const BoardShading& board, unsigned w, unsigned h)
      : board_(board), w_(w), h_(h), points_(static_cast<std::size_t>(w + 2) * (h + 2)) {
    for (unsigned y = 0; y < h + 2; ++y)
      for (unsigned x = 0; x < w + 2; ++x)
        points_[Index(x, y)] = view.Board(view.Drawn(x - 1.0, y - 1.0));
  }

  /// The window [x0, x1) x [y0, y1) of the prediction with the content shifted by (dx, dy).
  /// Pixels up to 3 beyond the window are shaded so that the blur sees them.
  Image<float> Window(int x0, int y0, int x1, int y1, double dx, double dy) const {
    const int m = 3;
    const int X0 = std::max(0, x0 - m), Y0 = std::max(0, y0 - m);
    const int X1 = std::min<int>(w_, x1 + m), Y1 = std::min<int>(h_, y1 + m);
    Image<float> grey(X1 - X0, Y1 - Y0, 1);
    for (int y = Y0; y < Y1; ++y)
      for (int x = X0; x < X1; ++x) {
        const Point& b = points_[Index(x + 1, y + 1)];
        const Point &left = points_[Index(x, y + 1)], &right = points_[Index(x + 2, y + 1)];
        const Point &up = points_[Index(x + 1, y)], &down = points_[Index(x + 1, y + 2)];
        const double uGradient[2] = {0.5 * (right.x - left.x), 0.5 * (down.x - up.x)};
        const double vGradient[2] = {0.5 * (right.y - left.y), 0.5 * (down.y - up.y)};
        const double u = b.x - uGradient[0] * dx - uGradient[1] * dy;
        const double v = b.y - vGradient[0] * dx - vGradient[1] * dy;
        grey.GetImageDataArray()[y - Y0][x - X0] =
            static_cast<float>(board_.CoveredGrey(u, v, uGradient, vGradient));
      }
    LensBlur(DepthCalibration::kDefaultLensBlur).Apply(grey);
    Image<float> window(x1 - x0, y1 - y0, 1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        window.GetImageDataArray()[y - y0][x - x0] = grey.GetImageDataArray()[y - Y0][x - X0];
    return window;
  }

 private:
  std::size_t Index(unsigned x, unsigned y) const {
    return static_cast<std::size_t>(y) * (w_ + 2) + x;
  }

  BoardShading board_;
  unsigned w_, h_;
  std::vector<Point> points_;
};

TEST(OpenGLRendering, AgreesWithTheSoftwareRenderer) {
  enum Scene { kDistorted, kTimeOfFlight, kSampleTimeOfFlight, kFisheye };
  struct Case {
    const char* what;
    Scene scene;
    unsigned image;
    bool applyDepthModel, whiteOnly, allValid;
    unsigned minimum;
    double tolerance;
  };
  // Both renderers form depth and grey images from the board point every pixel sees, so they
  // agree to a hundredth of a millimetre and a thousandth of a grey level or so, also across the
  // squares' edges and through the warp of a distorted camera.
  const Case cases[] = {
      {"distorted intensity", kDistorted, 0, false, false, false, 3000, 0.002},
      {"distorted depth", kDistorted, 1, false, false, true, 3000, 0.01},
      {"time-of-flight depth with model", kTimeOfFlight, 0, true, false, false, 1000, 0.01},
      {"time-of-flight depth, white squares", kTimeOfFlight, 0, true, true, false, 200, 0.01},
      {"time-of-flight intensity", kTimeOfFlight, 1, false, false, false, 1000, 0.002},
      // The board points pass through the distortion warp.
      {"distorted time-of-flight depth", kSampleTimeOfFlight, 0, false, false, true, 3000, 0.01},
      {"distorted time-of-flight depth with model", kSampleTimeOfFlight, 0, true, false, false,
       3000, 0.01},
      // The board points are traced along the fisheye's pixel rays, as in software.
      {"fisheye intensity", kFisheye, 0, false, false, false, 8000, 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration dc;
    if (c.scene == kSampleTimeOfFlight)
      SampleTimeOfFlightScene(dc);
    else if (c.scene == kFisheye)
      test::FisheyeScene(dc);
    else
      AgreementScene(dc, c.scene == kTimeOfFlight);
    if (c.scene == kTimeOfFlight) dc.depthParams[0] = {10.0, 0.01};
    dc.whiteOnly = c.whiteOnly;
    const Agreement a = Compare(dc, c.image, c.applyDepthModel, c.allValid);
    EXPECT_GT(a.compared, c.minimum);
    EXPECT_LE(a.maxDifference, c.tolerance);
    EXPECT_EQ(a.maskMismatches, 0u);
    std::printf("%s: %u pixels, largest difference %.4f, mask mismatches %u\n", c.what, a.compared,
                a.maxDifference, a.maskMismatches);
  }
}

TEST(OpenGLRendering, GreyAgreesWithTheSoftwareRendererAcrossSquareEdges) {
  // The pixels on the squares' edges, where the grey values carry the board's position, agree
  // as closely as the rest, after the image's intensity block too.
  struct Case {
    const char* what;
    bool tof;
    unsigned image, minimumEdge;
  };
  const Case cases[] = {
      {"distorted perspective", false, 0, 1000},
      {"time-of-flight", true, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration dc;
    AgreementScene(dc, c.tof);
    Image<float> sw, gl;
    Image<unsigned char> swMask, glMask;
    dc.SetSoftwareRendering(true);
    ASSERT_EQ(dc.Render_(c.image, sw, swMask, false, false, true), 0);
    dc.SetSoftwareRendering(false);
    ASSERT_EQ(dc.Render_(c.image, gl, glMask, false, false, true), 0);
    ASSERT_EQ(gl.GetWidth(), sw.GetWidth());
    ASSERT_EQ(glMask.GetHeight(), sw.GetHeight());
    // A black and a white square after the image's intensity block.
    Image<float> colours(2, 1, 1);
    colours.GetImageData()[0] = 0.0f;
    colours.GetImageData()[1] = 255.0f;
    std::vector<double> params;
    ASSERT_EQ(dc.GetIntensityParams_(c.image, params), 0);
    DepthCalibration::ApplyIntensityParams_(params, colours);
    const float black = colours.GetImageData()[0], white = colours.GetImageData()[1];

    unsigned edge = 0;
    double worstEdge = 0.0;
    for (unsigned y = 0; y < sw.GetHeight(); ++y)
      for (unsigned x = 0; x < sw.GetWidth(); ++x) {
        if (swMask.GetImageDataArray()[y][x] == 0 || glMask.GetImageDataArray()[y][x] == 0)
          continue;
        const float expected = sw.GetImageDataArray()[y][x];
        if (expected < black + 5.0f || expected > white - 5.0f) continue;
        ++edge;
        worstEdge = std::max<double>(worstEdge, std::fabs(gl.GetImageDataArray()[y][x] - expected));
      }
    EXPECT_GT(edge, c.minimumEdge);
    EXPECT_LE(worstEdge, 0.002);
    // Kept beside the test program for a look at the two renderings.
    for (const auto& [rendered, kind] : {std::pair{&sw, "software"}, std::pair{&gl, "opengl"}}) {
      Image<float> scaled(*rendered);
      scaled.ScaleShiftBetween(0.0, 255.0);
      Image<unsigned char> shown;
      ImageConvert::ConvertST(scaled, shown, ImageBase::ST_unsignedchar);
      EXPECT_EQ(ImageIO::Save(std::string(c.tof ? "tof-" : "distorted-") + kind + ".png", shown),
                0);
    }
    std::printf("%s: %u edge pixels, largest difference %.4f\n", c.what, edge, worstEdge);
  }
}

TEST(OpenGLRendering, TinyPoseStepChangesTheGreyValuesAsInSoftware) {
  // The rendering stage differentiates the grey images by forward differences with rotation
  // steps of a few millionths of a radian, a few thousandths of a pixel on the image. The
  // OpenGL difference quotients must follow the software renderer's: an 8-bit read-back would
  // turn them into zeros and single grey levels divided by the step, and single-precision
  // transforms would move the whole board by their rounding.
  struct Case {
    const char* what;
    bool tof;
    unsigned image, minimumMoving;
  };
  const Case cases[] = {{"distorted perspective", false, 0, 500}, {"time-of-flight", true, 1, 100}};
  const double step = 1e-5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration dc;
    AgreementScene(dc, c.tof);
    for (std::vector<double>& block : dc.intensityParams) block = {0.0, 0.0};
    Image<float> quotient[2];
    Image<unsigned char> mask[2];
    for (int software = 0; software < 2; ++software) {
      dc.SetSoftwareRendering(software == 1);
      Image<float> before, after;
      Image<unsigned char> afterMask;
      ASSERT_EQ(dc.Render_(c.image, before, mask[software], false, false, true), 0);
      dc.poses[0][3] += step;
      ASSERT_EQ(dc.Render_(c.image, after, afterMask, false, false, true), 0);
      dc.poses[0][3] -= step;
      quotient[software] = after;
      for (std::size_t k = 0; k < after.GetPixelCount(); ++k)
        quotient[software].GetImageData()[k] =
            static_cast<float>((after.GetImageData()[k] - before.GetImageData()[k]) / step);
    }
    double difference = 0.0, norm = 0.0;
    unsigned moving = 0;
    for (std::size_t k = 0; k < quotient[0].GetPixelCount(); ++k) {
      if (mask[0].GetImageData()[k] == 0 || mask[1].GetImageData()[k] == 0) continue;
      const double gl = quotient[0].GetImageData()[k], sw = quotient[1].GetImageData()[k];
      difference += (gl - sw) * (gl - sw);
      norm += sw * sw;
      moving += std::fabs(sw) > 1e4;
    }
    const double relative = std::sqrt(difference / norm);
    EXPECT_GT(moving, c.minimumMoving);
    EXPECT_LT(relative, 0.005);
    std::printf("%s: %u pixels moving, difference quotients within %.4f of the software's\n",
                c.what, moving, relative);
  }
}

// A fisheye's difference quotients, for every parameter of its image with the stage's own
// steps, follow the software renderer's: a step of an intrinsic gives the camera other rays,
// which the OpenGL renderer has to take up for that rendering.
TEST(OpenGLRendering, FisheyeDifferenceQuotientsFollowTheSoftwareRenderer) {
  DepthCalibration dc;
  test::FisheyeScene(dc);
  std::vector<unsigned> params;
  ASSERT_GT(dc.GetParameterIndices_(0, params, false, false), 0);
  for (const unsigned p : params) {
    SCOPED_TRACE("parameter " + std::to_string(p));
    const double step = dc.GetParameterStep_(p, 0);
    // Central quotients, software first.
    std::vector<double> quotient[2];
    for (int gl = 0; gl < 2; ++gl) {
      dc.SetSoftwareRendering(gl == 0);
      Image<float> moved[2];
      Image<unsigned char> mask[2];
      for (int k = 0; k < 2; ++k) {
        const double d = k == 0 ? -step : step;
        dc.IncrementParameter_(p, d);
        ASSERT_EQ(dc.Render_(0, moved[k], mask[k], false, false, true), 0);
        dc.IncrementParameter_(p, -d);
      }
      for (unsigned i = 0; i < moved[0].GetPixelCount(); ++i)
        quotient[gl].push_back(mask[0].GetImageData()[i] != 0 && mask[1].GetImageData()[i] != 0
                                   ? (moved[1].GetImageData()[i] - moved[0].GetImageData()[i]) /
                                         (2 * step)
                                   : NAN);
    }
    double difference = 0.0, norm = 0.0;
    unsigned masks = 0;
    for (std::size_t i = 0; i < quotient[0].size(); ++i) {
      const double sw = quotient[0][i], gl = quotient[1][i];
      if (std::isnan(sw) != std::isnan(gl)) ++masks;
      if (std::isnan(sw) || std::isnan(gl)) continue;
      difference += (gl - sw) * (gl - sw);
      norm += sw * sw;
    }
    EXPECT_GT(norm, 0.0);
    EXPECT_LT(std::sqrt(difference / norm), 0.01);
    EXPECT_EQ(masks, 0u);
    std::printf("parameter %u: quotients within %.5f of the software's, %u mask differences\n", p,
                std::sqrt(difference / norm), masks);
  }
}

TEST(OpenGLRendering, DrawsTheBoardWhereTheCameraModelSeesIt) {
  // Every pixel holds the grey value the camera model predicts (the board area its footprint
  // covers, blurred by the lens) to a small fraction of a grey level. Inside an edge a grey
  // level is a small fraction of a pixel, so a shifted, mis-distorted or mis-scaled drawing
  // fails here. The inner corners, located in each image by matching the prediction under a
  // sub-pixel shift, lie within 0.01 px of the model's projection of the board corners and of
  // the estimator's corner reprojection: the corner stages and the renderers see one board.
  struct Case {
    const char* what;
    bool tof, software;
    unsigned image;
    double tolerance;
  };
  const Case cases[] = {
      {"distorted perspective, OpenGL", false, false, 0, 0.02},
      {"time-of-flight, OpenGL", true, false, 1, 0.02},
      {"distorted perspective, software", false, true, 0, 0.01},
      {"time-of-flight, software", true, true, 1, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration dc;
    AgreementScene(dc, c.tof);
    for (std::vector<double>& block : dc.intensityParams) block = {0.0, 0.0};
    Image<float> grey;
    Image<unsigned char> mask;
    if (c.tof) {
      // Turned about its axis too, so that no edge runs along the pixel rows or columns.
      RMatrix turn;
      turn[0][0] = turn[1][1] = std::cos(0.3);
      turn[0][1] = -std::sin(0.3);
      turn[1][0] = std::sin(0.3);
      dc.baseRotations[0] = RMatrix(test::RotationX(0.2) * turn);
    }
    dc.SetSoftwareRendering(c.software);
    ASSERT_EQ(dc.Render_(c.image, grey, mask, false, false, true), 0);
    const CameraView view(dc, c.image);
    EXPECT_EQ(view.Distorted(), !c.tof);
    const unsigned w = grey.GetWidth(), h = grey.GetHeight();
    const PredictedGrey predicted(view, BoardShading(dc.cornersX, dc.cornersY, dc.topLeftBlack), w,
                                  h);
    const Image<float> whole = predicted.Window(0, 0, w, h, 0.0, 0.0);

    double worst = 0.0;
    unsigned compared = 0, ramp = 0;
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) {
        if (mask.GetImageDataArray()[y][x] == 0) continue;
        const double g = grey.GetImageDataArray()[y][x];
        ++compared;
        ramp += g > 1.0 && g < 254.0;
        worst = std::max(worst, std::fabs(g - whole.GetImageDataArray()[y][x]));
      }
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(ramp, 300u);
    EXPECT_LE(worst, c.tolerance);

    std::vector<HomgPoint2D> reprojected;
    ASSERT_EQ(dc.ReprojectCorners_(c.image, reprojected), 0);
    double worstShift = 0.0, worstReprojected = 0.0;
    for (int j = 0; j < dc.cornersY; ++j)
      for (int i = 0; i < dc.cornersX; ++i) {
        HomgPoint2D p = view.Camera().Project(HomgPoint3D(i * 40.0, j * 40.0, 0.0, 1.0), 0, false);
        HomgPoint2D n =
            view.Camera().Project(HomgPoint3D((i + 1) * 40.0, j * 40.0, 0.0, 1.0), 0, false);
        p.Homogenize();
        n.Homogenize();
        // Pixels within 0.4 squares of the corner: its two edges and the squares' insides.
        const double radius = 0.4 * std::hypot(n[0] - p[0], n[1] - p[1]);
        const int x0 = std::max(0, static_cast<int>(p[0] - radius));
        const int y0 = std::max(0, static_cast<int>(p[1] - radius));
        const int x1 = std::min<int>(w, static_cast<int>(p[0] + radius) + 2);
        const int y1 = std::min<int>(h, static_cast<int>(p[1] + radius) + 2);
        double dx = 0.0, dy = 0.0;
        for (int iteration = 0; iteration < 5; ++iteration) {
          const double step = 0.05;
          const Image<float> at = predicted.Window(x0, y0, x1, y1, dx, dy);
          const Image<float> xPlus = predicted.Window(x0, y0, x1, y1, dx + step, dy);
          const Image<float> xMinus = predicted.Window(x0, y0, x1, y1, dx - step, dy);
          const Image<float> yPlus = predicted.Window(x0, y0, x1, y1, dx, dy + step);
          const Image<float> yMinus = predicted.Window(x0, y0, x1, y1, dx, dy - step);
          double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
          for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
              if (std::hypot(x - p[0], y - p[1]) > radius || mask.GetImageDataArray()[y][x] == 0)
                continue;
              const auto value = [&](const Image<float>& image) {
                return static_cast<double>(image.GetImageDataArray()[y - y0][x - x0]);
              };
              const double r = grey.GetImageDataArray()[y][x] - value(at);
              const double jx = (value(xPlus) - value(xMinus)) / (2 * step);
              const double jy = (value(yPlus) - value(yMinus)) / (2 * step);
              a11 += jx * jx, a12 += jx * jy, a22 += jy * jy;
              b1 += jx * r, b2 += jy * r;
            }
          const double det = a11 * a22 - a12 * a12;
          ASSERT_GT(det, 0.0) << "corner " << i << " " << j;
          dx += (a22 * b1 - a12 * b2) / det;
          dy += (a11 * b2 - a12 * b1) / det;
        }
        HomgPoint2D estimator = reprojected[j * dc.cornersX + i];
        estimator.Homogenize();
        worstShift = std::max(worstShift, std::hypot(dx, dy));
        worstReprojected = std::max(worstReprojected,
                                    std::hypot(p[0] + dx - estimator[0], p[1] + dy - estimator[1]));
      }
    EXPECT_LE(worstShift, 0.01);
    EXPECT_LE(worstReprojected, 0.01);
    std::printf(
        "%s: %u pixels, largest difference from the prediction %.4f (%u in edge ramps); "
        "corners %.4f px from the model's projection, %.4f px from the reprojection\n",
        c.what, compared, worst, ramp, worstShift, worstReprojected);
  }
}

TEST(OpenGLRendering, DistortedBoardFillingTheViewAgreesWithTheSoftwareRendererOnItsOuterPixels) {
  // The outermost pixels lie inside the mask, so their grey values enter the residuals. Their
  // undistorted positions reach half a pixel beyond the frame OpenGL draws before the warp;
  // they must still hold the software renderer's grey.
  DepthCalibration dc;
  DistortedScene(dc, 320, 240, 19, 15, 80.0, 650.0);
  for (std::vector<double>& block : dc.intensityParams) block = {0.0, 0.0};
  Image<float> sw, gl;
  Image<unsigned char> swMask, glMask;
  dc.SetSoftwareRendering(true);
  ASSERT_EQ(dc.Render_(0, sw, swMask, false, false, true), 0);
  dc.SetSoftwareRendering(false);
  ASSERT_EQ(dc.Render_(0, gl, glMask, false, false, true), 0);
  const unsigned w = gl.GetWidth(), h = gl.GetHeight();
  ASSERT_EQ(w, 320u);
  ASSERT_EQ(h, 240u);
  ASSERT_EQ(sw.GetWidth(), w);
  ASSERT_EQ(glMask.GetHeight(), h);
  unsigned compared = 0, white = 0, off = 0;
  double worst = 0.0;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      if (x != 0 && y != 0 && x + 1 != w && y + 1 != h) continue;
      // The board fills the view.
      EXPECT_NE(swMask.GetImageDataArray()[y][x], 0) << x << " " << y;
      EXPECT_NE(glMask.GetImageDataArray()[y][x], 0) << x << " " << y;
      const double expected = sw.GetImageDataArray()[y][x];
      const double d = std::fabs(gl.GetImageDataArray()[y][x] - expected);
      ++compared;
      white += expected > 250.0;
      off += d > 0.05;
      worst = std::max(worst, d);
    }
  EXPECT_EQ(compared, 2 * (w + h) - 4);
  EXPECT_GT(white, 200u);
  // The second ring of a corner can read the frame up to its clamped edge.
  EXPECT_LE(worst, 0.1);
  std::printf("%u outer pixels (%u white), %u off by more than 0.05, largest difference %.4f\n",
              compared, white, off, worst);
}

TEST(OpenGLRendering, RendersOnTheWorkerThreadAndAgainAfterwards) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  Agreement first, second;
  std::thread worker([&] { first = Compare(dc, 0, false, true); });
  worker.join();
  // The off-screen context moves to the thread that renders next.
  std::thread again([&] { second = Compare(dc, 0, false, true); });
  again.join();
  for (const Agreement& a : {first, second}) {
    EXPECT_GT(a.compared, 1000u);
    EXPECT_LE(a.maxDifference, 1.0);
    EXPECT_EQ(a.maskMismatches, 0u);
  }
}

// The estimator's off-screen buffers are deleted in their own context: a context current on the
// thread that deletes the estimator keeps its objects, though their names are the same.
TEST(OpenGLRendering, DeletingTheEstimatorLeavesTheObjectsOfOtherContexts) {
  testsupport::GLTestContext window;
  ASSERT_TRUE(window.Valid()) << window.Error();
  window.MakeCurrent();
  constexpr int kCount = 16;
  GLuint textures[kCount], renderbuffers[kCount], framebuffers[kCount];
  glGenTextures(kCount, textures);
  glGenRenderbuffersEXT(kCount, renderbuffers);
  glGenFramebuffersEXT(kCount, framebuffers);
  for (int i = 0; i < kCount; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffers[i]);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffers[i]);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  {
    DepthCalibration dc;
    test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
    EXPECT_GT(Compare(dc, 0, false, true).compared, 1000u);
    window.MakeCurrent();
  }
  window.MakeCurrent();
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(glIsTexture(textures[i])) << textures[i];
    EXPECT_TRUE(glIsRenderbufferEXT(renderbuffers[i])) << renderbuffers[i];
    EXPECT_TRUE(glIsFramebufferEXT(framebuffers[i])) << framebuffers[i];
  }
  glDeleteFramebuffersEXT(kCount, framebuffers);
  glDeleteRenderbuffersEXT(kCount, renderbuffers);
  glDeleteTextures(kCount, textures);
}

// The near and far planes follow the scene: a board closer than half a metre renders as it does
// in software, and a board behind the camera is refused.
TEST(OpenGLRendering, NearAndFarPlanesFollowTheBoard) {
  const struct {
    double focal, distance;
  } cases[] = {{60.0, 200.0}, {90.0, 300.0}, {200.0, 1000.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    DepthCalibration dc;
    test::BoardScene(dc, 176, 144, c.focal, c.distance, 0.2);
    for (unsigned image : {0u, 1u}) {
      const Agreement a = Compare(dc, image, false, true);
      EXPECT_GT(a.compared, 1000u) << image;
      EXPECT_LE(a.maxDifference, image == 0 ? 1.0 : 0.02) << image;
      EXPECT_EQ(a.maskMismatches, 0u) << image;
    }
  }
  DepthCalibration behind;
  test::BoardScene(behind, 176, 144, 200.0, 1000.0, 0.0);
  behind.AddPose(RMatrix(), Vector3(80.0, 60.0, 1000.0));  // looking away from the board
  behind.imagePose[0] = 1;
  behind.SetSoftwareRendering(false);
  Image<float> depth;
  Image<unsigned char> mask;
  testing::internal::CaptureStdout();
  EXPECT_LT(behind.Render_(0, depth, mask, false, true, true), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("the board lies behind the camera"),
            std::string::npos);
  const DepthCalibrationFailure failure = behind.GetFailure();
  EXPECT_EQ(failure.kind, DepthCalibrationFailure::kBoardBehindCamera);
  EXPECT_EQ(failure.image, 0);
}

/// An intensity image of a camera 40000 pixels a side: the estimator's off-screen buffers take
/// the largest image's size, and the X server refuses one that large, but only after
/// glXCreatePbuffer has returned its id.
void AddImageNoBufferHolds(DepthCalibration& dc) {
  ASSERT_EQ(dc.AddIntrinsics(test::Rig(test::PerspectiveCamera(40000, 40000, 36000.0))), 1);
  const int intensity = dc.AddIntensityParameters({0.0, 0.0});
  dc.AddImage("too-large-intensity.kov", CornerList(20), false, false, true, 1, 0, intensity, -1);
}

// Without any buffer the board is rendered in software, as when the client refuses the buffer.
TEST(OpenGLRendering, ABufferTheServerRefusesAfterItsIdCameFallsBackToSoftware) {
  const testsupport::DroppedXErrors toolkitHandler;
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  AddImageNoBufferHolds(dc);
  Image<float> sw, gl;
  Image<unsigned char> swMask, glMask;
  ASSERT_EQ(dc.Render_(0, sw, swMask, false, true, true), 0);
  dc.SetSoftwareRendering(false);
  testing::internal::CaptureStdout();
  ASSERT_EQ(dc.Render_(0, gl, glMask, false, true, true), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The X server refused an off-screen buffer of 40000 × 40000 pixels"),
            std::string::npos)
      << out;
  EXPECT_FALSE(dc.offscreenReady.load());
  ASSERT_EQ(gl.GetPixelCount(), sw.GetPixelCount());
  EXPECT_TRUE(
      std::equal(sw.GetImageData(), sw.GetImageData() + sw.GetPixelCount(), gl.GetImageData()));
  EXPECT_TRUE(std::equal(swMask.GetImageData(), swMask.GetImageData() + swMask.GetPixelCount(),
                         glMask.GetImageData()));
}

// A step with more renderings than buffers the server holds: the rendering that finds no idle
// renderer and cannot make one waits for the one another thread holds.
TEST(OpenGLRendering, ARenderingWaitsForAHeldRendererWhenTheServerRefusesAnother) {
  const testsupport::DroppedXErrors toolkitHandler;
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  const Agreement alone = Compare(dc, 0, false, true);
  AddImageNoBufferHolds(dc);
  auto held = std::make_unique<DepthCalibration::OffscreenLease>(dc);
  ASSERT_NE(held->get(), nullptr);
  std::atomic<bool> ended{false};
  int result = 1;
  Image<float> depth, sw;
  Image<unsigned char> mask, swMask;
  testing::internal::CaptureStdout();
  std::thread step([&] {
    result = dc.Render_(0, depth, mask, false, true, true);
    ended = true;
  });
  for (bool waiting = false; !waiting && !ended; std::this_thread::yield()) {
    std::lock_guard<std::mutex> lock(dc.renderMutex);
    waiting = dc.renderingsWaiting_ > 0;
  }
  held.reset();
  step.join();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0) << out;
  EXPECT_EQ(dc.renderersMade_, 1u);
  EXPECT_EQ(dc.idleRenderers_.size(), 1u);
  dc.SetSoftwareRendering(true);
  ASSERT_EQ(dc.Render_(0, sw, swMask, false, true, true), 0);
  ASSERT_EQ(depth.GetPixelCount(), sw.GetPixelCount());
  EXPECT_GT(alone.compared, 1000u);
  for (unsigned k = 0; k < sw.GetPixelCount(); ++k) {
    if (mask.GetImageData()[k] != 0 && swMask.GetImageData()[k] != 0) {
      ASSERT_NEAR(depth.GetImageData()[k], sw.GetImageData()[k], 1.0) << k;
    }
  }
}

TEST(OpenGLRendering, BoardOutOfViewGivesAnEmptyMask) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  dc.AddPose(test::RotationX(0.0), Vector3(5000.0, 0.0, -1000.0));
  dc.imagePose[0] = 1;
  dc.SetSoftwareRendering(false);
  Image<float> depth;
  Image<unsigned char> mask;
  ASSERT_EQ(dc.Render_(0, depth, mask, false, true, true), 0);
  ASSERT_EQ(mask.GetWidth(), 176u);
  for (size_t k = 0; k < mask.GetPixelCount(); ++k) {
    ASSERT_EQ(mask.GetImageData()[k], 0);
    ASSERT_EQ(depth.GetImageData()[k], 0.0f);
  }
}

}  // namespace
}  // namespace KOV
