/*
 * Checks the plain image canvas in a real frame with a two-field status bar. The tests cover the
 * bytes the display copy holds for different input layouts, the status text for the pixel under
 * the mouse, fitted display, keeping the scroll position, the zoom window on right click and key
 * forwarding. Most images come from Gradient, whose pixel values follow from their coordinates, so
 * every expected value can be worked out by hand.
 */
#include "Gui/ImageCanvas.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "Gui/GuiTestSupport.h"
#include "Gui/ZoomFrame.h"

namespace TARV {
namespace {

using testsupport::Pump;
using testsupport::SendMouse;

// Pixel (x, y) holds (x, y, x + y) in every three-channel test image.
Image<unsigned char> Gradient(unsigned width, unsigned height, bool interleaved = true) {
  Image<unsigned char> image(width, height, 3, interleaved);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // Values wrap modulo 256, so for example x = 300 stores 44.
      const unsigned char v[3] = {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                  static_cast<unsigned char>(x + y)};
      for (unsigned c = 0; c < 3; ++c) {
        // Interleaved layout uses (y * width + x) * 3 + c; planar layout goes by plane, then row,
        // then column. For example, in a 16 x 8 planar image the third byte of pixel (3, 2) is at
        // (2 * 8 + 2) * 16 + 3 = 291.
        const std::size_t i = interleaved ? (y * width + x) * 3 + c : (c * height + y) * width + x;
        image.GetImageData()[i] = v[c];
      }
    }
  }
  image.SetColorModel(ImageBase::CM_RGB);
  return image;
}

class ImageCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxDefaultPosition, wxSize(420, 340));
    Status = Frame->CreateStatusBar(2);
    // The canvas is 400 x 300 inside a 420 x 340 frame, so larger images scroll.
    Canvas = new ImageCanvas(Frame, Status, 1, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
    Pump();
    Frame->Show();
    Pump();
  }
  void TearDown() override {
    Frame->Destroy();
    Pump(2);
  }
  // Shows the image and lets the canvas paint it once.
  void ShowAndPaint(const ImageBase& image, const std::string& name = "image") {
    Canvas->Show(image, name);
    Canvas->Update();
    Pump();
  }

  wxFrame* Frame = nullptr;
  wxStatusBar* Status = nullptr;
  ImageCanvas* Canvas = nullptr;
};

