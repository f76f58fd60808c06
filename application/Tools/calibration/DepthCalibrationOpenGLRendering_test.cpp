#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/BoardShading.h"
#include "Tools/calibration/DepthCalibration.h"
#include "Tools/calibration/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

/// A pixel whose 3 x 3 neighbourhood lies inside the mask, away from its border.
bool Interior(const Image<unsigned char>& mask, unsigned x, unsigned y) {
  if (x == 0 || y == 0 || x + 1 >= mask.GetWidth() || y + 1 >= mask.GetHeight()) return false;
  for (unsigned j = y - 1; j <= y + 1; ++j)
    for (unsigned i = x - 1; i <= x + 1; ++i)
      if (mask.GetImageDataArray()[j][i] == 0) return false;
  return true;
}

/// A pixel whose 3 x 3 neighbourhood is wholly inside or wholly outside the mask.
bool AwayFromBorder(const Image<unsigned char>& mask, unsigned x, unsigned y) {
  if (x == 0 || y == 0 || x + 1 >= mask.GetWidth() || y + 1 >= mask.GetHeight()) return false;
  const bool centre = mask.GetImageDataArray()[y][x] != 0;
  for (unsigned j = y - 1; j <= y + 1; ++j)
    for (unsigned i = x - 1; i <= x + 1; ++i)
      if ((mask.GetImageDataArray()[j][i] != 0) != centre) return false;
  return true;
}

/// A pixel whose 5 x 5 neighbourhood holds one value.
bool Flat(const Image<float>& image, unsigned x, unsigned y) {
  if (x < 2 || y < 2 || x + 2 >= image.GetWidth() || y + 2 >= image.GetHeight()) return false;
  for (unsigned j = y - 2; j <= y + 2; ++j)
    for (unsigned i = x - 2; i <= x + 2; ++i)
      if (image.GetImageDataArray()[j][i] != image.GetImageDataArray()[y][x]) return false;
  return true;
}

struct Agreement {
  double maxDifference = 0.0;
  unsigned compared = 0;
  unsigned maskMismatches = 0;
};

