/*
 * Tests three things: how ScaledImageCanvas maps float images onto an ImageCanvas display, its
 * automatic and hand-set ranges, and how HistogramFrame follows an image canvas. The fixture
 * stacks the scaled controls above the target canvas in one frame and pumps events so the layout
 * is in place. Post hands an event straight to the scaled canvas's handler, then pumps once so the
 * repaints it causes can run. Expected numbers come from small ramp images, and stdout is captured
 * where the code under test prints.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "Gui/GuiTestSupport.h"
#include "Gui/HistogramFrame.h"
#include "Gui/ImageCanvas.h"
#include "Gui/ScaledImageCanvas.h"

namespace TARV {
namespace {

using testsupport::Pump;

// A 16 x 16 single-channel image where pixel i holds step * i. Step 2 gives 0 to 510 and step 1
// gives 0 to 255.
Image<float> Ramp(float step) {
  Image<float> image(16, 16, 1);
  for (int i = 0; i < 256; ++i) image.GetImageData()[i] = step * i;
  return image;
}

// Reads the first byte of pixel i from the interleaved three-byte display copy.
int DisplayValue(const ImageCanvas& canvas, int i) {
  return canvas.GetDisplayImage().GetImageData()[i * 3];
}

class ScaledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame = new wxFrame(nullptr, wxID_ANY, "scaled", wxDefaultPosition, wxSize(700, 500));
    auto* box = new wxBoxSizer(wxVERTICAL);
    Target = new ImageCanvas(Frame, nullptr, 0, wxID_ANY, wxDefaultPosition, wxSize(300, 200));
    Scaled = new ScaledImageCanvas(Frame, Target);
    box->Add(Scaled, 0, wxEXPAND);
    box->Add(Target, 1, wxEXPAND);
    Frame->SetSizer(box);
    Frame->Show();
    Pump();
  }
  void TearDown() override {
    Frame->Destroy();
    Pump(2);
  }
  void Post(wxEvent& event) {
    Scaled->GetEventHandler()->ProcessEvent(event);
    Pump(1);
  }
  // The id must name a text control; the cast is not checked.
  wxString Field(int id) { return static_cast<wxTextCtrl*>(Scaled->FindWindow(id))->GetValue(); }

  wxFrame* Frame = nullptr;
  ImageCanvas* Target = nullptr;
  ScaledImageCanvas* Scaled = nullptr;
};

TEST_F(ScaledTest, MapsTheFloatImageThroughScaleAndOffset) {
  Scaled->SetImage(Ramp(2.f), "depth");  // 0 .. 510
  EXPECT_DOUBLE_EQ(Scaled->GetScale(), 1.0);
  EXPECT_DOUBLE_EQ(Scaled->GetOffset(), 0.0);
  // At scale 1, pixel 100 holds 200 and shows as 200, while pixel 200 holds 400 and is clipped to
  // 255.
  EXPECT_EQ(DisplayValue(*Target, 100), 200);
  EXPECT_EQ(DisplayValue(*Target, 200), 255);
  Scaled->SetScale(0.5, true);
  EXPECT_DOUBLE_EQ(Scaled->GetScale(), 0.5);
  EXPECT_EQ(DisplayValue(*Target, 0), 0);
  // At scale 0.5, 200 becomes 100, and the largest value 510 becomes 255.
  EXPECT_EQ(DisplayValue(*Target, 100), 100);
  EXPECT_EQ(DisplayValue(*Target, 255), 255);
  EXPECT_EQ(Target->GetImageName(), "depth");

  Scaled->SetOffset(10.0, true);  // exact zeros stay 0
  EXPECT_EQ(DisplayValue(*Target, 0), 0);
  // Pixel 1 holds 2, and (2 + 10) * 0.5 gives 6.
  EXPECT_EQ(DisplayValue(*Target, 1), 6);

  testing::internal::CaptureStdout();
  Scaled->SetScale(5.0, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "invalid scale (too big) - clipping it to maximum\n");
  // A scale of 5 is above the range maximum 2, so it is clipped to 2 with the printed message.
  EXPECT_DOUBLE_EQ(Scaled->GetScale(), 2.0);
}

TEST_F(ScaledTest, AutomaticRangeFitsTheValuesAndASliderMoveEndsIt) {
  Scaled->SetImage(Ramp(1.f), "ramp");  // 0 .. 255
  wxCommandEvent check(wxEVT_CHECKBOX, ScaledImageCanvas::kAutoRange);
  Post(check);
  EXPECT_TRUE(Scaled->IsAutomatic());
  // With the ramp's 0 to 255, the automatic range sets these field texts and a scale near 1.
  EXPECT_EQ(Field(ScaledImageCanvas::kScaleMin), "0.1");
  EXPECT_EQ(Field(ScaledImageCanvas::kScaleMax), "10");
  EXPECT_EQ(Field(ScaledImageCanvas::kOffsetMin), "-50");
  EXPECT_EQ(Field(ScaledImageCanvas::kOffsetMax), "50");
  EXPECT_NEAR(Scaled->GetScale(), 1.0, 0.05);
  EXPECT_DOUBLE_EQ(Scaled->GetOffset(), 0.0);

  auto* slider = static_cast<wxSlider*>(Scaled->FindWindow(ScaledImageCanvas::kScaleSlider));
  // Moving the slider and then sending its release event counts as a move by hand, so automatic
  // mode ends and its box is cleared.
  slider->SetValue(slider->GetValue() + 10);
  wxScrollEvent scroll(wxEVT_SCROLL_THUMBRELEASE, ScaledImageCanvas::kScaleSlider);
  Post(scroll);
  EXPECT_FALSE(Scaled->IsAutomatic());
  EXPECT_FALSE(
      static_cast<wxCheckBox*>(Scaled->FindWindow(ScaledImageCanvas::kAutoRange))->GetValue());
}

TEST_F(ScaledTest, CrossedRangeEndsFollowTheEditedField) {
  Scaled->SetImage(Ramp(1.f), "ramp");
  auto* minimum = static_cast<wxTextCtrl*>(Scaled->FindWindow(ScaledImageCanvas::kScaleMin));
  minimum->ChangeValue("3");  // above the maximum 2
  wxCommandEvent enter(wxEVT_TEXT_ENTER, ScaledImageCanvas::kScaleMin);
  Post(enter);
  // A minimum entered above the maximum drags the maximum up to it, and the scale follows to 3.
  EXPECT_EQ(Field(ScaledImageCanvas::kScaleMax), "3");
  EXPECT_DOUBLE_EQ(Scaled->GetScale(), 3.0);

  auto* steps = static_cast<wxSpinCtrl*>(Scaled->FindWindow(ScaledImageCanvas::kOffsetSteps));
  steps->SetValue(200);
  wxSpinEvent spin(wxEVT_SPINCTRL, ScaledImageCanvas::kOffsetSteps);
  testing::internal::CaptureStdout();
  Post(spin);
  // The printed output is discarded; only the offset is checked.
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Scaled->GetOffset(), 0.0);  // the middle stays the middle
}

TEST(HistogramFrame, FollowsTheImageCanvasWhileShown) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "image");
  auto* canvas = new ImageCanvas(frame);
  auto* histogram = new HistogramFrame(frame, "Histogram");
  canvas->SetHistogramFrame(histogram);
  frame->Show();
  Image<unsigned char> seven(100, 100, 1), eight(100, 100, 1);
  seven.FillROIWithValue(7);
  eight.FillROIWithValue(8);

  testing::internal::CaptureStdout();
  // The histogram frame is still hidden here, so the canvas does not pass the image on and the
  // type stays -1.
  canvas->Show(seven, "seven");  // hidden: not followed
  EXPECT_EQ(histogram->GetCanvas()->GetHistograms().type, -1);
  histogram->Show(true);
  Pump();
  canvas->Show(seven, "seven");
  // Same name with different pixels, so the histogram of the sevens stays.
  canvas->Show(eight, "seven");  // the same name: kept
  Pump();
  const std::string out = testing::internal::GetCapturedStdout();
  const ChannelHistograms& h = histogram->GetCanvas()->GetHistograms();
  ASSERT_EQ(h.channels, 1);  // the value copy: the grey image itself
  // All 10000 pixels hold 7, so bin 7 holds the whole share.
  EXPECT_EQ(h.normalised[0][7], 1.f);
  EXPECT_NE(out.find("HISTOGRAMM UPDATED"), std::string::npos);

  // The status text names the bin under the mouse.
  HistoImageCanvas* histo = histogram->GetCanvas();
  const wxPoint origin = histo->GetPosition();
  // This x selects bin 7, and y = origin.y + 12 gives row (12 - 10) / row height = 0, the only
  // channel.
  testsupport::SendMouse(histo, wxEVT_MOTION, origin.x + 8 + 7 * histo->GetBarWidth(),
                         origin.y + 12);
  EXPECT_EQ(histogram->GetStatusBar()->GetStatusText(0),
            "UnsignedChar (Channel 0) - Value 7 (100% Total)");
  testsupport::SendMouse(histo, wxEVT_LEAVE_WINDOW, 0, 0);
  EXPECT_EQ(histogram->GetStatusBar()->GetStatusText(0), "");

  // Closing only hides.
  histogram->Close();
  Pump();
  EXPECT_FALSE(histogram->IsShown());
  // The histogram frame was created with this frame as its parent and goes with it.
  frame->Destroy();
  Pump(2);
}

}  // namespace
}  // namespace TARV
