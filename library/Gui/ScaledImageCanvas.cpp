/*
 * Keeps scale and offset as slider positions over editable ranges and turns them into an RGB byte
 * image for the target canvas. Every change ends in UpdateScaleOffset, which reads both sliders,
 * derives Scale_ and Offset_, remembers the positions and range texts, then maps, converts and
 * hands source and result to the target. The remembered positions and texts let OnSlider and
 * OnRangeText ignore events that changed nothing. Range edits go through SyncRanges_, which holds
 * the current values and moves the sliders within the new ranges.
 */
#include "Gui/ScaledImageCanvas.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>
#include <iostream>
#include <utility>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"
#include "Gui/ScaleOffsetMapping.h"

namespace TARV {

namespace {
// Field ids in the order of LastRangeTexts_: scale minimum and maximum at 0 and 1, offset minimum
// and maximum at 2 and 3; SyncRanges_ relies on each maximum directly following its minimum.
const int kRangeFields[4] = {ScaledImageCanvas::kScaleMin, ScaledImageCanvas::kScaleMax,
                             ScaledImageCanvas::kOffsetMin, ScaledImageCanvas::kOffsetMax};
}

// clang-format off
wxBEGIN_EVENT_TABLE(ScaledImageCanvas, wxPanel)
  EVT_CHECKBOX(ScaledImageCanvas::kAutoRange, ScaledImageCanvas::OnAutoRange)
  EVT_TEXT_ENTER(ScaledImageCanvas::kScaleMin, ScaledImageCanvas::OnRangeText)
  EVT_TEXT_ENTER(ScaledImageCanvas::kScaleMax, ScaledImageCanvas::OnRangeText)
  EVT_TEXT_ENTER(ScaledImageCanvas::kOffsetMin, ScaledImageCanvas::OnRangeText)
  EVT_TEXT_ENTER(ScaledImageCanvas::kOffsetMax, ScaledImageCanvas::OnRangeText)
  EVT_SPINCTRL(ScaledImageCanvas::kScaleSteps, ScaledImageCanvas::OnSteps)
  EVT_SPINCTRL(ScaledImageCanvas::kOffsetSteps, ScaledImageCanvas::OnSteps)
  EVT_SCROLL(ScaledImageCanvas::OnSlider)
wxEND_EVENT_TABLE();
// clang-format on

ScaledImageCanvas::ScaledImageCanvas(wxWindow* parent, ImageCanvas* target, wxWindowID id)
    : wxPanel(parent, id), Target_(target) {
  // One row per quantity: name, range minimum and maximum, slider steps, current value.
  auto* grid = new wxFlexGridSizer(6, 2, 2);
  // Adds five cells to the six-column grid: name, minimum and maximum fields (Enter sends a
  // text-enter event), the steps spin control (1 to 100000) and the read-only value text; the
  // sixth cell is the check box on the scale row and a spacer on the offset row.
  auto row = [&](const char* name, int minId, double minimum, int maxId, double maximum,
                 int stepsId, int steps, wxSpinCtrl*& stepsControl, wxTextCtrl*& valueText) {
    grid->Add(new wxStaticText(this, wxID_ANY, name));
    for (const auto& [fieldId, value] : {std::pair(minId, minimum), std::pair(maxId, maximum)}) {
      grid->Add(new wxTextCtrl(this, fieldId, wxString::FromCDouble(value), wxDefaultPosition,
                               wxDefaultSize, wxTE_PROCESS_ENTER));
    }
    stepsControl = new wxSpinCtrl(this, stepsId, "", wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, 1, 100000, steps);
    grid->Add(stepsControl);
    valueText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    grid->Add(valueText);
  };
  row("scale", kScaleMin, ScaleMin_, kScaleMax, ScaleMax_, kScaleSteps, ScaleStepCount_,
      ScaleSteps_, ScaleText_);
  AutoBox_ = new wxCheckBox(this, kAutoRange, "auto range");
  grid->Add(AutoBox_);
  row("offset", kOffsetMin, OffsetMin_, kOffsetMax, OffsetMax_, kOffsetSteps, OffsetStepCount_,
      OffsetSteps_, OffsetText_);
  grid->AddSpacer(1);

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxALL, 3);
  // Positions 100 of 200 and 50 of 100 give, over the default ranges 0..2 and -50..50, scale 1 and
  // offset 0.
  ScaleSlider_ = new wxSlider(this, kScaleSlider, LastScalePosition_, 0, ScaleStepCount_);
  OffsetSlider_ = new wxSlider(this, kOffsetSlider, LastOffsetPosition_, 0, OffsetStepCount_);
  box->Add(ScaleSlider_, 0, wxEXPAND | wxALL, 3);
  box->Add(OffsetSlider_, 0, wxEXPAND | wxALL, 3);
  SetSizerAndFit(box);
  // Records the initial texts so that Enter in an untouched field is ignored.
  RememberRangeTexts_();
}

