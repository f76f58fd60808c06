#include "Gui/CheckerboardDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"

namespace TARV {

namespace {

// The finder's settings; fixed for the whole program.
constexpr int kFinderFlags = cv::CALIB_CB_ADAPTIVE_THRESH;
const cv::Size kRefineHalfWindow(5, 5);
const cv::Size kRefineZeroZone(-1, -1);
constexpr int kRefineIterations = 100;
constexpr float kRefineEpsilon = 0.1f;

// Two squares whose mean grey values differ by less than this are taken as the same colour.
constexpr double kLeastColourDifference = 10.0;

// The grey image the finder reads: a grey byte image is read in place, anything else through a
// grey copy (directly, or through RGB for colour models the grey conversion does not know).
bool GreyView(const ImageBase& image, Image<unsigned char>& grey, cv::Mat& view) {
  if (image.IsEmpty()) return false;
  const Image<unsigned char>* bytes = dynamic_cast<const Image<unsigned char>*>(&image);
  Image<unsigned char> copy;
  if (!bytes) {
    copy = image;
    bytes = &copy;
  }
  const Image<unsigned char>* source = bytes;
  if (bytes->GetColorModel() != ImageBase::CM_Grey || bytes->GetChannelCount() != 1) {
    if (ImageConvert::ToGrey(*bytes, grey) != 0) {
      Image<unsigned char> rgb;
      if (ImageConvert::ToRGB(*bytes, rgb) != 0 || ImageConvert::ToGrey(rgb, grey) != 0) {
        return false;
      }
    }
    source = &grey;
  } else if (bytes == &copy) {
    grey.StealImage(copy);
    source = &grey;
  }
  if (source->IsEmpty() || source->GetChannelCount() != 1) return false;
  // Rows are packed without padding.
  view = cv::Mat(static_cast<int>(source->GetHeight()), static_cast<int>(source->GetWidth()),
                 CV_8UC1, const_cast<unsigned char*>(source->GetImageData()));
  return true;
}

// Mean grey value inside the square of corners a, b (next in the row), c (below a) and d (below
// b), sampled on a 5 x 5 grid over its middle half, away from the edges and their blur; NaN
// when no sample lies in the image.
double SquareMean(const cv::Mat& grey, const cv::Point2f& a, const cv::Point2f& b,
                  const cv::Point2f& c, const cv::Point2f& d) {
  double sum = 0.0;
  int n = 0;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) {
      const float u = 0.25f + 0.125f * static_cast<float>(i);
      const float v = 0.25f + 0.125f * static_cast<float>(j);
      const cv::Point2f p = (1 - u) * (1 - v) * a + u * (1 - v) * b + (1 - u) * v * c + u * v * d;
      // Outside the image, or no number: no sample.
      if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(grey.cols) - 0.5f &&
            p.y < static_cast<float>(grey.rows) - 0.5f)) {
        continue;
      }
      const int x = cvRound(p.x), y = cvRound(p.y);
      sum += grey.at<unsigned char>(y, x);
      ++n;
    }
  return n > 0 ? sum / n : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

bool CheckerboardEndsDiffer(int cornersAcross, int cornersDown) {
  return cornersAcross > 1 && cornersDown > 1 && (cornersAcross + cornersDown) % 2 == 1;
}

int OrderCheckerboardCorners(const ImageBase& image, int cornersAcross, int cornersDown,
                             bool topLeftBlack, std::vector<cv::Point2f>& points) {
  if (!CheckerboardEndsDiffer(cornersAcross, cornersDown) ||
      points.size() != static_cast<std::size_t>(cornersAcross) * cornersDown) {
    return -1;
  }
  Image<unsigned char> grey;
  cv::Mat greyMat;
  if (!GreyView(image, grey, greyMat)) return -1;
  const std::size_t n = points.size(), across = static_cast<std::size_t>(cornersAcross);
  // The first inner square has the colour of the corner square beside corner 0, the last one
  // that of the corner square at the far end.
  const double first =
      SquareMean(greyMat, points[0], points[1], points[across], points[across + 1]);
  const double last = SquareMean(greyMat, points[n - 1], points[n - 2], points[n - 1 - across],
                                 points[n - 2 - across]);
  if (!(std::fabs(first - last) >= kLeastColourDifference)) return -1;
  const bool firstBlack = first < last;
  if (firstBlack == topLeftBlack) return 0;
  // Reversing a row-major grid keeps it row-major.
  std::reverse(points.begin(), points.end());
  return 1;
}

