/*
 * Tests corner detection and ordering on synthetic boards with known corners, on boards turned
 * through a full circle, and on images that must be refused. It also covers debug mode and real
 * photographs when they are installed. Rms, Reversed and IsRowMajorGrid compare found lists with
 * the truth. The finder may read a board from either end, so detection results are matched against
 * the truth in both readings. OpenCV called directly with the same settings serves as an exact
 * oracle for the order.
 */
#include "Gui/CheckerboardDetection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageConvert.h"
#include "Gui/CheckerboardTestImages.h"

namespace TARV {
namespace {

using testsupport::BoardView;
using testsupport::SyntheticBoard;

// Root mean square distance between points of equal index; a must not be longer than b, and an
// empty a gives 0 / 0, NaN. Two points off by (3, 4) and (0, 0) give sqrt(25 / 2), about 3.54.
double Rms(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const cv::Point2f d = a[i] - b[i];
    sum += d.dot(d);
  }
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// Takes its copy by value; for a row-major list the reverse is the same grid read from the other
// end, its 180-degree turn.
std::vector<cv::Point2f> Reversed(std::vector<cv::Point2f> points) {
  std::reverse(points.begin(), points.end());
  return points;
}

// Row-major: along every row the corners advance the same way as along the first row, down
// every column the same way as down the first column, and the two directions are distinct.
::testing::AssertionResult IsRowMajorGrid(const std::vector<cv::Point2f>& p, int across, int down) {
  // The size is checked first so that the indices of the last corner of the first row and of the
  // first column exist below.
  if (p.size() != static_cast<std::size_t>(across * down)) {
    return ::testing::AssertionFailure() << p.size() << " corners";
  }
  const cv::Point2f row = p[across - 1] - p[0];
  const cv::Point2f column = p[(down - 1) * across] - p[0];
  const double cross = row.x * column.y - row.y * column.x;
  // |cross| is |row| |column| times the sine of their angle, so the directions count as distinct
  // only when that angle lies between 30 and 150 degrees.
  if (std::abs(cross) < 0.5 * cv::norm(row) * cv::norm(column)) {
    return ::testing::AssertionFailure() << "rows and columns run the same way";
  }
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) {
      const cv::Point2f& q = p[r * across + c];
      // Each corner must lie further along the row direction than its left neighbour, and further
      // along the column direction than the corner above it.
      if (c > 0 && (q - p[r * across + c - 1]).dot(row) <= 0) {
        return ::testing::AssertionFailure() << "corner " << r * across + c << " goes back";
      }
      if (r > 0 && (q - p[(r - 1) * across + c]).dot(column) <= 0) {
        return ::testing::AssertionFailure() << "corner " << r * across + c << " goes up";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// One synthetic image: the board's view, optional blur and noise (0 skips them), and light fading
// to the right. It also holds the largest RMS distance in pixels allowed from the true corners.
struct SyntheticCase {
  const char* name;
  BoardView view;
  double blurSigma;
  double noiseSigma;
  bool unevenLight;
  double maxRms;
};

BoardView Perspective() {
  BoardView v;
  v.quad = {cv::Point2f(150, 60), cv::Point2f(560, 120), cv::Point2f(520, 400),
            cv::Point2f(90, 430)};
  return v;
}

BoardView Barrel() {
  BoardView v;
  v.quad = {cv::Point2f(40, 30), cv::Point2f(600, 30), cv::Point2f(600, 450), cv::Point2f(40, 450)};
  v.k = 0.25;
  return v;
}

BoardView Large() {
  BoardView v;
  v.width = 1920;
  v.height = 1080;
  v.across = 9;
  v.down = 6;
  v.quad = {cv::Point2f(400, 150), cv::Point2f(1500, 220), cv::Point2f(1450, 950),
            cv::Point2f(350, 900)};
  return v;
}

const SyntheticCase kSynthetic[] = {
    {"frontal", BoardView(), 0.0, 0.0, false, 0.1},
    {"perspective", Perspective(), 0.0, 0.0, false, 0.1},
    {"blurred", Perspective(), 2.0, 0.0, false, 0.1},
    {"uneven_light", Perspective(), 0.0, 0.0, true, 0.1},
    {"barrel", Barrel(), 0.0, 0.0, false, 0.1},
    {"large_9x6", Large(), 0.0, 0.0, false, 0.1},
    {"noisy_blurred_uneven", Perspective(), 1.0, 8.0, true, 0.25},
};

TEST(DetectCheckerboardCorners, FindsSyntheticBoardsInRowOrderNearTheTruth) {
  for (const SyntheticCase& c : kSynthetic) {
    SCOPED_TRACE(c.name);
    const SyntheticBoard board(c.view);
    Image<unsigned char> image = board.Render();
    cv::Mat mat = testsupport::AsMat(image);
    if (c.blurSigma > 0) cv::GaussianBlur(mat, mat, cv::Size(), c.blurSigma);
    if (c.unevenLight) {
      // Light falling from 100 % at the left edge to 45 % at the right.
      for (int y = 0; y < mat.rows; ++y) {
        for (int x = 0; x < mat.cols; ++x) {
          mat.at<uchar>(y, x) =
              cv::saturate_cast<uchar>(mat.at<uchar>(y, x) * (1.0 - 0.55 * x / (mat.cols - 1.0)));
        }
      }
    }
    if (c.noiseSigma > 0) {
      cv::Mat noise(mat.size(), CV_32F);
      // A fixed state of OpenCV's shared random generator makes the noise, and so the result, the
      // same on every run.
      cv::theRNG().state = 7;
      cv::randn(noise, 0.0, c.noiseSigma);
      cv::Mat sum;
      mat.convertTo(sum, CV_32F);
      sum += noise;
      // Converting back to bytes rounds and saturates, so the noise cannot wrap around at 0 or
      // 255.
      sum.convertTo(mat, CV_8U);
    }

    std::vector<cv::Point2f> points;
    ASSERT_EQ(DetectCheckerboardCorners(image, c.view.across, c.view.down, points, false), 0);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(c.view.across * c.view.down));
    EXPECT_TRUE(IsRowMajorGrid(points, c.view.across, c.view.down));
    const std::vector<cv::Point2f> truth = board.Corners();
    // The smaller of the two distances is taken because the finder may start at either end of the
    // board.
    const double rms = std::min(Rms(points, truth), Rms(points, Reversed(truth)));
    EXPECT_LE(rms, c.maxRms);
    std::cout << c.name << ": RMS distance to the truth " << rms << " px\n";
  }
}

TEST(DetectCheckerboardCorners, ReadsGreyColourAndUntypedImagesAlike) {
  const SyntheticBoard board(Perspective());
  const Image<unsigned char> grey = board.Render();
  Image<unsigned char> rgb;
  ASSERT_EQ(ImageConvert::ToRGB(grey, rgb), 0);
  ImageBase bgr(640, 480, 3, ImageBase::ST_unsignedchar);  // untyped, blue first
  for (std::size_t i = 0; i < 640 * 480 * 3; ++i) {
    // Channels 0 and 2 of each pixel swap places: for i % 3 = 0, 1, 2 the source index is i + 2, i
    // and i - 2.
    bgr.GetImageData()[i] = rgb.GetImageData()[i - i % 3 + 2 - i % 3];
  }
  bgr.SetColorModel(ImageBase::CM_BGR);
  ImageBase untypedGrey(640, 480, 1, ImageBase::ST_unsignedchar);
  // An ImageBase that is not an Image<unsigned char> makes the detection read a grey copy instead
  // of the image itself.
  untypedGrey.CopyIn(grey.GetImageData());

  std::vector<cv::Point2f> expected;
  ASSERT_EQ(DetectCheckerboardCorners(grey, 8, 6, expected, false), 0);
  for (const ImageBase* image : std::initializer_list<const ImageBase*>{&rgb, &bgr, &untypedGrey}) {
    std::vector<cv::Point2f> points;
    ASSERT_EQ(DetectCheckerboardCorners(*image, 8, 6, points, false), 0);
    // Exact equality: every route must yield the same grey bytes.
    EXPECT_EQ(points, expected);
  }
}

// The detection keeps the finder's order, also of a board turned upside down.
TEST(DetectCheckerboardCorners, KeepsTheFindersOrder) {
  Image<unsigned char> flipped = SyntheticBoard(Perspective()).Render();
  ASSERT_EQ(flipped.Flip(), 0);
  std::vector<cv::Point2f> points, oracle;
  ASSERT_EQ(DetectCheckerboardCorners(flipped, 8, 6, points, false), 0);
  const cv::Mat grey = testsupport::AsMat(flipped);
  // The oracle uses the settings the detection fixes: adaptive threshold only, half window 5 x 5,
  // no zero zone, and 100 iterations by count.
  ASSERT_TRUE(
      cv::findChessboardCorners(grey, cv::Size(8, 6), oracle, cv::CALIB_CB_ADAPTIVE_THRESH));
  cv::cornerSubPix(grey, oracle, cv::Size(5, 5), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT, 100, 0.1));
  EXPECT_EQ(points, oracle);
}

// A board turned in the image plane through a full turn in steps of 15 degrees: where its ends
// differ in colour (9 x 6, 7 x 4), the ordered list starts at the corner beside the corner square
// of the project's colour at every angle, as OpenCV's finder starts at one physical corner; with
// the colours swapped (TopLeftBlack off) at the same corner again. Where the ends look alike
// (8 x 6) the finder's order is kept.
TEST(OrderCheckerboardCorners, StartsAtTheSamePhysicalCornerAtEveryTurn) {
  // 9 + 6 and 7 + 4 are odd, so those boards' ends differ in colour; 8 + 6 is even.
  const struct { int across, down; } boards[] = {{9, 6}, {7, 4}, {8, 6}};
  for (const auto& b : boards) {
    // Counts the angles at which the finder's first corner lies within 0.5 px of the rendered
    // board's first corner.
    int finderAtTruth = 0;
    for (int degrees = 0; degrees < 360; degrees += 15) {
      SCOPED_TRACE(std::to_string(b.across) + "x" + std::to_string(b.down) + " at " +
                   std::to_string(degrees));
      BoardView view;
      view.width = 320;
      view.height = 240;
      view.across = b.across;
      view.down = b.down;
      // The board's outer corners about the image centre, 180 x 120 pixels, turned.
      const double angle = degrees * M_PI / 180.0, c = std::cos(angle), s = std::sin(angle);
      // (159.5, 119.5) is the centre of a 320 x 240 image in pixel coordinates, and each
      // half-extent is rotated about it by the angle.
      const cv::Point2f centre(159.5f, 119.5f),
          half[4] = {{-90, -60}, {90, -60}, {90, 60}, {-90, 60}};
      for (int k = 0; k < 4; ++k)
        view.quad[k] = centre + cv::Point2f(static_cast<float>(c * half[k].x - s * half[k].y),
                                            static_cast<float>(s * half[k].x + c * half[k].y));
      const SyntheticBoard board(view);  // its corner square beside corner 0 is black
      const std::vector<cv::Point2f> truth = board.Corners();
      Image<unsigned char> image = board.Render();
      std::vector<cv::Point2f> found;
      ASSERT_EQ(DetectCheckerboardCorners(image, b.across, b.down, found, false), 0);
      finderAtTruth += cv::norm(found.front() - truth.front()) < 0.5;

      Image<unsigned char> inverted = image;
      cv::Mat invertedMat = testsupport::AsMat(inverted);
      // Inverting swaps black and white, so with topLeftBlack off the same physical corner is
      // expected as with the original image and topLeftBlack on.
      cv::bitwise_not(invertedMat, invertedMat);
      for (const bool topLeftBlack : {true, false}) {
        std::vector<cv::Point2f> points = found;
        const int result = OrderCheckerboardCorners(topLeftBlack ? image : inverted, b.across,
                                                    b.down, topLeftBlack, points);
        if (!CheckerboardEndsDiffer(b.across, b.down)) {
          EXPECT_EQ(result, -1);
          EXPECT_EQ(points, found);
          continue;
        }
        // The list must stay as it is when the finder already started at the true first corner,
        // and must be turned otherwise.
        EXPECT_EQ(result, Rms(found, truth) < 0.5 ? 0 : 1);
        EXPECT_LT(Rms(points, truth), 0.25) << topLeftBlack;  // the other end lies 100 px off
      }
    }
    if (CheckerboardEndsDiffer(b.across, b.down)) {
      // The 24 angles must agree: the finder starts at the true first corner either at every angle
      // or at none.
      EXPECT_TRUE(finderAtTruth == 0 || finderAtTruth == 24) << finderAtTruth;
    }
  }
}

TEST(OrderCheckerboardCorners, RefusesListsItCannotRead) {
  const Image<unsigned char> image = SyntheticBoard(BoardView()).Render();
  // Corners outside the image, far outside, and no numbers: no colour in reach.
  for (const float at : {-1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    // Places all 54 corners of a 9 x 6 board in one spot. Every sample of the two squares then
    // falls outside the image or is no number, so both means are NaN, and a NaN difference fails
    // the colour test.
    std::vector<cv::Point2f> points(54, cv::Point2f(at, at));
    EXPECT_EQ(OrderCheckerboardCorners(image, 9, 6, true, points), -1) << at;
  }
  std::vector<cv::Point2f> points(54, cv::Point2f(-1.0f, -1.0f));
  // One corner short of 9 x 6 fails the size check; the empty image below fails the grey view.
  points.resize(53);
  EXPECT_EQ(OrderCheckerboardCorners(image, 9, 6, true, points), -1);
  EXPECT_EQ(OrderCheckerboardCorners(Image<unsigned char>(), 9, 6, true, points), -1);
  EXPECT_FALSE(CheckerboardEndsDiffer(8, 6));
  EXPECT_FALSE(CheckerboardEndsDiffer(7, 5));
  EXPECT_TRUE(CheckerboardEndsDiffer(9, 6));
  EXPECT_TRUE(CheckerboardEndsDiffer(7, 4));
}

TEST(DetectCheckerboardCorners, ReportsMinusThreeWhenThePatternIsNotThere) {
  const Image<unsigned char> board = SyntheticBoard(BoardView()).Render();
  Image<unsigned char> blank(640, 480, 3);
  blank.FillROIWithValue(255);
  const ImageBase empty;
  struct Case {
    const char* name;
    const ImageBase* image;
    int across, down;
  };
  const Case cases[] = {
      {"blank", &blank, 8, 6},       {"wrong pattern size", &board, 7, 6},
      {"empty image", &empty, 8, 6}, {"pattern too small", &board, 2, 6},
      {"no pattern", &board, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with 3 points of (5, 5) so that its resizing to across * down zeros shows,
    // down to no points for 0 x 0.
    std::vector<cv::Point2f> points(3, cv::Point2f(5, 5));
    EXPECT_EQ(DetectCheckerboardCorners(*c.image, c.across, c.down, points, false), -3);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(c.across * c.down));
    for (const cv::Point2f& p : points) EXPECT_EQ(p, cv::Point2f(0, 0));
  }
}

TEST(DetectCheckerboardCorners, DebugModeSavesTheDrawingInTheWorkingDirectory) {
  const Image<unsigned char> board = SyntheticBoard(BoardView()).Render();
  testsupport::TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  // The debug image is written into the working directory, so the test moves into a temporary one
  // and moves back before any ASSERT can end it early.
  std::filesystem::current_path(dir.path());
  std::vector<cv::Point2f> points;
  const int result = DetectCheckerboardCorners(board, 8, 6, points, true);
  std::filesystem::current_path(previous);
  ASSERT_EQ(result, 0);
  const cv::Mat saved = cv::imread(dir.file(kCheckerboardDebugImage));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.cols, 640);
  // The first corner's dot is red (B, G, R order); JPEG blurs its rim, so count red pixels.
  int red = 0;
  // Looks at a 7 x 7 patch around the first corner, whose dot of radius 3 gets colour (0, 0, 255),
  // red, because its share i / count is 0. The index and the axis label drawn later at the same
  // point cover part of the dot, so only 3 clearly red pixels are required.
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      const cv::Vec3b v = saved.at<cv::Vec3b>(static_cast<int>(points[0].y) + dy,
                                              static_cast<int>(points[0].x) + dx);
      red += v[2] > v[1] + 80 && v[2] > v[0] + 80;
    }
  }
  EXPECT_GE(red, 3);
}

