#pragma once
// Where a side window opens beside the window it belongs to.
//
// The side window must leave its owner's tool bar and status bar free: while a run goes, the
// one holds "Pause" and the other the run's progress and how it ended. It goes into the room
// the screen has beside the owner, to the right, to the left, below or above, the first in
// that order that holds it whole. Where none does, it is made smaller (never below `smallest`)
// to fit the room that leaves it largest. Where no room takes even that, it covers the owner's
// client area, between the tool bar and the status bar, at its right end.
//
// All rectangles are in screen coordinates and are outer ones (with the window manager's
// frame), except `ownerClient`, the owner's client area.

#include <wx/gdicmn.h>

namespace KOV {

wxRect PlaceBeside(const wxRect& screen, const wxRect& owner, const wxRect& ownerClient,
                   const wxSize& size, const wxSize& smallest);

}  // namespace KOV