int DetectCheckerboardCorners(const ImageBase& image, int cornersAcross, int cornersDown,
                              std::vector<cv::Point2f>& points, bool debug) {
  const int count = cornersAcross > 0 && cornersDown > 0 ? cornersAcross * cornersDown : 0;
  points.assign(static_cast<std::size_t>(count), cv::Point2f(0.f, 0.f));
  if (cornersAcross < 3 || cornersDown < 3) return -3;

  Image<unsigned char> grey;
  cv::Mat greyMat;
  if (!GreyView(image, grey, greyMat)) return -3;

  std::vector<cv::Point2f> found;
  // OpenCV throws on images and patterns it cannot take: that is no board found either.
  try {
    if (!cv::findChessboardCorners(greyMat, cv::Size(cornersAcross, cornersDown), found,
                                   kFinderFlags) ||
        found.size() != points.size()) {
      return -3;
    }
    cv::cornerSubPix(greyMat, found, kRefineHalfWindow, kRefineZeroZone,
                     cv::TermCriteria(cv::TermCriteria::COUNT, kRefineIterations, kRefineEpsilon));
  } catch (const cv::Exception& e) {
    KOV_ERR("OpenCV failed to find the checkerboard: " << e.what());
    return -3;
  }
  points = found;

  if (debug) {
    // The colour copy in OpenCV's channel order, made only for the drawing.
    Image<unsigned char> rgb;
    cv::Mat drawing;
    if (ImageConvert::ToRGB(Image<unsigned char>(image), rgb) == 0 && rgb.GetChannelCount() == 3) {
      const cv::Mat rgbMat(static_cast<int>(rgb.GetHeight()), static_cast<int>(rgb.GetWidth()),
                           CV_8UC3, rgb.GetImageData());
      cv::cvtColor(rgbMat, drawing, cv::COLOR_RGB2BGR);
    } else {
      cv::cvtColor(greyMat, drawing, cv::COLOR_GRAY2BGR);
    }
    DrawCheckerboardCorners(drawing, points.data(), count, cornersAcross, cornersDown, true, true,
                            true);
    cv::imwrite(kCheckerboardDebugImage, drawing);
    cv::destroyAllWindows();
  }
  return 0;
}

int DrawCheckerboardCorners(cv::Mat& image, const cv::Point2f* points, int count, int cornersAcross,
                            int cornersDown, bool drawGrid, bool drawAxes, bool drawNumbers) {
  const cv::Scalar blue(255, 0, 0), green(0, 255, 0), red(0, 0, 255);
  auto rounded = [&](int i) { return cv::Point(cvRound(points[i].x), cvRound(points[i].y)); };

  for (int i = 0; i < count; ++i) {
    const double h = static_cast<int>(static_cast<double>(i) / count * 255.0);
    const cv::Point at(static_cast<int>(points[i].x), static_cast<int>(points[i].y));
    cv::circle(image, at, 3, cv::Scalar(h, 0, 255 - h), -1, cv::LINE_8, 0);
    if (drawNumbers) {
      cv::putText(image, std::to_string(i), at, cv::FONT_HERSHEY_PLAIN, 1.0, blue, 1, cv::LINE_8);
    }
  }
  const bool gridFits =
      cornersAcross > 0 && cornersDown > 0 && count >= cornersAcross * cornersDown;
  if (drawGrid && gridFits) {
    for (int r = 0; r < cornersDown; ++r) {
      cv::line(image, rounded(r * cornersAcross), rounded(r * cornersAcross + cornersAcross - 1),
               blue, 1, cv::LINE_AA, 0);
    }
    for (int c = 0; c < cornersAcross; ++c) {
      cv::line(image, rounded(c), rounded((cornersDown - 1) * cornersAcross + c), blue, 1,
               cv::LINE_AA, 0);
    }
  }
  if (drawAxes && gridFits) {
    const int xEnd = cornersAcross - 1;
    const int yEnd = (cornersDown - 1) * cornersAcross;
    cv::putText(image, "0", rounded(0), cv::FONT_HERSHEY_PLAIN, 5.0, blue, 2, cv::LINE_AA);
    cv::line(image, rounded(0), rounded(xEnd), red, 1, cv::LINE_AA, 0);
    cv::putText(image, "X", rounded(xEnd), cv::FONT_HERSHEY_PLAIN, 5.0, red, 2, cv::LINE_AA);
    cv::line(image, rounded(0), rounded(yEnd), green, 1, cv::LINE_AA, 0);
    cv::putText(image, "Y", rounded(yEnd), cv::FONT_HERSHEY_PLAIN, 5.0, green, 2, cv::LINE_AA);
  }
  cv::namedWindow("img", cv::WINDOW_AUTOSIZE);
  cv::moveWindow("img", 0, 0);
  cv::imshow("img", image);
  return cv::waitKey(1000);
}

}  // namespace TARV
