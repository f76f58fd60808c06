/*
 * Tests the message box's height rule, the initial names and identifiers, and which buttons each
 * style creates. It also tests a modal run in which a deferred callback ticks or clears the check
 * box, then posts a button press. ShowModal must return that button's identifier and keep the
 * check box state. The first run also saves a screenshot.
 */
#include "Gui/wxMessageDialogCheckbox.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include "Gui/GuiTestSupport.h"

namespace TARV {
namespace {

using testsupport::Pump;

// Sorting makes the result independent of creation order. The listed expectations are ascending
// only because of the identifier values checked at the end of the button test.
std::vector<int> ButtonIds(wxWindow* dialog) {
  std::vector<int> ids;
  for (wxWindow* child : dialog->GetChildren()) {
    if (dynamic_cast<wxButton*>(child)) ids.push_back(child->GetId());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(wxMessageDialogCheckbox, HeightFollowsTheMessageLength) {
  // 100 * 180 / 390 = 46.15, and 46.15 + 70 = 116.15 truncates to 116. For 390 characters the
  // result is exactly 180 + 70 = 250.
  EXPECT_EQ(wxMessageDialogCheckbox::HeightFor(100, 400), 116);  // 100 * 180 / 390 + 70
  EXPECT_EQ(wxMessageDialogCheckbox::HeightFor(0, 400), 70);
  EXPECT_EQ(wxMessageDialogCheckbox::HeightFor(390, 400), 250);
  // A width of 10 or less takes the early return to the base height.
  EXPECT_EQ(wxMessageDialogCheckbox::HeightFor(100, 10), 70);

  // The requested height of 50 is overridden, so both the size and the minimum size come out as
  // 400 x 116.
  wxMessageDialogCheckbox box(nullptr, "Caption", wxString('m', 100), wxDefaultPosition,
                              wxSize(400, 50), wxOK);
  EXPECT_EQ(box.GetSize(), wxSize(400, 116));
  EXPECT_EQ(box.GetMinSize(), wxSize(400, 116));
  EXPECT_EQ(box.GetTitle(), "Caption");
  EXPECT_EQ(box.GetId(), 0);
  auto* check = dynamic_cast<wxCheckBox*>(box.FindWindow("check"));
  ASSERT_NE(check, nullptr);
  // 2319 is the fixed identifier the constructor gives the check box.
  EXPECT_EQ(check->GetId(), 2319);
  EXPECT_EQ(check->GetLabel(), "Do not bother me again!");
  EXPECT_FALSE(box.IsChecked());
  EXPECT_EQ(box.FindWindow("staticText")->GetLabel(), wxString('m', 100));
}

TEST(wxMessageDialogCheckbox, ButtonsFollowTheStyle) {
  struct Case {
    long style;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {wxOK, {wxID_OK}},
      {wxOK | wxICON_EXCLAMATION, {wxID_OK}},
      {wxOK | wxCANCEL | wxICON_QUESTION, {wxID_OK, wxID_CANCEL}},
      {wxYES_NO, {wxID_YES, wxID_NO}},
      {0, {}},
  };
  for (const Case& c : cases) {
    wxMessageDialogCheckbox box(nullptr, "c", "m", wxDefaultPosition, wxSize(300, 100), c.style);
    EXPECT_EQ(ButtonIds(&box), c.ids) << c.style;
  }
  // These values (5100, 5101, 5103, 5104) make the sorted identifiers equal the order listed in
  // the cases.
  EXPECT_EQ(wxID_OK, 5100);
  EXPECT_EQ(wxID_CANCEL, 5101);
  EXPECT_EQ(wxID_YES, 5103);
  EXPECT_EQ(wxID_NO, 5104);
}

TEST(wxMessageDialogCheckbox, CheckedAndConfirmedByTheUser) {
  struct Case {
    long style;
    int press;
    bool check;
  };
  const Case cases[] = {
      {wxOK, wxID_OK, true},
      {wxOK | wxCANCEL, wxID_CANCEL, false},
      {wxYES_NO, wxID_NO, true},
  };
  bool screenshotTaken = false;
  for (const Case& c : cases) {
    wxMessageDialogCheckbox box(nullptr, "Corner selection",
                                "Automatic detection failed. Click the four outer corners, "
                                "clockwise from the first corner of the first row.",
                                wxDefaultPosition, wxSize(400, 150), c.style);
    // CallAfter runs the callback only once ShowModal's event loop is processing events. Yes and
    // No end the run through their bound EndModal; OK and Cancel rely on wxDialog's own handling
    // of those identifiers.
    box.CallAfter([&] {
      auto* check = dynamic_cast<wxCheckBox*>(box.FindWindow("check"));
      check->SetValue(c.check);
      // Only the first case saves a screenshot. The check after the loop requires that this save
      // succeeded.
      if (!screenshotTaken) {
        screenshotTaken = testsupport::SaveScreenshot(
            &box, testsupport::ScreenshotPath("message_dialog_checkbox.png"));
      }
      wxCommandEvent press(wxEVT_BUTTON, c.press);
      press.SetEventObject(box.FindWindow(c.press));
      wxPostEvent(box.FindWindow(c.press), press);
    });
    EXPECT_EQ(box.ShowModal(), c.press);
    EXPECT_EQ(box.IsChecked(), c.check);
  }
  EXPECT_TRUE(screenshotTaken);
  Pump(2);
}

}  // namespace
}  // namespace TARV