wxTextCtrl* ScaledImageCanvas::Field_(int fieldId) const {
  // The cast takes for granted that the id belongs to one of the range text controls.
  return static_cast<wxTextCtrl*>(FindWindow(fieldId));
}

double ScaledImageCanvas::FieldValue_(int fieldId) const {
  double value = 0.0;
  // Text that does not parse as a C-locale number counts as 0.
  return Field_(fieldId)->GetValue().ToCDouble(&value) ? value : 0.0;
}

void ScaledImageCanvas::SetField_(int fieldId, double value) {
  Field_(fieldId)->ChangeValue(wxString::FromCDouble(value));
}

void ScaledImageCanvas::RememberRangeTexts_() {
  for (int i = 0; i < 4; ++i) LastRangeTexts_[i] = Field_(kRangeFields[i])->GetValue();
}

bool ScaledImageCanvas::RangeTextsChanged_() const {
  for (int i = 0; i < 4; ++i) {
    if (LastRangeTexts_[i] != Field_(kRangeFields[i])->GetValue()) return true;
  }
  return false;
}

void ScaledImageCanvas::SetImage(const ImageBase& image, const std::string& name) {
  Source_ = image;
  Name_ = name;
  UpdateScaleOffset();
}

void ScaledImageCanvas::UpdateScaleOffset() {
  // Without an image nothing is mapped, and positions and range texts are not remembered either.
  if (Source_.IsEmpty()) return;
  LastScalePosition_ = ScaleSlider_->GetValue();
  LastOffsetPosition_ = OffsetSlider_->GetValue();
  Scale_ = SliderValue(LastScalePosition_, ScaleMin_, ScaleMax_, ScaleStepCount_);
  Offset_ = SliderValue(LastOffsetPosition_, OffsetMin_, OffsetMax_, OffsetStepCount_);
  ScaleText_->ChangeValue(wxString::FromCDouble(Scale_));
  OffsetText_->ChangeValue(wxString::FromCDouble(Offset_));
  RememberRangeTexts_();

  MapScaleOffset(Source_, Scale_, Offset_, Work_);
  // The mapped values already lie in 0..255 before the conversion to bytes; a failure is reported
  // and the code goes on.
  if (ImageConvert::ConvertST(Work_, Intermediate_, ImageBase::ST_unsignedchar) != 0) {
    KOV_ERR("error converting to unsigned char");
  }
  // The target always gets RGB; an RGB result is copied as it is, any other colour model is
  // converted.
  if (Intermediate_.GetColorModel() == ImageBase::CM_RGB) {
    Result_ = Intermediate_;
  } else {
    ImageConvert::Convert(Intermediate_, Result_, ImageBase::CM_RGB, false);
  }
  // Both the float source and the mapped RGB image go to the target.
  Target_->ShowImage_(Source_, Result_, Name_);
}

void ScaledImageCanvas::SyncRanges_() {
  // Scale and offset are read under the old ranges before the fields are parsed, then the sliders
  // move to those values' positions in the new ranges. Example: position 100 of 200 over 0..2
  // gives 1.0; widening to 0..4 moves the slider to round(1 * 200 / 4) = 50. A value outside the
  // new range ends at position 0 or steps.
  const double scale = SliderValue(ScaleSlider_->GetValue(), ScaleMin_, ScaleMax_, ScaleStepCount_);
  const double offset =
      SliderValue(OffsetSlider_->GetValue(), OffsetMin_, OffsetMax_, OffsetStepCount_);
  auto resolve = [this](int minId, int maxId, int remembered, double& low, double& high) {
    low = FieldValue_(minId);
    high = FieldValue_(maxId);
    // Crossed ends: the end that was not edited follows the one that was.
    if (low > high) {
      // An unchanged maximum text means the minimum was edited: minimum 5 typed over maximum 2
      // makes both 5.
      if (Field_(maxId)->GetValue() == LastRangeTexts_[remembered + 1]) high = low;
      // An unchanged minimum text means the maximum was edited, so the minimum drops to it.
      if (Field_(minId)->GetValue() == LastRangeTexts_[remembered]) low = high;
      // The fields are rewritten to show the resolved ends.
      SetField_(minId, low);
      SetField_(maxId, high);
    }
  };
  resolve(kScaleMin, kScaleMax, 0, ScaleMin_, ScaleMax_);
  resolve(kOffsetMin, kOffsetMax, 2, OffsetMin_, OffsetMax_);
  ScaleSlider_->SetValue(SliderPosition(scale, ScaleMin_, ScaleMax_, ScaleStepCount_));
  OffsetSlider_->SetValue(SliderPosition(offset, OffsetMin_, OffsetMax_, OffsetStepCount_));
}

