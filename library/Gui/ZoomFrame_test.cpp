/*
 * Tests the zoom window through an image canvas in a visible frame: the fixture shows a 100 by 80
 * checker image, right-clicks it at (40, 30) to open the zoom window, and pumps events between
 * steps. The tests check the layout, the pixel text under the mouse, the slider, centring by right
 * click, the close button, the forwarding of clicks and keys in image pixels, a zoom window with
 * no owning canvas, and a screenshot.
 */
#include "Gui/ZoomFrame.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "Gui/GuiTestSupport.h"
#include "Gui/ImageCanvas.h"

namespace TARV {
namespace {

using testsupport::Pump;
using testsupport::SendMouse;

// Channel 0 alternates 30 and 220 in 4 by 4 blocks, dark where the block indices sum to an even
// number; channels 1 and 2 carry x and y so a reported value names its pixel. Pixel (40, 30) lies
// in blocks 10 and 7, sum 17, so it is light: (220, 40, 30).
Image<unsigned char> Checkers(unsigned width, unsigned height) {
  Image<unsigned char> image(width, height, 3);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      unsigned char* p = image.GetImageData() + (y * width + x) * 3;
      const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
      p[0] = dark ? 30 : 220;
      p[1] = static_cast<unsigned char>(x);
      p[2] = static_cast<unsigned char>(y);
    }
  }
  return image;
}

class ZoomFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame = new wxFrame(nullptr, wxID_ANY, "owner", wxDefaultPosition, wxSize(420, 340));
    Canvas = new ImageCanvas(Frame, Frame->CreateStatusBar(2), 1, wxID_ANY, wxDefaultPosition,
                             wxSize(400, 300), wxHSCROLL | wxVSCROLL, "checkers");
    Frame->Show();
    Canvas->Show(Checkers(100, 80), "checkers.png");
    Pump();
    // The right click opens the zoom window centred on image pixel (40, 30).
    SendMouse(Canvas, wxEVT_RIGHT_DOWN, 40, 30);
    Pump();
    Zoom = Canvas->GetZoomFrame();
  }
  void TearDown() override {
    // Destroying the owner frame takes the canvas and zoom window with it; pumping lets the
    // deferred deletion run.
    Frame->Destroy();
    Pump(2);
  }
  wxFrame* Frame = nullptr;
  ImageCanvas* Canvas = nullptr;
  ZoomFrame* Zoom = nullptr;
};

TEST_F(ZoomFrameTest, LaysOutButtonCanvasAndSlider) {
  wxStatusBar* status = Zoom->GetStatusBar();
  ASSERT_EQ(status->GetFieldsCount(), 2);
  EXPECT_EQ(status->GetStatusWidth(0), -1);
  EXPECT_EQ(status->GetStatusWidth(1), 280);
  EXPECT_EQ(status->GetName(), "status_line");
  EXPECT_EQ(status->GetId(), 0);
  auto* close = dynamic_cast<wxButton*>(Zoom->FindWindow("button"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->GetLabel(), "Close");
  EXPECT_EQ(close->GetId(), 0);
  EXPECT_EQ(Zoom->GetSlider()->GetMin(), 1);
  EXPECT_EQ(Zoom->GetSlider()->GetMax(), 25);
  EXPECT_EQ(Zoom->GetCanvas()->GetName(), "ZoomImageCanvas");
  EXPECT_EQ(Zoom->GetCanvas()->GetClientSize(), wxSize(320, 240));
  EXPECT_NE(Zoom->FindWindow("staticText"), nullptr);
  // Button above canvas above slider.
  EXPECT_LT(close->GetPosition().y, Zoom->GetCanvas()->GetPosition().y);
  EXPECT_LT(Zoom->GetCanvas()->GetPosition().y, Zoom->GetSlider()->GetPosition().y);
}

TEST_F(ZoomFrameTest, ReportsTheValuesOfThePixelUnderTheMouse) {
  ZoomImageCanvas* canvas = Zoom->GetCanvas();
  canvas->Update();
  Pump();
  // Pixel (40, 30) occupies x 158..162, y 118..122 at zoom 5; pixel 0 is reported here too.
  SendMouse(canvas, wxEVT_MOTION, 160, 120);
  EXPECT_EQ(Zoom->GetStatusBar()->GetStatusText(1), "( 40,  30) : (220,40,30)");
  SendMouse(canvas, wxEVT_MOTION, 153, 117);
  // Pixel (39, 29) spans x 153..157 and y 113..117; its blocks 9 and 7 sum to 16, so it is dark.
  EXPECT_EQ(Zoom->GetStatusBar()->GetStatusText(1), "( 39,  29) : (30,39,29)");
  canvas->SetCenter(1, 1);
  // With the centre at (1, 1), pixel 0 starts one pixel width left of and above pixel 1's cell at
  // 158..162.
  SendMouse(canvas, wxEVT_MOTION, 158 - 5, 118 - 5);
  EXPECT_EQ(Zoom->GetStatusBar()->GetStatusText(1), "(  0,   0) : (30,0,0)");
  SendMouse(canvas, wxEVT_LEAVE_WINDOW, 0, 0);
  EXPECT_EQ(Zoom->GetStatusBar()->GetStatusText(1), "");
}

TEST_F(ZoomFrameTest, SliderRightClickAndCloseButton) {
  ZoomImageCanvas* canvas = Zoom->GetCanvas();
  // The slider: 1 shows the image 1:1.
  Zoom->GetSlider()->SetValue(1);
  // wxSlider::SetValue generates no scroll event, so the event is sent by hand to reach OnScroll.
  wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, Zoom->GetSlider()->GetId(), 1);
  scroll.SetEventObject(Zoom->GetSlider());
  Zoom->GetSlider()->GetEventHandler()->ProcessEvent(scroll);
  EXPECT_EQ(canvas->GetZoom(), 1);
  Zoom->SetZoom(40);  // beyond the slider's range
  EXPECT_EQ(canvas->GetZoom(), 25);
  // Back to zoom 5 so the click arithmetic below matches the fixture's geometry.
  Zoom->SetZoom(5);

  // A right click 10 pixels right of the middle moves the centre by 10 / 5 = 2.
  SendMouse(canvas, wxEVT_RIGHT_DOWN, 160 + 10, 120);
  EXPECT_EQ(canvas->GetGeometry().centreX, 42);
  // The click is at the vertical middle, so centreY stays 30.
  EXPECT_EQ(canvas->GetGeometry().centreY, 30);

  // "Close" hides the frame; the next right click in the image canvas shows it again.
  wxWindow* close = Zoom->FindWindow("button");
  // Id 0 is the close button's id.
  wxCommandEvent press(wxEVT_BUTTON, 0);
  press.SetEventObject(close);
  close->GetEventHandler()->ProcessEvent(press);
  Pump();
  EXPECT_FALSE(Zoom->IsShown());
  SendMouse(Canvas, wxEVT_RIGHT_DOWN, 10, 10);
  Pump();
  EXPECT_TRUE(Zoom->IsShown());
  // The new right click at (10, 10) also recentres the zoom window on image pixel x 10.
  EXPECT_EQ(canvas->GetGeometry().centreX, 10);
}

