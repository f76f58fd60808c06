/*
 * Drives FitCircleFrame through posted or directly processed wx events and checks both the frame's
 * getters and the caller's variables reached through the output pointers. The fixture builds an
 * 800 x 600 synthetic image, sets the output pointers and then the circle, so every later redraw
 * writes through them. Pixel checks read the canvas's RGB display image. The dump and modal tests
 * build their own frames to vary the image width and the order of setup calls.
 */
#include "Gui/FitCircleFrame.h"

#include <gtest/gtest.h>
#include <wx/spinctrl.h>

#include "Gui/GuiTestSupport.h"

namespace TARV {
namespace {

using testsupport::Pump;

// A grey fisheye-like image: value x mod 256 in column x, a bright ring around the middle.
Image<unsigned char> Fisheye(unsigned width, unsigned height) {
  Image<unsigned char> image(width, height, 1);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const double dx = x - width / 2.0, dy = y - height / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      // Pixels within 3 of radius 250 about the image centre hold 255; the rest hold x mod 128,
      // which stays at or below 127 and never equals the ring value.
      image.GetImageData()[y * width + x] =
          std::abs(r - 250) < 3 ? 255 : static_cast<unsigned char>(x % 128);
    }
  }
  return image;
}

std::vector<int> DisplayPixel(FitCircleFrame& fit, int x, int y) {
  const Image<unsigned char>& display = fit.GetCanvas()->GetDisplayImage();
  // The display image has three channels per pixel, stored row by row.
  const unsigned char* p = display.GetImageData() + (y * display.GetWidth() + x) * 3;
  return std::vector<int>(p, p + 3);
}

class FitCircleTest : public ::testing::Test {
 protected:
  FitCircleTest()
      : Fit("Fit circle to fisheye image.", wxDefaultPosition, wxSize(400, 500),
            Fisheye(800, 600)) {
    // The pointers are set before SetCircle, so its redraw already fills X, Y, R and Angle with
    // 400, 300, 250 and 180.
    Fit.SetOutputPointers(&X, &Y, &R, &Angle);
    Fit.SetCircle(400.f, 300.f, 250.f, 180.f);
  }
  ~FitCircleTest() override { Pump(2); }

  void Press(int id) {
    // Posted rather than processed directly, so the event goes through the dialog's event table
    // like a real click.
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(Fit.FindWindow(id));
    wxPostEvent(&Fit, event);
    Pump(1);
  }
  // Processed synchronously, so the stdout capture around a call sees the handler's print.
  void Key(int code) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = code;
    event.SetEventObject(&Fit);
    Fit.GetEventHandler()->ProcessEvent(event);
  }
  void Spin(int id, int value) {
    auto* control = dynamic_cast<wxSpinCtrl*>(Fit.FindWindow(id));
    ASSERT_NE(control, nullptr);
    // The control is set first because OnThreshold and OnMaxAngle read the control, not the event.
    control->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, id);
    event.SetPosition(value);
    event.SetEventObject(control);
    wxPostEvent(&Fit, event);
    Pump(1);
  }

  // Declared before Fit, so these variables outlive the frame that writes through them.
  float X = 0, Y = 0, R = 0, Angle = 0;
  FitCircleFrame Fit;
};

