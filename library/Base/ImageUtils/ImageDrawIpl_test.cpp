/*
 * Tests the OpenCV-backed drawers against OpenCV's C++ drawing on a copy of the same pixels, over
 * RGB, BGR, grey and float images. Reference copies the pixels into a vector and wraps that vector
 * in a cv::Mat without copying, so the reference drawing lands in the vector. Pixels takes the
 * same snapshot of the drawn image for comparison. Each DrawCase pairs a wrapped call with its C++
 * equivalent. The second test checks that refused arguments, unbindable storage and empty images
 * leave the pixels as they were, with the expected report on stdout.
 */
#include "Base/ImageUtils/ImageDrawIpl.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc/imgproc_c.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Base/Image/Image.h"

namespace TARV {
namespace {

// These bytes match the scalar used in the reference draws, so both sides paint the same values.
const unsigned char kColor[] = {10, 20, 30};

// OpenCV's own drawing on a copy of the image's pixels, the reference for the wrapped calls.
template <class T>
std::vector<T> Reference(const Image<T>& image, int cvType,
                         const std::function<void(cv::Mat&)>& draw) {
  // A cv::Mat built without a step treats rows as packed, which matches this copy of pixel count
  // times channel values.
  std::vector<T> pixels(image.GetImageData(),
                        image.GetImageData() + image.GetPixelCount() * image.GetChannelCount());
  cv::Mat mat(static_cast<int>(image.GetHeight()), static_cast<int>(image.GetWidth()), cvType,
              pixels.data());
  draw(mat);
  return pixels;
}

template <class T>
std::vector<T> Pixels(const Image<T>& image) {
  return std::vector<T>(image.GetImageData(),
                        image.GetImageData() + image.GetPixelCount() * image.GetChannelCount());
}

struct DrawCase {
  const char* name;
  std::function<void(ImageBase&)> draw;
  std::function<void(cv::Mat&)> reference;
};

// Each call draws exactly what OpenCV draws on the same pixels, into three-channel images of
// either colour order (no red/blue exchange), grey images (first colour byte) and float images.
TEST(ImageDrawIpl, DrawsWhatOpenCVDraws) {
  const cv::Scalar color(10, 20, 30, 0);
  const DrawCase cases[] = {
      {"thin line", [](ImageBase& i) { DrawLineIpl(i, 2, 3, 40, 25, kColor, 1, 8, 0); },
       [&](cv::Mat& m) {
         cv::line(m, {2, 3}, {40, 25}, color, 1, 8, 0);
       }},
      {"thick antialiased line clipped",
       [](ImageBase& i) { DrawLineIpl(i, -20, 5, 80, 30, kColor, 3, CV_AA, 0); },
       [&](cv::Mat& m) {
         cv::line(m, {-20, 5}, {80, 30}, color, 3, cv::LINE_AA, 0);
       }},
      {"line with sub-pixel shift",
       [](ImageBase& i) { DrawLineIpl(i, 9, 17, 150, 101, kColor, 1, 4, 2); },
       [&](cv::Mat& m) {
         cv::line(m, {9, 17}, {150, 101}, color, 1, 4, 2);
       }},
      {"circle outline", [](ImageBase& i) { DrawCircleIpl(i, 20, 15, 6, kColor, 2, 8, 0); },
       [&](cv::Mat& m) {
         cv::circle(m, {20, 15}, 6, color, 2, 8, 0);
       }},
      {"filled circle", [](ImageBase& i) { DrawCircleIpl(i, 30, 20, 9, kColor, -1, 8, 0); },
       [&](cv::Mat& m) {
         cv::circle(m, {30, 20}, 9, color, -1, 8, 0);
       }},
      {"text",
       [](ImageBase& i) {
         DrawTextIpl(i, "K0v", 3, 30, kColor, CV_FONT_HERSHEY_SIMPLEX, 0.8, 0.8, 0.0, 1, 8);
       },
       [&](cv::Mat& m) {
         cv::putText(m, "K0v", {3, 30}, cv::FONT_HERSHEY_SIMPLEX, 0.8, color, 1, 8);
       }},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both colour orders expect identical bytes, which shows the wrapper performs no red/blue
    // exchange.
    for (ColorModel model : {ImageBase::CM_RGB, ImageBase::CM_BGR}) {
      Image<unsigned char> image(50, 40, 3);
      image.SetColorModel(model);
      image.FillROIWithValue(1);
      // The reference is taken before drawing, from the same uniform fill that the wrapped call
      // starts from.
      const std::vector<unsigned char> expected = Reference(image, CV_8UC3, c.reference);
      c.draw(image);
      EXPECT_EQ(Pixels(image), expected);
      // Without this check, a call that drew nothing into a reference that also drew nothing would
      // pass.
      EXPECT_NE(Pixels(image), std::vector<unsigned char>(50 * 40 * 3, 1));
    }
    Image<unsigned char> grey(50, 40, 1);
    grey.FillROIWithValue(0);
    const std::vector<unsigned char> greyExpected = Reference(grey, CV_8UC1, c.reference);
    c.draw(grey);
    EXPECT_EQ(Pixels(grey), greyExpected);
    // A maximum of 10 shows that the grey image received the first colour byte and no other.
    EXPECT_EQ(*std::max_element(greyExpected.begin(), greyExpected.end()), 10);

    Image<float> depth(50, 40, 1);
    depth.FillROIWithValue(0.5f);
    const std::vector<float> depthExpected = Reference(depth, CV_32FC1, c.reference);
    c.draw(depth);
    // In the float image the colour byte becomes the value 10.0 over a 0.5 background.
    EXPECT_EQ(Pixels(depth), depthExpected);
  }
}

// Images OpenCV cannot be given, and arguments it refuses, leave the pixels as they were.
TEST(ImageDrawIpl, LeavesImagesAloneWhenNothingCanBeDrawn) {
  struct Case {
    const char* name;
    std::function<void(ImageBase&)> draw;
    const char* report;
  } const cases[] = {
      {"negative radius", [](ImageBase& i) { DrawCircleIpl(i, 5, 5, -1, kColor, 1, 8, 0); },
       "TARV::DrawCircleIpl\n  OpenCV refused the circle: "},
      {"thickness beyond OpenCV's limit",
       [](ImageBase& i) { DrawLineIpl(i, 0, 0, 9, 9, kColor, 40000, 8, 0); },
       "TARV::DrawLineIpl\n  OpenCV refused the line: "},
      {"unknown font",
       [](ImageBase& i) { DrawTextIpl(i, "x", 1, 8, kColor, 15, 1.0, 1.0, 0.0, 1, 8); },
       "TARV::DrawTextIpl\n  OpenCV refused the text: "},
      {"zero font scale",
       [](ImageBase& i) {
         DrawTextIpl(i, "x", 1, 8, kColor, CV_FONT_HERSHEY_PLAIN, 0.0, 1.0, 0.0, 1, 8);
       },
       "TARV::DrawTextIpl\n  OpenCV refused the text: "},
      {"unknown line type", [](ImageBase& i) { DrawLineIpl(i, 0, 0, 9, 9, kColor, 1, 3, 0); },
       "TARV::DrawLineIpl\n  OpenCV refused the line: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image<unsigned char> image(10, 10, 3);
    image.FillROIWithValue(1);
    // KOV_ERR reports go to stdout, which is captured here to check the message.
    testing::internal::CaptureStdout();
    c.draw(image);
    const std::string output = testing::internal::GetCapturedStdout();
    // Only the prefix is matched, because the OpenCV text after it comes from e.what().
    EXPECT_NE(output.find(c.report), std::string::npos) << output;
    // 10 x 10 pixels of 3 channels are 300 bytes, all still holding the fill value.
    EXPECT_EQ(Pixels(image), std::vector<unsigned char>(300, 1));
  }

  // Values OpenCV has no depth for: the wrapper reports, nothing is drawn.
  ImageBase unsignedInts(10, 10, 1, ImageBase::ST_unsignedint);
  // The buffer is zeroed so that any write the wrapper might make would show up in the count
  // below.
  std::memset(unsignedInts.GetImageData(), 0, unsignedInts.GetSizeInBytes());
  testing::internal::CaptureStdout();
  DrawLineIpl(unsignedInts, 0, 0, 9, 9, kColor, 1, 8, 0);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Error on Bind in constructor. result=-1"), std::string::npos) << output;
  // The 400 bytes are 100 four-byte values, all still zero.
  EXPECT_EQ(std::count(unsignedInts.GetImageData(),
                       unsignedInts.GetImageData() + unsignedInts.GetSizeInBytes(), 0),
            400);

  // An image without pixels has nothing to draw into.
  Image<unsigned char> empty;
  testing::internal::CaptureStdout();
  DrawCircleIpl(empty, 5, 5, 3, kColor, 1, 8, 0);
  DrawTextIpl(empty, "x", 1, 8, kColor, CV_FONT_HERSHEY_PLAIN, 1.0, 1.0, 0.0, 1, 8);
  // An empty output shows that WithHeader returned before a wrapper could report anything.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace TARV