TEST_F(ImageCanvasTest, PaintsInterleavedRGBAsGivenAndConvertsEverythingElse) {
  const Image<unsigned char> rgb = Gradient(16, 8);
  Image<unsigned char> grey(16, 8, 1);
  // The grey value equals the pixel index y * 16 + x.
  for (unsigned i = 0; i < 16 * 8; ++i) grey.GetImageData()[i] = static_cast<unsigned char>(i);
  struct Case {
    const char* name;
    Image<unsigned char> image;
    unsigned char expected[3];  // display bytes of pixel (3, 2)
  };
  // For pixel (3, 2) the gradient gives (3, 2, 5), and grey index 2 * 16 + 3 = 35 becomes (35, 35,
  // 35).
  const Case cases[] = {
      {"interleaved RGB", rgb, {3, 2, 5}},
      {"planar RGB", Gradient(16, 8, false), {3, 2, 5}},
      {"grey", grey, {35, 35, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas->Show(c.image, c.name);
    const Image<unsigned char>& display = Canvas->GetDisplayImage();
    ASSERT_EQ(display.GetChannelCount(), 3u);
    ASSERT_TRUE(display.IsInterleaved());
    // The display copy is three-channel interleaved whatever the input layout.
    const unsigned char* pixel = display.GetImageData() + (2 * 16 + 3) * 3;
    EXPECT_EQ(std::vector<int>(pixel, pixel + 3), std::vector<int>(c.expected, c.expected + 3));
    EXPECT_EQ(Canvas->GetImageName(), c.name);
  }
}

TEST_F(ImageCanvasTest, StatusTextNamesThePixelUnderTheMouseFromColumnOne) {
  // Nothing is reported before an image has been painted.
  Status->SetStatusText("untouched", 1);
  SendMouse(Canvas, wxEVT_MOTION, 1, 5);
  EXPECT_EQ(Status->GetStatusText(1), "untouched");

  Image<unsigned char> image = Gradient(20, 10);
  unsigned char* pixel = image.GetImageData() + (5 * 20 + 1) * 3;
  pixel[0] = 10;
  pixel[1] = 20;
  pixel[2] = 30;
  ShowAndPaint(image);
  struct Case {
    int x, y;
    const char* expected;
  };
  // Pixel (1, 5) was overwritten with (10, 20, 30), pixel (19, 9) keeps its gradient value (19, 9,
  // 28), and x = 20 lies past the 20-pixel width.
  const Case cases[] = {
      {1, 5, "(  1,   5) : (10,20,30)"},
      {0, 5, "untouched"},  // column 0 reports nothing
      {4, 0, "untouched"},  // nor does row 0
      {19, 9, "( 19,   9) : (19,9,28)"},
      {20, 9, "untouched"},  // outside
  };
  for (const Case& c : cases) {
    Status->SetStatusText("untouched", 1);
    SendMouse(Canvas, wxEVT_MOTION, c.x, c.y);
    EXPECT_EQ(Status->GetStatusText(1), c.expected) << c.x << ", " << c.y;
  }
  // Leaving the window clears the field.
  SendMouse(Canvas, wxEVT_LEAVE_WINDOW, 1, 5);
  EXPECT_EQ(Status->GetStatusText(1), "");
}

TEST_F(ImageCanvasTest, FittedCanvasReportsTheImagePixelUnderTheMouse) {
  // A 200 x 100 image fitted into 100 x 50 halves each axis, so the pixel reached is (20, 10),
  // whose value is (20, 10, 30).
  Canvas->DisplayScaled = true;
  Canvas->DisplayWidth = 100;
  Canvas->DisplayHeight = 50;
  ShowAndPaint(Gradient(200, 100));
  SendMouse(Canvas, wxEVT_MOTION, 10, 5);  // 10 * 2, 5 * 2
  EXPECT_EQ(Status->GetStatusText(1), "( 20,  10) : (20,10,30)");
}

TEST_F(ImageCanvasTest, KeepsTheScrollPositionOnlyForAnImageOfTheSameSize) {
  Canvas->SetKeepScrollPosition(true);
  ShowAndPaint(Gradient(1000, 800));
  Canvas->Scroll(100, 50);
  // An image of the same size keeps the view at (100, 50).
  ShowAndPaint(Gradient(1000, 800));
  EXPECT_EQ(Canvas->GetViewStart(), wxPoint(100, 50));
  // An image of a different width resets the view to the origin.
  ShowAndPaint(Gradient(900, 800));
  EXPECT_EQ(Canvas->GetViewStart(), wxPoint(0, 0));

  // Without keeping, even an image of the same size returns to the origin.
  Canvas->SetKeepScrollPosition(false);
  ShowAndPaint(Gradient(900, 800));
  Canvas->Scroll(100, 50);
  ShowAndPaint(Gradient(900, 800));
  EXPECT_EQ(Canvas->GetViewStart(), wxPoint(0, 0));
}

TEST_F(ImageCanvasTest, RightClickOpensTheZoomWindowAtThePixel) {
  ShowAndPaint(Gradient(100, 80), "left01");
  ZoomFrame* zoom = Canvas->GetZoomFrame();
  ASSERT_NE(zoom, nullptr);
  EXPECT_FALSE(zoom->IsShown());
  // The zoom window takes the canvas name as its title.
  EXPECT_EQ(zoom->GetTitle(), Canvas->GetName());

  SendMouse(Canvas, wxEVT_RIGHT_DOWN, 40, 30);
  Pump();
  EXPECT_TRUE(zoom->IsShown());
  // Without scrolling or fitting, window (40, 30) is image pixel (40, 30); 5 is the canvas's
  // default zoom factor.
  EXPECT_EQ(zoom->GetCanvas()->GetGeometry().centreX, 40);
  EXPECT_EQ(zoom->GetCanvas()->GetGeometry().centreY, 30);
  EXPECT_EQ(zoom->GetCanvas()->GetZoom(), 5);
  EXPECT_EQ(zoom->GetStatusBar()->GetStatusText(0), "left01");

  // While shown, the zoom window follows every new image.
  ShowAndPaint(Gradient(100, 80), "left02");
  EXPECT_EQ(zoom->GetStatusBar()->GetStatusText(0), "left02");
}

TEST_F(ImageCanvasTest, KeysReachTheFrameAroundTheCanvas) {
  int received = 0;
  Frame->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& event) { received = event.GetKeyCode(); });
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'N';
  key.SetEventObject(Canvas);
  // The event is sent to the canvas; the test expects the frame's handler to receive its key code.
  Canvas->GetEventHandler()->ProcessEvent(key);
  EXPECT_EQ(received, 'N');
}

TEST_F(ImageCanvasTest, Screenshot) {
  ShowAndPaint(Gradient(240, 200));
  // The painted canvas is saved as an image file.
  EXPECT_TRUE(testsupport::SaveScreenshot(Canvas, testsupport::ScreenshotPath("image_canvas.png")));
}

// No status bar and no image yet: motion and leaving must run without a status field, and after
// Show the width comes from the image.
TEST(ImageCanvasAlone, WorksWithoutStatusBarOrImage) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bare");
  auto* canvas = new ImageCanvas(frame);
  frame->Show();
  Pump();
  SendMouse(canvas, wxEVT_MOTION, 3, 3);
  SendMouse(canvas, wxEVT_LEAVE_WINDOW, 3, 3);
  canvas->Show(Gradient(8, 8));
  canvas->Update();
  Pump();
  SendMouse(canvas, wxEVT_MOTION, 3, 3);
  EXPECT_EQ(canvas->GetImageWidth(), 8u);
  frame->Destroy();
  Pump(2);
}

}  // namespace
}  // namespace TARV
