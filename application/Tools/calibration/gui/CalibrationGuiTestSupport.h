#pragma once
// Test-only help for driving the calibration windows: the user's answers to file questions
// and message boxes, and button clicks.

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace KOV {

class DepthCalibrationFrame;
class SampleTruth;

namespace testsupport {

/// Answers every modal dialog without showing it and records what it asked. Message boxes
/// take the queued answers (wxID_OK when none is queued); a single-choice dialog takes the
/// queued selection and OK, or Cancel when the queued answer is negative.
class DialogRecorder : public wxModalDialogHook {
 public:
  DialogRecorder();
  ~DialogRecorder() override;

  struct Shown {
    std::string caption;
    std::string message;
  };
  std::vector<Shown> shown;
  std::deque<int> answers;
  /// Runs while a dialog is "open", after it was recorded: what the toolkit would dispatch
  /// inside the dialog's modal loop (timer ticks, say).
  std::function<void()> whileOpen;

  /// The messages of every box shown, in order.
  std::vector<std::string> Messages() const;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

/// Lets every modal dialog run for real; `whileShown` runs once the first one is on the screen,
/// then that dialog is closed with OK unless `whileShown` closed it. Any further dialog meanwhile
/// is answered with OK unseen.
class ShownDialog : public wxModalDialogHook {
 public:
  explicit ShownDialog(std::function<void(wxDialog*)> whileShown);
  ~ShownDialog() override;
  bool seen = false;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::function<void(wxDialog*)> whileShown_;
  wxDialog* dialog_ = nullptr;
  wxTimer poll_;
};

/// Plays the user's part in the file questions: each answer is taken in turn for a question
/// with that message; a question without a queued answer is cancelled.
class FileAnswers {
 public:
  FileAnswers();
  ~FileAnswers();
  void Add(const std::string& message, std::vector<std::string> paths);
  std::vector<std::string> asked;

 private:
  std::deque<std::pair<std::string, std::vector<std::string>>> queue_;
};

/// Whether every control of the frame's tool bar shows whole, in order, within the bar and the
/// window; else `why` names the first that does not.
bool EveryToolShows(wxFrame* frame, std::string& why);

/// Whether status-bar field `field` shows its text whole once the bar is painted: neither
/// shortened with an ellipsis nor cut.
bool StatusShowsWhole(wxStatusBar* bar, int field);

/// Clicks the button (or menu item) `id` of `window` as the user would.
void Click(wxWindow* window, int id);

/// Hands `main`, set up with the sample project, the sample's true corners of every camera in
/// every shot, valid and processed, as the corner workflow would leave them.
void GiveTrueCorners(DepthCalibrationFrame& main, const SampleTruth& truth);

}  // namespace testsupport
}  // namespace KOV
