#include "Tools/calibration/gui/Dialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

// The generic message box needs the declarations of the native one first.
#include <wx/generic/msgdlgg.h>

namespace KOV {
namespace dialogs {

namespace {

Answerer& CurrentAnswerer() {
  static Answerer answerer;
  return answerer;
}

}  // namespace

std::string ToStd(const wxString& text) {
  return std::string(text.utf8_str());
}

wxString ToWx(const std::string& text) {
  return wxString::FromUTF8(text.data(), text.size());
}

void SetAnswerer(Answerer answerer) {
  CurrentAnswerer() = std::move(answerer);
}

std::string AskFile(wxWindow* parent, const wxString& message, const wxString& wildcard, long style,
                    const wxString& name) {
  if (CurrentAnswerer()) {
    const std::vector<std::string> paths = CurrentAnswerer()(ToStd(message));
    return paths.empty() ? std::string() : paths.front();
  }
  wxFileDialog dialog(parent, message, "", "", wildcard, style, wxDefaultPosition, wxDefaultSize,
                      name);
  if (dialog.ShowModal() != wxID_OK) return std::string();
  return ToStd(dialog.GetPath());
}

std::vector<std::string> AskFiles(wxWindow* parent, const wxString& message,
                                  const wxString& wildcard) {
  if (CurrentAnswerer()) return CurrentAnswerer()(ToStd(message));
  wxFileDialog dialog(parent, message, "", "", wildcard, wxFD_OPEN | wxFD_MULTIPLE);
  std::vector<std::string> chosen;
  if (dialog.ShowModal() != wxID_OK) return chosen;
  wxArrayString paths;
  dialog.GetPaths(paths);
  for (const wxString& path : paths) chosen.push_back(ToStd(path));
  return chosen;
}

std::string AskDirectory(wxWindow* parent, const wxString& message) {
  if (CurrentAnswerer()) {
    const std::vector<std::string> paths = CurrentAnswerer()(ToStd(message));
    return paths.empty() ? std::string() : paths.front();
  }
  wxDirDialog dialog(parent, message, "", wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize,
                     "wxDirCtrl");
  if (dialog.ShowModal() != wxID_OK) return std::string();
  return ToStd(dialog.GetPath());
}

namespace {

// The generic box lays every line of its text out in one row, so a long sentence made a box
// wider than the screen. Its lines are wrapped to a readable width once they exist.
class MessageBox : public wxGenericMessageDialog {
 public:
  MessageBox(wxWindow* parent, const wxString& message, const wxString& caption, long style)
      : wxGenericMessageDialog(parent, message, caption, style) {
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
      if (event.IsShown()) raiser_.Begin();
      event.Skip();
    });
  }

 protected:
  // Runs once the box's window and its lines exist, before it is laid out.
  void AddMessageDialogCheckBox(wxSizer*) override {
    const int width = kMessageColumns * GetCharWidth();
    for (wxWindow* child : GetChildren()) {
      if (auto* line = dynamic_cast<wxStaticText*>(child)) line->Wrap(width);
    }
  }

 private:
  Raiser raiser_{this};
};

}  // namespace

void ShowMessage(wxWindow* parent, const wxString& message, const wxString& caption, long icon) {
  MessageBox box(parent, message, caption, wxOK | wxCENTRE | icon);
  box.ShowModal();
}

bool AskYesNo(wxWindow* parent, const wxString& question, const wxString& caption) {
  MessageBox box(parent, question, caption, wxYES_NO | wxICON_QUESTION | wxCENTRE);
  // Without a Cancel button the toolkit lets Escape press the affirmative one.
  box.SetEscapeId(wxID_NO);
  return box.ShowModal() == wxID_YES;
}

std::string ManualPath() {
  return ToStd(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath()) + "/README.md";
}

void ShowManual(wxWindow* parent) {
  const std::string path = ManualPath();
  bool opened = false;
  {
    // Without a browser the toolkit's own error box names neither the manual nor its file.
    wxLogNull quiet;
    opened = wxLaunchDefaultBrowser(ToWx("file://" + path), wxBROWSER_NEW_WINDOW);
  }
  if (!opened) {
    ShowMessage(parent,
                ToWx("No web browser could be started to show the manual. It is the file\n" + path),
                "Help");
  }
}

}  // namespace dialogs
}  // namespace KOV
