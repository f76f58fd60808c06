/*
 * Implements the test helpers declared with it: two modal-dialog hooks, a queue of file answers,
 * and checks and clicks on windows. DialogRecorder answers each dialog itself from its queue and
 * records caption and message, while ShownDialog lets the first dialog run for real and acts on it
 * from a timer once it is on screen. Both hooks register in their constructors and unregister in
 * their destructors, so they act only while an instance lives. FileAnswers installs the
 * file-question answerer for its lifetime and removes it when destroyed.
 */
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace testsupport {

DialogRecorder::DialogRecorder() {
  Register();
}

DialogRecorder::~DialogRecorder() {
  Unregister();
}

std::vector<std::string> DialogRecorder::Messages() const {
  std::vector<std::string> messages;
  for (const Shown& s : shown) messages.push_back(s.message);
  return messages;
}

// A value other than wxID_NONE returned from Enter becomes the dialog's result without it being
// shown; with an empty queue every dialog gets wxID_OK.
int DialogRecorder::Enter(wxDialog* dialog) {
  int answer = wxID_OK;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  std::string message;
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
    message = dialogs::ToStd(box->GetMessage());
  } else if (auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog)) {
    message = dialogs::ToStd(choice->GetTitle());
    // A cancelled choice returns before the record below, so it never appears in `shown`.
    if (answer < 0) return wxID_CANCEL;
    choice->SetSelection(answer);
    answer = wxID_OK;
  }
  // Recorded before `whileOpen` runs, so the callback can read `shown.back()` for the dialog now
  // open.
  shown.push_back({dialogs::ToStd(dialog->GetTitle()), message});
  if (whileOpen) whileOpen();
  return answer;
}

ShownDialog::ShownDialog(std::function<void(wxDialog*)> whileShown)
    : whileShown_(std::move(whileShown)) {
  Register();
  // Polls until the dialog is visible, then stops, so `whileShown_` runs only once per held
  // dialog.
  poll_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (dialog_ == nullptr || !dialog_->IsShownOnScreen()) return;
    poll_.Stop();
    TARV::testsupport::Pump(10);
    whileShown_(dialog_);
    // What ran may have closed it already, as a key would.
    if (dialog_->IsModal()) dialog_->EndModal(wxID_OK);
  });
}

ShownDialog::~ShownDialog() {
  Unregister();
}

int ShownDialog::Enter(wxDialog* dialog) {
  // The generic message box passes the hook twice, first before it creates its controls.
  if (dialog_ == dialog) return wxID_NONE;
  // A second dialog arriving while one is held is answered with OK and never shown.
  if (dialog_ != nullptr) return wxID_OK;
  dialog_ = dialog;
  seen = true;
  // Returning wxID_NONE lets the toolkit show the dialog, which the timer then checks every 50 ms.
  poll_.Start(50);
  return wxID_NONE;
}

void ShownDialog::Exit(wxDialog* dialog) {
  // Clearing the pointer makes a pending tick ignore a dialog that has already closed.
  if (dialog == dialog_) dialog_ = nullptr;
}

FileAnswers::FileAnswers() {
  dialogs::SetAnswerer([this](const std::string& message) {
    asked.push_back(message);
    // Only the front entry can match: if the front is queued for "Save Rig" and "Open" is asked,
    // the empty answer cancels and the entry stays for a later "Save Rig".
    if (queue_.empty() || queue_.front().first != message) return std::vector<std::string>();
    std::vector<std::string> paths = queue_.front().second;
    queue_.pop_front();
    return paths;
  });
}

FileAnswers::~FileAnswers() {
  dialogs::SetAnswerer(nullptr);
}

void FileAnswers::Add(const std::string& message, std::vector<std::string> paths) {
  queue_.emplace_back(message, std::move(paths));
}

bool EveryToolShows(wxFrame* frame, std::string& why) {
  wxToolBar* bar = frame->GetToolBar();
  if (bar == nullptr) {
    why = "no tool bar";
    return false;
  }
  // The narrower client width counts, so a control hidden by either bar or frame fails; with 800
  // px visible, controls at 0..120 then 110..200 fail on the overlap.
  const int visible = std::min(bar->GetClientSize().x, frame->GetClientSize().x);
  int right = 0;
  for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
    // Plain tool buttons are skipped; only embedded controls have a rectangle to check.
    if (!tool->IsControl()) continue;
    const wxRect rect = tool->GetControl()->GetRect();
    const std::string name = dialogs::ToStd(tool->GetControl()->GetLabel());
    if (rect.GetLeft() < right || rect.GetRight() > visible || !tool->GetControl()->IsShown()) {
      why = "\"" + name + "\" at " + std::to_string(rect.GetLeft()) + ".." +
            std::to_string(rect.GetRight()) + " of " + std::to_string(visible);
      return false;
    }
    right = rect.GetRight();
  }
  return true;
}

bool StatusShowsWhole(wxStatusBar* bar, int field) {
  // Painting and pumping first lets the bar settle its field layout before the ellipsis state is
  // read.
  bar->Refresh();
  bar->Update();
  TARV::testsupport::Pump(5);
  wxRect rect;
  // Only a bar that gives a shortened text as its tip keeps track of whether the text fits.
  return bar->HasFlag(wxSTB_SHOW_TIPS) && bar->GetFieldRect(field, rect) && rect.width > 0 &&
         !bar->GetField(field).IsEllipsized();
}

void Click(wxWindow* window, int id) {
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(event);
}

void GiveTrueCorners(DepthCalibrationFrame& main, const SampleTruth& truth) {
  for (std::size_t s = 0; s < truth.shots.size(); ++s) {
    // c 0 and 1 are CCD cameras 0 and 1, c 2 is PMD camera 0; c also picks the rig parameters of
    // the shot.
    for (int c = 0; c < 3; ++c) {
      const CameraKind kind = c < 2 ? CameraKind::CCD : CameraKind::PMD;
      const unsigned camera = c < 2 ? c : 0;
      const TARV::ProjectionParametersBase* model = truth.shots[s].rig.GetParameters(c);
      main.CornerLists(kind)[camera][s] = truth.shots[s].corners[c];
      main.CornersValid(kind)[camera][s] = true;
      main.Processed(kind)[camera][s] = true;
      (c < 2 ? main.ccdImageSizes : main.pmdImageSizes)[camera][s] =
          ImageSize(model->GetImageWidth(), model->GetImageHeight());
    }
  }
}

}  // namespace testsupport
}  // namespace KOV
