/*
 * Builds a side window that lists image names below a leading "NONE" row, each name with a state
 * icon, and passes row activation on to the parent main window. The constructor draws three icons
 * into an image list whose indices match ImageState, then fills the list control. MarkImageDone,
 * MarkImageFailed and SelectImage find a row by its exact text through FindRow, so a repeated name
 * only ever changes its upper row. A double-click or "Go to" reaches Activate, which asks a
 * DepthCalibrationFrame parent either to select the image or to show it in the scene. Close hides
 * the window and unchecks the parent's menu entry.
 */
#include "Tools/calibration/gui/ImageListFrame.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/gui/AppIcon.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"

namespace KOV {

namespace {

// A 16 × 16 state icon drawn with its mask: a red question mark on white, a red cross or a
// green check mark.
wxBitmap StateIcon(ImageState state) {
  // The cross and the check mark later have this white masked out, so they show on any row
  // background; the question mark keeps its white square.
  wxBitmap bitmap(16, 16, 24);
  {
    // The DC lives in its own block, so it has released the bitmap before the mask is built from
    // it below.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (state == IMAGE_TODO) {
      dc.SetTextForeground(*wxRED);
      dc.SetFont(wxFont(wxFontInfo(11).Bold()));
      dc.DrawText("?", 4, 0);
    } else if (state == IMAGE_FAILED) {
      dc.SetPen(wxPen(*wxRED, 3));
      dc.DrawLine(3, 3, 13, 13);
      dc.DrawLine(13, 3, 3, 13);
    } else {
      dc.SetPen(wxPen(wxColour(0, 160, 0), 3));
      dc.DrawLine(2, 8, 6, 12);
      dc.DrawLine(6, 12, 14, 3);
    }
  }
  if (state != IMAGE_TODO) bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
  return bitmap;
}

}  // namespace

wxIMPLEMENT_CLASS(ImageListFrame, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(ImageListFrame, wxFrame)
  EVT_LIST_ITEM_ACTIVATED(ID_IMAGE_LIST, ImageListFrame::OnItemActivated)
  EVT_BUTTON(ID_IMAGE_LIST_GO_TO, ImageListFrame::OnGoTo)
  EVT_BUTTON(ID_IMAGE_LIST_CLOSE, ImageListFrame::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

ImageListFrame::ImageListFrame(wxWindow* parent, std::vector<std::string> names, wxWindowID id,
                               const wxString& title, const wxPoint& pos, const wxSize& size,
                               long style)
    : wxFrame(parent, id, title, pos, size, style, "frame"), parentWindow(parent) {
  SetIcon(AppIcon());
  CreateControls(names);
}

ImageListFrame::~ImageListFrame() = default;

void ImageListFrame::CreateControls(const std::vector<std::string>& names) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(sizer);
  // The third argument asks for masks, which the cross and check icons carry.
  auto* icons = new wxImageList(16, 16, true);
  // The icons go in ImageState order, so indices 0, 1 and 2 are IMAGE_TODO, IMAGE_FAILED and
  // IMAGE_DONE, and a state can be passed straight in as an image index.
  for (const ImageState state : {IMAGE_TODO, IMAGE_FAILED, IMAGE_DONE}) {
    icons->Add(StateIcon(state));
  }
  listCtrl = new wxListCtrl(this, ID_IMAGE_LIST, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "listCtrl");
  // AssignImageList gives the list control ownership of the icons, so they are deleted with it.
  listCtrl->AssignImageList(icons, wxIMAGE_LIST_SMALL);
  listCtrl->AppendColumn(_("Image"), wxLIST_FORMAT_CENTRE);
  // Row 0 has no icon (-1), and every name sits one row below its index in names: names[2] lands
  // on row 3.
  listCtrl->InsertItem(0, "NONE", -1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A failed insert is only logged; the next name still asks for its own row index.
    if (listCtrl->InsertItem(static_cast<long>(i + 1), dialogs::ToWx(names[i]), IMAGE_TODO) < 0) {
      KOV_ERR("could not insert item:" << names[i]);
    }
  }
  // Done after filling, so the column is as wide as the longest name.
  listCtrl->SetColumnWidth(0, wxLIST_AUTOSIZE);
  sizer->Add(listCtrl, 1, wxEXPAND | wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, ID_IMAGE_LIST_GO_TO, _("Go to"), wxDefaultPosition, wxDefaultSize,
                            0, wxDefaultValidator, "button"),
               0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  buttons->Add(new wxButton(this, ID_IMAGE_LIST_CLOSE, _("Close"), wxDefaultPosition, wxDefaultSize,
                            0, wxDefaultValidator, "button"),
               0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// A linear scan from the top that returns the first exact match or -1, so a name spelled "NONE"
// would match row 0.
long ImageListFrame::FindRow(const std::string& name) const {
  const wxString wanted = dialogs::ToWx(name);
  for (long row = 0; row < listCtrl->GetItemCount(); ++row) {
    if (listCtrl->GetItemText(row) == wanted) return row;
  }
  return -1;
}

void ImageListFrame::MarkImageDone(const std::string& name) {
  const long row = FindRow(name);
  if (row >= 0) listCtrl->SetItemImage(row, IMAGE_DONE);
}

void ImageListFrame::MarkImageFailed(const std::string& name) {
  const long row = FindRow(name);
  if (row >= 0) listCtrl->SetItemImage(row, IMAGE_FAILED);
}

void ImageListFrame::SelectImage(const std::string& name) {
  const long row = FindRow(name);
  if (row >= 0) listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Passes the row number itself, not an image index, to the parent; without a DepthCalibrationFrame
// parent nothing happens.
void ImageListFrame::Activate(long row) {
  auto* main = dynamic_cast<DepthCalibrationFrame*>(parentWindow);
  if (main == nullptr) return;
  const std::string name = dialogs::ToStd(listCtrl->GetItemText(row));
  if (main->imageListSelects) {
    main->SelectImage(static_cast<int>(row));
  } else {
    main->ShowImageInScene(name, static_cast<int>(row));
  }
}

void ImageListFrame::OnItemActivated(wxListEvent& event) {
  Activate(event.GetIndex());
  // Skip lets other handlers see the event as well.
  event.Skip();
}

void ImageListFrame::OnGoTo(wxCommandEvent& event) {
  // The search starts after item 0, so "NONE" is never returned here, and row > 0 rejects the -1
  // of an empty selection.
  const long row = listCtrl->GetNextItem(0, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row > 0) Activate(row);
  event.Skip();
}

void ImageListFrame::OnClose(wxCommandEvent& event) {
  // Only hidden, not destroyed, so the window and its rows can be shown again.
  Hide();
  if (auto* main = dynamic_cast<DepthCalibrationFrame*>(parentWindow)) {
    main->UncheckShowImageList();
  }
  event.Skip();
}

}  // namespace KOV
