#pragma once
// The file and directory questions of the calibration windows, in one place.
//
// The toolkit's native file dialogs give no path back unless a person has picked one, so the
// windows ask through these functions; a test that drives the windows in-process installs an
// answerer that plays the user's part. Message boxes need no such help: they are answered
// through the toolkit's modal dialog hook.

#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

namespace KOV {
namespace dialogs {

/// Paths and texts between the toolkit and the program, in UTF-8 as the file system has them.
std::string ToStd(const wxString& text);
wxString ToWx(const std::string& text);

/// The chosen paths for the question `message`; empty for Cancel.
using Answerer = std::function<std::vector<std::string>(const std::string& message)>;

/// Replaces the user for every following question; an empty answerer restores the dialogs.
void SetAnswerer(Answerer answerer);

/// A file dialog (open or save, by `style`); the chosen path, or empty for Cancel.
std::string AskFile(wxWindow* parent, const wxString& message, const wxString& wildcard, long style,
                    const wxString& name = "filedlg");

/// An open-file dialog choosing several files; the full paths in the dialog's order.
std::vector<std::string> AskFiles(wxWindow* parent, const wxString& message,
                                  const wxString& wildcard);

/// A directory dialog; the chosen directory, or empty for Cancel.
std::string AskDirectory(wxWindow* parent, const wxString& message);

/// Brings a window up over the first second after it is shown: a window manager may map a
/// window that appears while another one is active below that one, and it takes requests to
/// raise a window only once it manages it. A member of the window it raises.
class Raiser : public wxTimer {
 public:
  explicit Raiser(wxTopLevelWindow* window) : window_(window) {}
  /// Starts raising; called when the window is shown.
  void Begin() {
    rounds_ = 0;
    Start(50);
  }
  void Notify() override {
    if (window_->IsShown()) window_->Raise();
    if (++rounds_ >= 20 || !window_->IsShown()) Stop();
  }

 private:
  wxTopLevelWindow* window_;
  int rounds_ = 0;
};

/// The width of a message box's lines, in average characters; longer lines are wrapped.
constexpr int kMessageColumns = 72;

/// A modal message box with one OK button, centred on `parent` and above it.
void ShowMessage(wxWindow* parent, const wxString& message, const wxString& caption, long icon = 0);

/// The manual: the README that ships beside the program.
std::string ManualPath();

/// Opens the manual in the default web browser; without one a box says where the manual is.
void ShowManual(wxWindow* parent);

/// A yes/no question; true for Yes, Escape answers No. Message boxes are the toolkit's generic
/// dialogs, which a termination request can cancel like any other dialog.
bool AskYesNo(wxWindow* parent, const wxString& question, const wxString& caption);

}  // namespace dialogs
}  // namespace KOV
