#pragma once
// A control panel that shows a float image through a scale and an offset in an image canvas
// (the mapping is in ScaleOffsetMapping.h). Two sliders give scale and offset over ranges that
// text fields set; spin controls set the slider steps; the check box "auto range" fits scale
// and offset to the image's value range (moving a slider clears it).
//
// Controls by id: check box 9, scale range fields 3 (minimum) and 4 (maximum), scale steps 5,
// offset range fields 6 and 7, offset steps 8. Range fields take a number when Enter is
// pressed; a minimum above the maximum is resolved in favour of the field just edited.

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <string>

#include "Base/Image/Image.h"
#include "Gui/ImageCanvas.h"

namespace TARV {

class ScaledImageCanvas : public wxPanel {
 public:
  enum Id : int {
    kScaleMin = 3,
    kScaleMax = 4,
    kScaleSteps = 5,
    kOffsetMin = 6,
    kOffsetMax = 7,
    kOffsetSteps = 8,
    kAutoRange = 9,
    kScaleSlider = 10,
    kOffsetSlider = 11,
  };

  /// `target` shows the mapped image (not owned).
  ScaledImageCanvas(wxWindow* parent, ImageCanvas* target, wxWindowID id = wxID_ANY);

  /// The float image to show under `name` (converted when it has another storage type).
  void SetImage(const ImageBase& image, const std::string& name);
  /// Maps the image with the sliders' scale and offset and shows it.
  void UpdateScaleOffset();
  /// Writes the four range fields, synchronises the sliders and updates.
  void SetRanges(double scaleMin, double scaleMax, double offsetMin, double offsetMax);
  /// Moves the scale (offset) slider to the value, clipped to its range.
  void SetScale(double scale, bool update);
  void SetOffset(double offset, bool update);

  double GetScale() const { return Scale_; }
  double GetOffset() const { return Offset_; }
  bool IsAutomatic() const { return Automatic_; }

 protected:
  /// After range edits: keeps scale and offset, takes the new ranges, moves the sliders.
  void SyncRanges_();

 private:
  void OnAutoRange(wxCommandEvent& event);
  void OnRangeText(wxCommandEvent& event);
  void OnSteps(wxSpinEvent& event);
  void OnSlider(wxScrollEvent& event);

  /// Moves the slider to `value`, clipped (and reported) at the ends of the range.
  static void MoveSlider_(wxSlider* slider, double value, double minimum, double maximum, int steps,
                          const char* what);
  wxTextCtrl* Field_(int id) const;
  double FieldValue_(int id) const;
  void SetField_(int id, double value);
  void RememberRangeTexts_();
  bool RangeTextsChanged_() const;

  ImageCanvas* Target_;
  wxCheckBox* AutoBox_ = nullptr;
  wxSpinCtrl* ScaleSteps_ = nullptr;
  wxSpinCtrl* OffsetSteps_ = nullptr;
  wxSlider* ScaleSlider_ = nullptr;
  wxSlider* OffsetSlider_ = nullptr;
  wxTextCtrl* ScaleText_ = nullptr;
  wxTextCtrl* OffsetText_ = nullptr;

  Image<float> Source_;
  Image<float> Work_;
  Image<unsigned char> Intermediate_;
  Image<unsigned char> Result_;
  double ScaleMin_ = 0.0, ScaleMax_ = 2.0, OffsetMin_ = -50.0, OffsetMax_ = 50.0;
  int ScaleStepCount_ = 200, OffsetStepCount_ = 100;
  double Scale_ = 1.0, Offset_ = 0.0;
  int LastScalePosition_ = 100, LastOffsetPosition_ = 50;
  wxString LastRangeTexts_[4];
  std::string Name_;
  bool Automatic_ = false;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace TARV
