#pragma once
// A modal message box with the check box "Do not bother me again!", so that a question or hint
// that recurs for every image can be switched off.
//
// The height follows the message length: trunc(characters * 180 / (width - 10) + 70) for the
// width of the size argument; the box opens larger when its lines need more. The buttons follow the
// style: OK (and Cancel with wxCANCEL), or Yes and No; each ends the modal run with its identifier.
//
//   wxMessageDialogCheckbox box(this, "Corners", "Select the corners!", wxDefaultPosition,
//                               wxSize(400, 200), wxOK);
//   if (box.ShowModal() == wxID_OK && box.IsChecked()) ...

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Gui/PositionKeeper.h"

namespace TARV {

class wxMessageDialogCheckbox : public wxDialog {
 public:
  /// Note the caption before the message.
  wxMessageDialogCheckbox(wxWindow* parent, const wxString& caption, const wxString& message,
                          const wxPoint& pos, const wxSize& size, long style);
  ~wxMessageDialogCheckbox() override;

  bool IsChecked() const { return CheckBox_->GetValue(); }

  /// Opens the box at least as large as its text, check box and buttons need, centred on its
  /// parent unless a position was given.
  int ShowModal() override;

  /// The dialog height for a message of `characters` at `width`.
  static int HeightFor(std::size_t characters, int width);

 private:
  wxStaticText* Text_ = nullptr;
  wxCheckBox* CheckBox_ = nullptr;
  wxButton* FirstButton_ = nullptr;
  wxButton* SecondButton_ = nullptr;
  wxStdDialogButtonSizer* ButtonSizer_ = nullptr;
  bool Centred_ = false;
  PositionKeeper keeper_{this};
};

}  // namespace TARV
