/*
 * Drives the checkerboard canvas with synthetic mouse events in a real frame and records each
 * callback in a Receiver. The tests check the corner lists handed over, the state flags and the
 * colours drawn into the display copy. Blank images are uniform grey 200, so any drawn pixel
 * stands out, while Board renders a synthetic checkerboard that the detector finds. The fixture
 * sets the pattern to 8 x 6 inner corners, so every list holds 48 entries.
 */
#include "Gui/ImageCanvasCheckerboardExtract.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "Base/Image/ImageConvert.h"
#include "Gui/CheckerboardDetection.h"
#include "Gui/CheckerboardTestImages.h"
#include "Gui/GuiTestSupport.h"
#include "Gui/ZoomFrame.h"

namespace TARV {
namespace {

using testsupport::Pump;
using testsupport::SendMouse;

// One recorded callback, holding a copy of the corner list taken at the time of the call.
struct Call {
  CornerList corners;
  bool fourOuterCornersOnly;
  bool success;
};

class Receiver : public ICECCallbackInterface {
 public:
  void CheckerboardSelected(CornerList& corners, bool fourOuterCornersOnly, bool success) override {
    Calls.push_back({corners, fourOuterCornersOnly, success});
  }
  std::vector<Call> Calls;
};

// Renders the synthetic board in grey and converts it to RGB, which is the form the detector sees
// on the canvas.
Image<unsigned char> Board(int width = 640) {
  testsupport::BoardView view;
  view.width = width;
  Image<unsigned char> grey = testsupport::SyntheticBoard(view).Render();
  Image<unsigned char> rgb;
  ImageConvert::ToRGB(grey, rgb);
  return rgb;
}

// A uniform grey image. An untouched 640 x 480 copy holds 307200 pixels of (200, 200, 200).
Image<unsigned char> Blank(unsigned width = 640, unsigned height = 480) {
  Image<unsigned char> image(width, height, 3);
  image.FillROIWithValue(200);
  return image;
}

// Counts the pixels of exactly one colour, stepping three bytes per pixel, so the image must be
// interleaved RGB.
int CountColour(const Image<unsigned char>& image, unsigned char r, unsigned char g,
                unsigned char b) {
  int count = 0;
  const unsigned char* p = image.GetImageData();
  for (std::size_t i = 0; i < image.GetPixelCount(); ++i, p += 3) {
    count += p[0] == r && p[1] == g && p[2] == b;
  }
  return count;
}

bool Equals(const HomgPoint2D& p, double x, double y) {
  return p[0] == x && p[1] == y && p[2] == 1.0;
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame = new wxFrame(nullptr, wxID_ANY, "corners", wxDefaultPosition, wxSize(700, 560));
    // Status field 1 of the two-field bar receives the pixel text.
    Canvas = new ImageCanvasCheckerboardExtract(Frame, Frame->CreateStatusBar(2), 1);
    Canvas->SetPatternSize(8, 6);
    Frame->Show();
    Pump();
  }
  void TearDown() override {
    Frame->Destroy();
    Pump(2);
  }
  void Click(int x, int y) { SendMouse(Canvas, wxEVT_LEFT_DOWN, x, y); }

