#pragma once
// The dialog in which the user fits the image circle of a fisheye image by hand.
//
// The image is shown with the circle drawn into it in red; the buttons "Left", "Right", "Up",
// "Down", "shrink" and "Expand", the cursor keys and '+' / '-' move the centre or change the
// radius by one step (1 pixel). A threshold (0 = off) turns every channel value at or above
// it into 200 so that the bright rim of the image circle stands out; a spin control gives the
// maximal camera angle in degrees. Every redraw writes centre, radius and angle through the
// caller's output pointers, so the caller's variables always hold what is drawn.
//
//   FitCircleFrame fit("Fit circle to fisheye image.", wxDefaultPosition, wxSize(400, 500),
//                      image);
//   fit.SetCircle(w / 2.f, h / 2.f, h / 2.f, 180.f);
//   fit.SetOutputPointers(&cx, &cy, &r, &angle);
//   fit.ShowModal();                             // "OK" ends the run

#include <wx/dialog.h>
#include <wx/spinctrl.h>

#include "Base/Image/Image.h"
#include "Gui/ImageCanvas.h"

namespace TARV {

class FitCircleFrame : public wxDialog {
 public:
  FitCircleFrame(const wxString& title, const wxPoint& pos, const wxSize& size,
                 const ImageBase& image);
  ~FitCircleFrame() override;

  /// Sets centre, radius and maximal angle (degrees) and redraws.
  void SetCircle(float centreX, float centreY, float radius, float maxAngle);
  /// From now on every redraw writes the four values through these pointers (all four set).
  void SetOutputPointers(float* centreX, float* centreY, float* radius, float* maxAngle);

  ImageCanvas* GetCanvas() const { return Canvas_; }
  float GetCentreX() const { return CentreX_; }
  float GetCentreY() const { return CentreY_; }
  float GetRadius() const { return Radius_; }
  float GetMaxAngle() const { return MaxAngle_; }

 protected:
  /// Redraws threshold and circle into the display image and shows it without moving the view.
  void UpdateImage_();

 private:
  void OnExit(wxCommandEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnDump(wxCommandEvent& event);
  void OnThreshold(wxSpinEvent& event);
  void OnMaxAngle(wxSpinEvent& event);
  void OnKey(wxKeyEvent& event);

  Image<unsigned char> Image_;
  Image<unsigned char> Display_;
  ImageCanvas* Canvas_ = nullptr;
  wxSpinCtrl* AngleControl_ = nullptr;
  wxSpinCtrl* ThresholdControl_ = nullptr;
  float CentreX_ = 0.f, CentreY_ = 0.f, Radius_ = 0.f, MaxAngle_ = 180.f;
  float* OutCentreX_ = nullptr;
  float* OutCentreY_ = nullptr;
  float* OutRadius_ = nullptr;
  float* OutMaxAngle_ = nullptr;
  float Step_ = 1.f;
  unsigned char CircleColour_[3] = {255, 0, 0};
  unsigned char Threshold_ = 0;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace TARV