TEST_F(ZoomFrameTest, LeftClicksAndKeysReachTheImageCanvasInImagePixels) {
  wxPoint received(-1, -1);
  Canvas->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) { received = event.GetPosition(); });
  SendMouse(Zoom->GetCanvas(), wxEVT_LEFT_DOWN, 160, 120);
  // OnLeftMouse queues its copy, so the image canvas's handler runs only once events are pumped.
  EXPECT_EQ(received, wxPoint(-1, -1));  // posted, not sent
  Pump();
  // (160, 120) is the middle of pixel (40, 30)'s cell.
  EXPECT_EQ(received, wxPoint(40, 30));

  // Keys typed over the zoom window arrive with the image pixel under the mouse.
  int key = 0;
  wxPoint at(-1, -1);
  Canvas->Bind(wxEVT_CHAR, [&](wxKeyEvent& event) {
    key = event.GetKeyCode();
    at = event.GetPosition();
  });
  wxKeyEvent typed(wxEVT_CHAR);
  typed.m_keyCode = 'k';
  typed.GetPosition();  // gives the event a position of its own, replaced next
  typed.m_x = 165;
  typed.m_y = 112;
  typed.SetEventObject(Zoom->GetCanvas());
  Zoom->GetCanvas()->GetEventHandler()->ProcessEvent(typed);
  Pump();
  EXPECT_EQ(key, 'k');
  // x 165 falls in pixel 41 (163..167) and y 112 in pixel 28 (108..112).
  EXPECT_EQ(at, wxPoint(41, 28));
}

TEST(ZoomFrameAlone, ReportsAClickWithoutAnImageCanvas) {
  // Without a parent the frame has no image canvas to send clicks to.
  auto* zoom = new ZoomFrame(nullptr, "orphan");
  Pump();
  testing::internal::CaptureStdout();
  SendMouse(zoom->GetCanvas(), wxEVT_LEFT_DOWN, 5, 5);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TARV::ZoomImageCanvas::OnLeftMouse\n  no ImageCanvas belonging to "
                     "ZoomImageCanvas\n"),
            std::string::npos)
      << out;
  zoom->Destroy();
  Pump(2);
}

TEST_F(ZoomFrameTest, Screenshot) {
  Zoom->SetZoom(8);
  // Writes the window at zoom 8 to an image file; only the success of saving is checked.
  EXPECT_TRUE(testsupport::SaveScreenshot(Zoom, testsupport::ScreenshotPath("zoom_window.png")));
}

}  // namespace
}  // namespace TARV
