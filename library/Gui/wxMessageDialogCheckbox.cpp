#include "Gui/wxMessageDialogCheckbox.h"

#include <wx/button.h>

#include <algorithm>

namespace TARV {

namespace {
constexpr int kCheckBoxId = 2319;
}

int wxMessageDialogCheckbox::HeightFor(std::size_t characters, int width) {
  // A width that leaves no room for text keeps the base height.
  if (width <= 10) return 70;
  return static_cast<int>(static_cast<double>(characters) * 180.0 / (width - 10) + 70.0);
}

wxMessageDialogCheckbox::wxMessageDialogCheckbox(wxWindow* parent, const wxString& caption,
                                                 const wxString& message, const wxPoint& pos,
                                                 const wxSize& size, long style)
    : wxDialog(parent, 0, caption, pos, size,
               style | wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog"),
      Centred_(pos == wxDefaultPosition) {
  const int width = size.GetWidth();
  const wxSize dialogSize(width, HeightFor(message.length(), width));
  SetMinSize(dialogSize);
  SetSize(dialogSize);

  auto* box = new wxBoxSizer(wxVERTICAL);
  Text_ =
      new wxStaticText(this, wxID_ANY, "test", wxDefaultPosition, wxDefaultSize, 0, "staticText");
  Text_->SetLabel(message);
  Text_->Wrap(width - 5);
  box->Add(Text_, 0, wxALL, 5);
  CheckBox_ = new wxCheckBox(this, kCheckBoxId, "Do not bother me again!", wxDefaultPosition,
                             wxSize(width, 30), 0, wxDefaultValidator, "check");
  CheckBox_->SetValue(false);
  box->Add(CheckBox_, 0, wxALL, 5);

  ButtonSizer_ = new wxStdDialogButtonSizer();
  if (style & wxOK) {
    FirstButton_ = new wxButton(this, wxID_OK);
    if (style & wxCANCEL) SecondButton_ = new wxButton(this, wxID_CANCEL);
  } else if (style & (wxYES | wxNO)) {
    FirstButton_ = new wxButton(this, wxID_YES);
    SecondButton_ = new wxButton(this, wxID_NO);
    for (wxButton* button : {FirstButton_, SecondButton_}) {
      button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { EndModal(event.GetId()); });
    }
  }
  for (wxButton* button : {FirstButton_, SecondButton_}) {
    if (button) ButtonSizer_->AddButton(button);
  }
  ButtonSizer_->Realize();
  box->Add(ButtonSizer_, 0, wxALL, 5);
  SetSizer(box);
  Layout();
  // The focus would start on the check box, where Enter ticks it instead of answering: a
  // keyboard user switched the question off unseen and the box stayed open.
  if (FirstButton_) {
    FirstButton_->SetDefault();
    FirstButton_->SetFocus();
  }
}

wxMessageDialogCheckbox::~wxMessageDialogCheckbox() = default;

int wxMessageDialogCheckbox::ShowModal() {
  // The height rule counts on short lines: a text of a few long lines, wrapped, pushed the check
  // box and the buttons out of a box of that height.
  const wxSize needed = GetSizer()->GetMinSize();
  const wxSize client = GetClientSize();
  SetClientSize(std::max(client.x, needed.x), std::max(client.y, needed.y));
  SetMinSize(GetSize());
  // A window manager may place a box without a position anywhere, far from what it asks about.
  if (Centred_) {
    CentreOnParent();
    keeper_.Keep(GetPosition());
  }
  return wxDialog::ShowModal();
}

}  // namespace TARV