void ScaledImageCanvas::SetRanges(double scaleMin, double scaleMax, double offsetMin,
                                  double offsetMax) {
  SetField_(kScaleMin, scaleMin);
  SetField_(kScaleMax, scaleMax);
  SetField_(kOffsetMin, offsetMin);
  SetField_(kOffsetMax, offsetMax);
  // SyncRanges_ reads the new ranges from the fields, so it must come after they are written.
  SyncRanges_();
  UpdateScaleOffset();
}

void ScaledImageCanvas::MoveSlider_(wxSlider* slider, double value, double minimum, double maximum,
                                    int steps, const char* what) {
  if (value < minimum) {
    slider->SetValue(0);
    std::cout << "invalid " << what << " (too small) - clipping it to minimum" << std::endl;
  } else if (value > maximum) {
    slider->SetValue(steps);
    std::cout << "invalid " << what << " (too big) - clipping it to maximum" << std::endl;
  } else {
    // Example: range 0..2 with 200 steps puts scale 0.337 at position round(33.7) = 34.
    slider->SetValue(SliderPosition(value, minimum, maximum, steps));
  }
}

void ScaledImageCanvas::SetScale(double scale, bool update) {
  MoveSlider_(ScaleSlider_, scale, ScaleMin_, ScaleMax_, ScaleStepCount_, "scale");
  if (update) UpdateScaleOffset();
}

void ScaledImageCanvas::SetOffset(double offset, bool update) {
  MoveSlider_(OffsetSlider_, offset, OffsetMin_, OffsetMax_, OffsetStepCount_, "offset");
  if (update) UpdateScaleOffset();
}

void ScaledImageCanvas::OnAutoRange(wxCommandEvent&) {
  if (Source_.IsEmpty()) return;
  // The flag is toggled rather than read from the box, and the box is then set to match it.
  Automatic_ = !Automatic_;
  AutoBox_->SetValue(Automatic_);
  if (Automatic_) {
    double scale = 1.0, offset = 0.0;
    // Asks the image for the scale and offset that fit its values to 0..255, then builds ranges a
    // factor of ten around each: scale 0.5 gives 0.05..5, offset -20 gives -200..-2, a zero scale
    // 0..10 and a zero offset -50..50.
    Source_.GetScaleShift(0.0, 255.0, scale, offset);
    double scaleLow, scaleHigh, offsetLow, offsetHigh;
    AutoRange(scale, 0.0, 10.0, scaleLow, scaleHigh);
    AutoRange(offset, -50.0, 50.0, offsetLow, offsetHigh);
    // SetRanges already updates once with the old slider positions; the sliders then move without
    // updating, and the final update shows the fitted values.
    SetRanges(scaleLow, scaleHigh, offsetLow, offsetHigh);
    SetScale(scale, false);
    SetOffset(offset, false);
  }
  // Turning the box off keeps the current ranges and positions and only refreshes the image.
  UpdateScaleOffset();
}

void ScaledImageCanvas::OnSlider(wxScrollEvent&) {
  // Scroll events that leave both sliders where the last update read them change nothing and keep
  // automatic mode.
  if (ScaleSlider_->GetValue() == LastScalePosition_ &&
      OffsetSlider_->GetValue() == LastOffsetPosition_) {
    return;
  }
  Automatic_ = false;
  AutoBox_->SetValue(false);
  UpdateScaleOffset();
}

void ScaledImageCanvas::OnRangeText(wxCommandEvent&) {
  // Enter in a field whose texts all match the last applied ones does nothing.
  if (!RangeTextsChanged_()) return;
  SyncRanges_();
  UpdateScaleOffset();
}

void ScaledImageCanvas::OnSteps(wxSpinEvent&) {
  const int scaleSteps = ScaleSteps_->GetValue(), offsetSteps = OffsetSteps_->GetValue();
  // Keeps each slider at the same fraction of its range: position 100 of 200 steps becomes
  // lround(100 * 50 / 200) = 25 of 50. The old count is at least 1, the spin controls' minimum.
  auto rescale = [](wxSlider* slider, int oldSteps, int newSteps) {
    const int position = static_cast<int>(
        std::lround(slider->GetValue() * static_cast<double>(newSteps) / oldSteps));
    slider->SetRange(0, newSteps);
    slider->SetValue(position);
  };
  rescale(ScaleSlider_, ScaleStepCount_, scaleSteps);
  rescale(OffsetSlider_, OffsetStepCount_, offsetSteps);
  // The counts are stored only after rescaling, which needs the old ones.
  ScaleStepCount_ = scaleSteps;
  OffsetStepCount_ = offsetSteps;
  std::cout << "scale steps: " << scaleSteps << " offset steps: " << offsetSteps << std::endl;
  UpdateScaleOffset();
}

}  // namespace TARV