TEST_F(FitCircleTest, ButtonsMoveAndResizeTheCircleAndTheCallerFollows) {
  // Three Rights from 400 give 403.
  for (int i = 0; i < 3; ++i) Press(44);  // "Right"
  EXPECT_EQ(Fit.GetCentreX(), 403.f);
  EXPECT_EQ(X, 403.f);  // at once, through the output pointer
  struct Case {
    int id;
    float dx, dy, dr;
  };
  // Each case checks one step from the values the previous case left; the ids are Left, Up, Down,
  // shrink, Expand and Right.
  const Case cases[] = {{43, -1, 0, 0}, {45, 0, -1, 0}, {46, 0, 1, 0},
                        {47, 0, 0, -1}, {48, 0, 0, 1},  {44, 1, 0, 0}};
  for (const Case& c : cases) {
    const float x = X, y = Y, r = R;
    Press(c.id);
    EXPECT_EQ(X, x + c.dx) << c.id;
    EXPECT_EQ(Y, y + c.dy) << c.id;
    EXPECT_EQ(R, r + c.dr) << c.id;
  }
  // The circle is drawn in red at its radius.
  EXPECT_EQ(DisplayPixel(Fit, static_cast<int>(X + R), static_cast<int>(Y)),
            (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Fit.FindWindow(44)->GetLabel(), "Right");
  EXPECT_EQ(Fit.GetCanvas()->GetName(), "ScrolledWindow");
}

TEST_F(FitCircleTest, KeysMoveTheCircleAndPrintTheirCode) {
  struct Case {
    int code;
    float dx, dy, dr;
  };
  // 'a' changes nothing but is still printed.
  const Case cases[] = {{'+', 0, 0, 1},     {'-', 0, 0, -1},      {WXK_LEFT, -1, 0, 0},
                        {WXK_UP, 0, -1, 0}, {WXK_RIGHT, 1, 0, 0}, {WXK_DOWN, 0, 1, 0},
                        {'a', 0, 0, 0}};
  for (const Case& c : cases) {
    const float x = X, y = Y, r = R;
    testing::internal::CaptureStdout();
    Key(c.code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Key: " + std::to_string(c.code) + "\n");
    EXPECT_EQ(X, x + c.dx) << c.code;
    EXPECT_EQ(Y, y + c.dy) << c.code;
    EXPECT_EQ(R, r + c.dr) << c.code;
  }
}

TEST_F(FitCircleTest, ThresholdBrightensTheRimAndAngleFollowsItsControl) {
  // Column 150 holds 22 (150 mod 128); the ring at radius 250 holds 255.
  const int ring = 400 + 250;
  // 150 mod 128 = 22, copied into all three channels.
  EXPECT_EQ(DisplayPixel(Fit, 150, 10), (std::vector<int>{22, 22, 22}));
  EXPECT_EQ(DisplayPixel(Fit, ring + 2, 300), (std::vector<int>{255, 255, 255}));
  // With threshold 150, the ring's 255 becomes 200 while 127 stays below the threshold.
  Spin(50, 150);
  EXPECT_EQ(DisplayPixel(Fit, ring + 2, 300), (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(DisplayPixel(Fit, 127, 10), (std::vector<int>{127, 127, 127}));
  Spin(50, 100);
  EXPECT_EQ(DisplayPixel(Fit, 127, 10), (std::vector<int>{200, 200, 200}));
  // 0 turns thresholding off, and the rebuilt display shows the original ring again.
  Spin(50, 0);
  EXPECT_EQ(DisplayPixel(Fit, ring + 2, 300), (std::vector<int>{255, 255, 255}));

  Spin(51, 190);
  EXPECT_EQ(Angle, 190.f);
}

TEST(FitCircleDump, ReportsTheCutOutForTheImageWidth) {
  struct Case {
    unsigned width;
    const char* printed;
    const char* message;
  };
  // Width 800 > 640 gives 640 and half 320, so the offset is (80, -20); width 640 gives 384 and
  // half 192, so (208, 108).
  const Case cases[] = {
      {800, "CutOut of Size: 640 x 640\n  at: 80 , -20\n",
       "Center:       400, 300\nRadius:       250\nCutOut size:  640, 640\nOffset:       "
       "80,-20"},
      {640, "CutOut of Size: 384 x 384\n  at: 208 , 108\n",
       "Center:       400, 300\nRadius:       250\nCutOut size:  384, 384\nOffset:       "
       "208,108"},
  };
  for (const Case& c : cases) {
    FitCircleFrame fit("fit", wxDefaultPosition, wxSize(400, 500), Fisheye(c.width, 600));
    fit.SetCircle(400.f, 300.f, 250.f, 180.f);
    testsupport::MessageBoxAnswerer answerer;
    testing::internal::CaptureStdout();
    wxCommandEvent dump(wxEVT_BUTTON, 49);
    // Processed synchronously, so the captured stdout and the collected message box belong to this
    // frame.
    fit.GetEventHandler()->ProcessEvent(dump);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    ASSERT_EQ(answerer.Messages.size(), 1u);
    EXPECT_EQ(answerer.Messages[0], c.message);
    EXPECT_EQ(answerer.Captions[0], "Message");
  }
  Pump(2);
}

TEST(FitCircleModal, OkEndsTheModalRunAndTheCallerReadsTheCircle) {
  float x = 0, y = 0, r = 0, angle = 0;
  {
    FitCircleFrame fit("Fit circle to fisheye image.", wxDefaultPosition, wxSize(400, 500),
                       Fisheye(640, 480));
    fit.SetCircle(320.f, 240.f, 200.f, 180.f);
    // The pointers are set after SetCircle, so x, y, r and angle stay 0 until the Expand redraw
    // writes them.
    fit.SetOutputPointers(&x, &y, &r, &angle);
    bool shot = false;
    // The nested CallAfter is queued behind the posted Expand, so the screenshot shows the
    // enlarged circle before OK (42) ends the modal run.
    fit.CallAfter([&] {
      wxPostEvent(&fit, wxCommandEvent(wxEVT_BUTTON, 48));
      fit.CallAfter([&] {
        shot =
            testsupport::SaveScreenshot(&fit, testsupport::ScreenshotPath("fit_circle_dialog.png"));
        wxPostEvent(&fit, wxCommandEvent(wxEVT_BUTTON, 42));
      });
    });
    fit.ShowModal();
    EXPECT_TRUE(shot);
  }
  EXPECT_EQ(x, 320.f);
  // Expand added one step to the radius of 200.
  EXPECT_EQ(r, 201.f);
  EXPECT_EQ(angle, 180.f);
  Pump(3);
}

}  // namespace
}  // namespace TARV