  wxFrame* Frame = nullptr;
  ImageCanvasCheckerboardExtract* Canvas = nullptr;
  Receiver Callback;
};

TEST_F(ExtractTest, PatternSizeGivesUnselectedCornersAndOuterIndices) {
  ASSERT_EQ(Canvas->GetCorners().size(), 48u);
  for (const HomgPoint2D& p : Canvas->GetCorners()) EXPECT_TRUE(Equals(p, 0, 0));

  // Four clicks, clockwise from the first corner of the first row.
  Canvas->Show(Blank());
  // A blank image cannot be detected, so the canvas falls back to four-corner selection.
  Canvas->ExtractCheckerboard(&Callback, false, false);
  EXPECT_TRUE(Canvas->IsSelecting());
  const int clicks[4][2] = {{100, 100}, {500, 110}, {510, 400}, {90, 390}};
  for (int i = 0; i < 4; ++i) {
    // No callback may arrive before the fourth click.
    EXPECT_TRUE(Callback.Calls.empty());
    Click(clicks[i][0], clicks[i][1]);
  }
  ASSERT_EQ(Callback.Calls.size(), 1u);
  const Call& call = Callback.Calls[0];
  EXPECT_TRUE(call.fourOuterCornersOnly);
  EXPECT_TRUE(call.success);
  // For 8 x 6 the outer indices are 0, 7, 47 (8 * 6 - 1) and 40 (5 * 8).
  const std::size_t outer[4] = {0, 7, 47, 40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Equals(call.corners[outer[i]], clicks[i][0], clicks[i][1])) << outer[i];
  }
  int unselected = 0;
  for (const HomgPoint2D& p : call.corners) unselected += Equals(p, 0, 0);
  // 48 entries minus the four clicked ones.
  EXPECT_EQ(unselected, 44);
  EXPECT_TRUE(Canvas->IsFinished());
  // The quadrilateral is drawn: green top and right edges, blue bottom, red left.
  const Image<unsigned char>& display = Canvas->GetDisplayImage();
  auto pixel = [&](int x, int y) {
    const unsigned char* p = display.GetImageData() + (y * 640 + x) * 3;
    return std::vector<int>(p, p + 3);
  };
  // Each edge is sampled at its middle. Top (100,100)-(500,110) passes (300, 105), right
  // (500,110)-(510,400) passes (505, 255), left (90,390)-(100,100) passes (95, 245) and bottom
  // (510,400)-(90,390) passes (300, 395).
  EXPECT_EQ(pixel(300, 105), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(pixel(505, 255), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(pixel(95, 245), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(300, 395), (std::vector<int>{0, 0, 255}));
}

TEST_F(ExtractTest, EdgeToTheNextCornerFollowsTheMouse) {
  Canvas->Show(Blank());
  Canvas->ExtractCheckerboard(&Callback, false, false);
  const int green = CountColour(Canvas->GetDisplayImage(), 0, 255, 0);
  EXPECT_EQ(green, 0);
  // Before the first click the count is 0, so motion changes nothing.
  SendMouse(Canvas, wxEVT_MOTION, 200, 200);  // nothing clicked yet: nothing follows
  EXPECT_EQ(CountColour(Canvas->GetDisplayImage(), 0, 255, 0), 0);
  Click(100, 100);
  SendMouse(Canvas, wxEVT_MOTION, 300, 100);
  // After one click, the motion sets corner 7 and draws a green line from (100, 100) to (300,
  // 100), which is 201 pixels counting both ends.
  EXPECT_EQ(CountColour(Canvas->GetDisplayImage(), 0, 255, 0), 201);
  EXPECT_TRUE(Equals(Canvas->GetCorners()[7], 300, 100));
}

TEST_F(ExtractTest, AllCornersModeCompletesWithTheLastClick) {
  Canvas->Show(Blank());
  Canvas->ExtractCheckerboard(&Callback, true, false);
  for (int i = 0; i < 48; ++i) {
    EXPECT_TRUE(Callback.Calls.empty()) << i;
    // Clicks go row by row on a 60-pixel grid, so index i lands at (40 + 60 * (i % 8), 40 + 60 *
    // (i / 8)).
    Click(40 + (i % 8) * 60, 40 + (i / 8) * 60);
  }
  ASSERT_EQ(Callback.Calls.size(), 1u);
  EXPECT_FALSE(Callback.Calls[0].fourOuterCornersOnly);
  EXPECT_TRUE(Callback.Calls[0].success);
  for (int i = 0; i < 48; ++i) {
    EXPECT_TRUE(Equals(Callback.Calls[0].corners[i], 40 + (i % 8) * 60, 40 + (i / 8) * 60));
  }
  // A right click starts over; the drawing is gone.
  SendMouse(Canvas, wxEVT_RIGHT_DOWN, 10, 10);
  EXPECT_TRUE(Canvas->IsSelecting());
  for (const HomgPoint2D& p : Canvas->GetCorners()) EXPECT_TRUE(Equals(p, 0, 0));
  // Every pixel is blank grey again: 640 * 480 of them.
  EXPECT_EQ(CountColour(Canvas->GetDisplayImage(), 200, 200, 200), 640 * 480);
  // The canvas does not skip the right click, so the base canvas's zoom window stays closed.
  EXPECT_FALSE(Canvas->GetZoomFrame()->IsShown());
}

TEST_F(ExtractTest, AutomaticDetectionReportsFoundAndFailedBoards) {
  Canvas->Show(Board(), "board");
  Canvas->ExtractCheckerboard(&Callback, true, true);
  ASSERT_EQ(Callback.Calls.size(), 1u);
  EXPECT_FALSE(Callback.Calls[0].fourOuterCornersOnly);
  EXPECT_TRUE(Callback.Calls[0].success);
  std::vector<cv::Point2f> expected;
  // Detecting again on the same board gives the reference corners in the same order.
  ASSERT_EQ(DetectCheckerboardCorners(Board(), 8, 6, expected, false), 0);
  for (std::size_t i = 0; i < 48; ++i) {
    EXPECT_FLOAT_EQ(static_cast<float>(Callback.Calls[0].corners[i][0]), expected[i].x);
    EXPECT_FLOAT_EQ(static_cast<float>(Callback.Calls[0].corners[i][1]), expected[i].y);
  }
  EXPECT_TRUE(Canvas->IsFinished());
  // The circle of corner 0 is green.
  EXPECT_GT(CountColour(Canvas->GetDisplayImage(), 0, 255, 0), 20);  // the first corner
  EXPECT_TRUE(testsupport::SaveScreenshot(Canvas, testsupport::ScreenshotPath("corners.png")));

  // After a success a right click starts a manual selection.
  SendMouse(Canvas, wxEVT_RIGHT_DOWN, 10, 10);
  EXPECT_TRUE(Canvas->IsSelecting());
  for (const HomgPoint2D& p : Canvas->GetCorners()) EXPECT_TRUE(Equals(p, 0, 0));

  // A blank image with automatic detection only: every corner not found, no selection.
  Canvas->Show(Blank(), "blank");
  // With automatic detection only on a blank image, the second callback reports failure.
  Canvas->ExtractCheckerboard(&Callback, true, true);
  ASSERT_EQ(Callback.Calls.size(), 2u);
  EXPECT_FALSE(Callback.Calls[1].fourOuterCornersOnly);
  EXPECT_FALSE(Callback.Calls[1].success);
  ASSERT_EQ(Callback.Calls[1].corners.size(), 48u);
  for (const HomgPoint2D& p : Callback.Calls[1].corners) EXPECT_TRUE(Equals(p, -1, -1));
  EXPECT_FALSE(Canvas->IsSelecting());
  EXPECT_FALSE(Canvas->IsFinished());
  // While idle, neither a right click nor a left click changes the list or calls back.
  SendMouse(Canvas, wxEVT_RIGHT_DOWN, 10, 10);  // idle: nothing happens
  Click(50, 50);
  for (const HomgPoint2D& p : Canvas->GetCorners()) EXPECT_TRUE(Equals(p, -1, -1));
  EXPECT_EQ(Callback.Calls.size(), 2u);
}

TEST_F(ExtractTest, DisplaysKnownCornersWithLabelsOnlyOnWidthsOfFourTimesN) {
  CornerList corners;
  // A 60-pixel grid starting at (50, 50), so index 0 is at (50, 50).
  for (int i = 0; i < 48; ++i) corners.emplace_back(50 + (i % 8) * 60, 50 + (i / 8) * 60, 1.0);
  corners[5] = HomgPoint2D(1, 1, 1);  // too close to the border for its circle
  int red[2];
  const unsigned widths[2] = {640, 642};
  for (int w = 0; w < 2; ++w) {
    Canvas->Show(Blank(widths[w]));
    // The mode is set to four-corner before each display to check that the call restores it.
    Canvas->SetSelectAllCorners(false);
    Canvas->DisplayCheckerboardCorners(&Callback, corners, 1.0);
    EXPECT_FALSE(Canvas->GetSelectAllCorners());  // the mode is restored
    EXPECT_TRUE(Canvas->IsFinished());
    const Image<unsigned char>& display = Canvas->GetDisplayImage();
    // At width 640 the index labels add red pixels; at width 642 no labels are drawn.
    red[w] = CountColour(display, 255, 0, 0);
    EXPECT_GT(CountColour(display, 0, 255, 0), 20);  // index 0
    EXPECT_GT(CountColour(display, 0, 0, 255), 20);  // the last index
    const unsigned char* corner = display.GetImageData() + (1 * widths[w] + 1) * 3;
    // The test expects pixel (1, 1), where corner 5 sits, to keep the blank green value of 200.
    EXPECT_EQ(corner[1], 200);
  }
  EXPECT_GT(red[0], red[1] + 100);  // the labels
  // DisplayCheckerboardCorners stores the callback but never calls it.
  EXPECT_TRUE(Callback.Calls.empty());

  // Scaled corners land at their positions times the scale.
  Canvas->DisplayCheckerboardCorners(&Callback, corners, 0.5);
  // Scale 0.5 moves corner 0 from (50, 50) to (25, 25), drawn green in the 642-wide display from
  // the last Show.
  const unsigned char* first = Canvas->GetDisplayImage().GetImageData() + (25 * 642 + 25) * 3;
  EXPECT_EQ(std::vector<int>(first, first + 3), (std::vector<int>{0, 255, 0}));
}

TEST_F(ExtractTest, RefusesACornerListOfAnotherLength) {
  Canvas->Show(Blank());
  CornerList corners(48, HomgPoint2D(30, 30, 1));
  Canvas->DisplayCheckerboardCorners(&Callback, corners, 1.0);
  corners.pop_back();
  // This resets every entry of the valid list shown above to (0, 0). The refused 47-entry list
  // then leaves the entries at (0, 0) and the mode at four-corner.
  Canvas->SetSelectAllCorners(false);
  // The error report goes to standard output with the function name and both lengths.
  testing::internal::CaptureStdout();
  Canvas->DisplayCheckerboardCorners(&Callback, CornerList(47, HomgPoint2D(60, 60, 1)), 1.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TARV::ImageCanvasCheckerboardExtract::DisplayCheckerboardCorners\n"
                     "  Inconsistent number of corners:47 vs. 48\n"),
            std::string::npos)
      << out;
  for (const HomgPoint2D& p : Canvas->GetCorners()) EXPECT_TRUE(Equals(p, 0, 0));
  EXPECT_FALSE(Canvas->GetSelectAllCorners());
}

TEST_F(ExtractTest, NewPatternSizeEndsTheSelectionSoNoClickLandsBeyondTheList) {
  Canvas->Show(Blank());
  Canvas->ExtractCheckerboard(&Callback, true, false);
  // 20 of the 48 clicks in all-corners mode, then the pattern shrinks to 9 entries.
  for (int i = 0; i < 20; ++i) Click(40 + i * 10, 40);
  Canvas->SetPatternSize(3, 3);
  EXPECT_FALSE(Canvas->IsSelecting());
  // 30 clicks on the 9-entry list; the canvas is idle, so none of them is taken.
  for (int i = 0; i < 30; ++i) Click(40 + i * 10, 80);
  ASSERT_EQ(Canvas->GetCorners().size(), 9u);
  for (const HomgPoint2D& p : Canvas->GetCorners()) EXPECT_TRUE(Equals(p, 0, 0));
  EXPECT_TRUE(Callback.Calls.empty());

  // A canvas without a pattern takes no clicks either.
  Canvas->SetPatternSize(0, 0);
  Canvas->ExtractCheckerboard(&Callback, true, false);
  Click(40, 40);
  Canvas->SetSelectAllCorners(false);
  Click(40, 40);
  SendMouse(Canvas, wxEVT_MOTION, 50, 50);
  EXPECT_TRUE(Canvas->GetCorners().empty());
}

// The base callback only prints an error that names itself.
TEST(ICECCallbackInterface, BaseReportsThatAReceiverShouldOverrideIt) {
  ICECCallbackInterface base;
  CornerList corners;
  testing::internal::CaptureStdout();
  base.CheckerboardSelected(corners, false, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TARV::ICECCallbackInterface::CheckerboardSelected\n  error: function of "
                     "derived class should be called\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace TARV