// Real photographs of a board with 9 x 6 inner corners from the OpenCV documentation package.
// OpenCV called directly on the same file is the oracle; only its start may differ from ours.
TEST(DetectCheckerboardCorners, FindsTheBoardInRealPhotographsAsOpenCVDoes) {
  const std::string dir = "/usr/share/doc/opencv-doc/examples/data/";
  int tested = 0, foundCount = 0;
  for (const char* side : {"left", "right"}) {
    for (int i = 1; i <= 14; ++i) {
      // For example left01.jpg or right14.jpg.
      const std::string name = dir + side + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
      if (!std::filesystem::exists(name)) continue;  // the set has no tenth pair
      const cv::Mat grey = cv::imread(name, cv::IMREAD_GRAYSCALE);
      SCOPED_TRACE(name);
      ++tested;
      std::vector<cv::Point2f> oracle;
      const bool found =
          cv::findChessboardCorners(grey, cv::Size(9, 6), oracle, cv::CALIB_CB_ADAPTIVE_THRESH);
      if (found) {
        cv::cornerSubPix(grey, oracle, cv::Size(5, 5), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::COUNT, 100, 0.1));
      }

      Image<unsigned char> image(static_cast<unsigned>(grey.cols), static_cast<unsigned>(grey.rows),
                                 1);
      grey.copyTo(testsupport::AsMat(image));
      std::vector<cv::Point2f> points;
      // The detection must succeed exactly when the oracle does.
      ASSERT_EQ(DetectCheckerboardCorners(image, 9, 6, points, false), found ? 0 : -3);
      if (!found) continue;
      ++foundCount;
      EXPECT_TRUE(IsRowMajorGrid(points, 9, 6));
      // The detection keeps the finder's order, so the lists are compared index by index without
      // reversing.
      EXPECT_LT(Rms(points, oracle), 1e-3);
    }
  }
  if (tested == 0) GTEST_SKIP() << "no photographs in " << dir;
  // 13 photographs on each side, the tenth pair missing.
  EXPECT_EQ(tested, 26);
  EXPECT_EQ(foundCount, 24);  // two photographs defeat the adaptive threshold alone
}

}  // namespace
}  // namespace TARV