/// Renders the image in software and through OpenGL and compares them at every pixel inside
/// both masks. With flatOnly, only pixels inside the masks' interiors whose 5 x 5 neighbourhood
/// is one grey value in software: the OpenGL board texture is filtered, so the edges of its
/// squares are wider.
Agreement Compare(DepthCalibration& dc, unsigned image, bool applyDepthModel, bool allValid,
                  bool flatOnly = false) {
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
      if (flatOnly && (!Interior(swMask, x, y) || !Interior(glMask, x, y) || !Flat(sw, x, y)))
        continue;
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

/// The board texture sampled bilinearly at board point (u, v), in squares, as OpenGL's linear
/// filter does: texel centres at half-texel positions, the board's outer edge (one square
/// before the first inner corner) at texture coordinate 0.
double SampleTexture(const Image<unsigned char>& texture, int cornersX, double u, double v) {
  const double perSquare = static_cast<double>(texture.GetWidth()) / (cornersX + 1);
  const double X = (u + 1.0) * perSquare - 0.5, Y = (v + 1.0) * perSquare - 0.5;
  const double i = std::floor(X), j = std::floor(Y), fx = X - i, fy = Y - j;
  const auto texel = [&](double column, double row) {
    const int c = std::clamp(static_cast<int>(column), 0, static_cast<int>(texture.GetWidth()) - 1);
    const int r = std::clamp(static_cast<int>(row), 0, static_cast<int>(texture.GetHeight()) - 1);
    return static_cast<double>(texture.GetImageDataArray()[r][c]);
  };
  return (1 - fy) * ((1 - fx) * texel(i, j) + fx * texel(i + 1, j)) +
         fy * ((1 - fx) * texel(i, j + 1) + fx * texel(i + 1, j + 1));
}

/// Where the OpenGL path samples the board for one image, from the image's camera model. A
/// camera without lens distortion is drawn directly: pixel (x, y) samples the texture where
/// its ray meets the board. A camera with distortion is drawn through an ideal camera of the
/// image's size covering the undistorted extent (Ku); the warp then samples that frame
/// bilinearly at the pixel's undistorted position q = Ku K^-1 undistort(x, y), and where a
/// pixel step moves q by more than one frame pixel it also reads the next coarser level.
class OpenGLView {
 public:
  OpenGLView(DepthCalibration& dc, unsigned image) : square_(dc.squareSize) {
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

  /// Largest move of the drawn position for a pixel step around (x, y).
  double Step(double x, double y) const {
    const Point q = Drawn(x, y);
    double step = 0.0;
    for (const Point d : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}}) {
      const Point n = Drawn(x + d.x, y + d.y);
      step = std::max(step, std::hypot(n.x - q.x, n.y - q.y));
    }
    return step;
  }

  /// The grey value OpenGL draws at image point (x, y), before the intensity block, where the
  /// warp reads only the full-resolution frame.
  double Grey(const Image<unsigned char>& texture, int cornersX, double x, double y) const {
    const Point q = Drawn(x, y);
    const auto at = [&](Point d) {
      const Point b = Board(d);
      return SampleTexture(texture, cornersX, b.x, b.y);
    };
    if (!distorted_) return at(q);
    const double i = std::floor(q.x), j = std::floor(q.y), fx = q.x - i, fy = q.y - j;
    return (1 - fy) * ((1 - fx) * at({i, j}) + fx * at({i + 1, j})) +
           fy * ((1 - fx) * at({i, j + 1}) + fx * at({i + 1, j + 1}));
  }

  /// Whether all the OpenGL value at pixel (x, y) depends on lies in one square, farther than
  /// half a texel (the linear filter's reach) from its edges: the board point itself, or every
  /// board point of the drawn-frame pixels the warp reads (within 1, or 2.5 with the coarser
  /// level, frame pixels of q).
  bool ClearOfEdges(int cornersX, const Image<unsigned char>& texture, double x, double y) const {
    const double halfTexel = 0.5 * (cornersX + 1) / texture.GetWidth();
    const double reach = !distorted_ ? 0.0 : Step(x, y) <= 1.0 ? 1.0 : 2.5;
    const Point q = Drawn(x, y);
    double u0 = HUGE_VAL, u1 = -HUGE_VAL, v0 = HUGE_VAL, v1 = -HUGE_VAL;
    // The frame's pixels map to the board through a homography: a square's image is convex,
    // so its corners bound it.
    for (const Point d : {Point{-1, -1}, Point{1, -1}, Point{-1, 1}, Point{1, 1}}) {
      const Point b = Board({q.x + reach * d.x, q.y + reach * d.y});
      u0 = std::min(u0, b.x), u1 = std::max(u1, b.x);
      v0 = std::min(v0, b.y), v1 = std::max(v1, b.y);
    }
    return std::floor(u0 - halfTexel) == std::floor(u1 + halfTexel) &&
           std::floor(v0 - halfTexel) == std::floor(v1 + halfTexel);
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

TEST(OpenGLRendering, AgreesWithTheSoftwareRenderer) {
  enum Scene { kDistorted, kTimeOfFlight, kSampleTimeOfFlight };
  struct Case {
    const char* what;
    Scene scene;
    unsigned image;
    bool applyDepthModel, whiteOnly, allValid;
    bool flatOnly;
    unsigned minimum;
  };
  const Case cases[] = {
      {"distorted intensity", kDistorted, 0, false, false, false, true, 500},
      {"distorted depth", kDistorted, 1, false, false, true, false, 3000},
      {"time-of-flight depth with model", kTimeOfFlight, 0, true, false, false, false, 1000},
      {"time-of-flight depth, white squares", kTimeOfFlight, 0, true, true, false, false, 200},
      {"time-of-flight intensity", kTimeOfFlight, 1, false, false, false, true, 80},
      // The depth buffer is read back through the distortion warp.
      {"distorted time-of-flight depth", kSampleTimeOfFlight, 0, false, false, true, false, 3000},
      {"distorted time-of-flight depth with model", kSampleTimeOfFlight, 0, true, false, false,
       false, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration dc;
    if (c.scene == kSampleTimeOfFlight)
      SampleTimeOfFlightScene(dc);
    else
      AgreementScene(dc, c.scene == kTimeOfFlight);
    if (c.scene == kTimeOfFlight) dc.depthParams[0] = {10.0, 0.01};
    dc.whiteOnly = c.whiteOnly;
    const Agreement a = Compare(dc, c.image, c.applyDepthModel, c.allValid, c.flatOnly);
    EXPECT_GT(a.compared, c.minimum);
    // 1 mm of depth, 1 grey level.
    EXPECT_LE(a.maxDifference, 1.0);
    EXPECT_EQ(a.maskMismatches, 0u);
    std::printf("%s: %u pixels, largest difference %.4f, mask mismatches %u\n", c.what, a.compared,
                a.maxDifference, a.maskMismatches);
  }
}

TEST(OpenGLRendering, IntensityAgreesWithTheSoftwareRendererAwayFromSquareEdges) {
  // The texture's linear filter ramps an edge over one texel (0.05 squares), the warp of a
  // distorted camera over one more frame pixel; the software edge dips to 127.5 within about
  // 0.02 squares. So the two agree to a grey level wherever OpenGL reads one square only, and
  // elsewhere OpenGL lies between the colours of a black and a white square.
  struct Case {
    const char* what;
    bool tof;
    unsigned image, minimumClear, minimumEdge;
  };
  const Case cases[] = {
      {"distorted perspective", false, 0, 2000, 300},
      {"time-of-flight", true, 1, 800, 100},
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

    const OpenGLView view(dc, c.image);
    unsigned clear = 0, edge = 0;
    double worstClear = 0.0;
    for (unsigned y = 0; y < sw.GetHeight(); ++y)
      for (unsigned x = 0; x < sw.GetWidth(); ++x) {
        if (swMask.GetImageDataArray()[y][x] == 0 || glMask.GetImageDataArray()[y][x] == 0)
          continue;
        const float g = gl.GetImageDataArray()[y][x];
        if (view.ClearOfEdges(dc.cornersX, dc.checkerboardTexture, x, y)) {
          ++clear;
          worstClear = std::max<double>(worstClear, std::fabs(g - sw.GetImageDataArray()[y][x]));
        } else {
          ++edge;
          EXPECT_GE(g, black - 1e-3f) << x << " " << y;
          EXPECT_LE(g, white + 1e-3f) << x << " " << y;
        }
      }
    EXPECT_GT(clear, c.minimumClear);
    EXPECT_GT(edge, c.minimumEdge);
    // Kept beside the test program for a look at the two edge profiles.
    for (const auto& [rendered, kind] : {std::pair{&sw, "software"}, std::pair{&gl, "opengl"}}) {
      Image<float> scaled(*rendered);
      scaled.ScaleShiftBetween(0.0, 255.0);
      Image<unsigned char> shown;
      ImageConvert::ConvertST(scaled, shown, ImageBase::ST_unsignedchar);
      EXPECT_EQ(ImageIO::Save(std::string(c.tof ? "tof-" : "distorted-") + kind + ".png", shown),
                0);
    }
    EXPECT_LE(worstClear, 1.0);
    std::printf("%s: %u pixels clear of edges, largest difference %.4f; %u edge pixels\n", c.what,
                clear, worstClear, edge);
  }
}

TEST(OpenGLRendering, DrawsTheBoardWhereTheCameraModelSeesIt) {
  // Every OpenGL pixel holds the board texture sampled where the camera model's ray of that
  // pixel meets the board (through the warp for a distorted camera), to the colour buffer's
  // rounding: half a grey level per 8-bit buffer plus the filter's weight steps. Every software
  // pixel holds the anti-aliased shading of that board point. Inside an edge ramp a grey level
  // is a small fraction of a pixel, so a shifted, mis-distorted or mis-scaled drawing fails
  // here. The inner corners, located in each image by matching that sampling under a sub-pixel
  // shift, lie within 0.1 px of the model's projection of the board corners and of the
  // estimator's corner reprojection (which puts the board 1 mm farther, at z = 1).
  struct Case {
    const char* what;
    bool tof, software;
    unsigned image;
    double tolerance;
  };
  const Case cases[] = {
      {"distorted perspective, OpenGL", false, false, 0, 1.5},
      {"time-of-flight, OpenGL", true, false, 1, 1.0},
      {"distorted perspective, software", false, true, 0, 0.01},
      {"time-of-flight, software", true, true, 1, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration dc;
    AgreementScene(dc, c.tof);
    for (std::vector<double>& block : dc.intensityParams) block = {0.0, 0.0};
    Image<float> gl;
    Image<unsigned char> mask;
    if (c.tof) {
      // Turned about its axis too, so that no edge runs along the pixel rows or columns: a
      // ramp narrower than a pixel could then fall between them.
      RMatrix turn;
      turn[0][0] = turn[1][1] = std::cos(0.3);
      turn[0][1] = -std::sin(0.3);
      turn[1][0] = std::sin(0.3);
      dc.baseRotations[0] = RMatrix(test::RotationX(0.2) * turn);
    }
    dc.SetSoftwareRendering(c.software);
    ASSERT_EQ(dc.Render_(c.image, gl, mask, false, false, true), 0);
    const OpenGLView view(dc, c.image);
    EXPECT_EQ(view.Distorted(), !c.tof);
    const BoardShading shading(dc.cornersX, dc.cornersY, dc.topLeftBlack);
    const auto model = [&](double x, double y) {
      if (!c.software) return view.Grey(dc.checkerboardTexture, dc.cornersX, x, y);
      const Point b = view.Board(view.Drawn(x, y));
      return shading.EdgeGrey(b.x, b.y);
    };
    const auto sampled = [&](unsigned x, unsigned y) {
      return mask.GetImageDataArray()[y][x] != 0 &&
             (c.software || !view.Distorted() || view.Step(x, y) <= 1.0);
    };

    double worst = 0.0;
    unsigned compared = 0, ramp = 0;
    for (unsigned y = 0; y < gl.GetHeight(); ++y)
      for (unsigned x = 0; x < gl.GetWidth(); ++x) {
        if (!sampled(x, y)) continue;
        const double g = gl.GetImageDataArray()[y][x];
        ++compared;
        ramp += g > 1.0 && g < 254.0;
        worst = std::max(worst, std::fabs(g - model(x, y)));
      }
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(ramp, 100u);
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
        double dx = 0.0, dy = 0.0;
        for (int iteration = 0; iteration < 5; ++iteration) {
          double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
          const double h = 0.05;
          for (int y = static_cast<int>(p[1] - radius); y <= p[1] + radius + 1; ++y)
            for (int x = static_cast<int>(p[0] - radius); x <= p[0] + radius + 1; ++x) {
              if (x < 0 || y < 0 || x >= static_cast<int>(gl.GetWidth()) ||
                  y >= static_cast<int>(gl.GetHeight()) ||
                  std::hypot(x - p[0], y - p[1]) > radius || !sampled(x, y))
                continue;
              const double r = gl.GetImageDataArray()[y][x] - model(x - dx, y - dy);
              const double jx = -(model(x - dx + h, y - dy) - model(x - dx - h, y - dy)) / (2 * h);
              const double jy = -(model(x - dx, y - dy + h) - model(x - dx, y - dy - h)) / (2 * h);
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
    EXPECT_LE(worstShift, 0.1);
    EXPECT_LE(worstReprojected, 0.1);
    std::printf(
        "%s: %u pixels, largest difference from the sampled board %.3f (%u in edge ramps); "
        "corners %.4f px from the model's projection, %.4f px from the reprojection\n",
        c.what, compared, worst, ramp, worstShift, worstReprojected);
  }
}

TEST(OpenGLRendering, DistortedBoardFillingTheViewAgreesWithTheSoftwareRendererOnItsOuterPixels) {
  // The outermost pixels lie inside the mask, so their grey values enter the residuals. Their
  // undistorted positions reach half a pixel beyond the frame OpenGL draws before the warp;
  // wherever OpenGL reads one square only, they must still hold that square's grey.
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
  const OpenGLView view(dc, 0);
  unsigned compared = 0, white = 0, off = 0;
  double worst = 0.0;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      if (x != 0 && y != 0 && x + 1 != w && y + 1 != h) continue;
      // The board fills the view.
      EXPECT_NE(swMask.GetImageDataArray()[y][x], 0) << x << " " << y;
      EXPECT_NE(glMask.GetImageDataArray()[y][x], 0) << x << " " << y;
      if (!view.ClearOfEdges(dc.cornersX, dc.checkerboardTexture, x, y)) continue;
      const double expected = sw.GetImageDataArray()[y][x];
      const double d = std::fabs(gl.GetImageDataArray()[y][x] - expected);
      ++compared;
      white += expected > 250.0;
      off += d > 1.0;
      worst = std::max(worst, d);
    }
  EXPECT_GT(compared, 600u);
  EXPECT_GT(white, 300u);
  EXPECT_LE(worst, 1.0);
  std::printf(
      "%u outer pixels clear of edges (%u white), %u off by more than 1, largest "
      "difference %.1f\n",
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
