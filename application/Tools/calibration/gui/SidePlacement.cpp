/*
 * Computes a side window's outer rectangle from four rooms cut out of the screen around the
 * owner's outer rectangle. A first pass takes the first room that holds `size` unshrunk. A second
 * pass takes the room whose clipped size has the largest area while staying at least `smallest`.
 * Failing both, the size is bounded by the owner's client area instead. Whatever size results is
 * then positioned by clamping.
 */
#include "Tools/calibration/gui/SidePlacement.h"

#include <algorithm>

namespace KOV {

namespace {

// `value` moved into [low, high]; `low` when the range is empty.
int Clamp(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

wxRect PlaceBeside(const wxRect& screen, const wxRect& owner, const wxRect& ownerClient,
                   const wxSize& size, const wxSize& smallest) {
  enum Side { kRight, kLeft, kBelow, kAbove };
  // A room has zero or negative extent when the owner touches or passes that screen edge; its
  // fitted size then fails both passes.
  const struct {
    Side side;
    wxRect room;
  } rooms[] = {
      {kRight,
       wxRect(owner.GetRight() + 1, screen.y, screen.GetRight() - owner.GetRight(), screen.height)},
      {kLeft, wxRect(screen.x, screen.y, owner.x - screen.x, screen.height)},
      {kBelow, wxRect(screen.x, owner.GetBottom() + 1, screen.width,
                      screen.GetBottom() - owner.GetBottom())},
      {kAbove, wxRect(screen.x, screen.y, screen.width, owner.y - screen.y)},
  };
  const auto fitted = [&size](const wxRect& room) {
    return wxSize(std::min(size.x, room.width), std::min(size.y, room.height));
  };
  const auto area = [](const wxSize& s) { return static_cast<long>(s.x) * s.y; };

  int best = -1;
  for (int i = 0; i < 4 && best < 0; ++i) {
    if (fitted(rooms[i].room) == size) best = i;
  }
  if (best < 0) {
    long largest = 0;
    for (int i = 0; i < 4; ++i) {
      const wxSize s = fitted(rooms[i].room);
      // With `<=`, a tie keeps the earlier room. On a 1600 × 1200 screen, an owner of 930 × 700 at
      // the origin gets 670 × 640 to the right (area 428800), which beats 810 × 500 below
      // (405000).
      if (s.x < smallest.x || s.y < smallest.y || area(s) <= largest) continue;
      largest = area(s);
      best = i;
    }
  }
  if (best < 0) {
    const wxSize s(std::max(smallest.x, std::min(size.x, ownerClient.width)),
                   std::max(smallest.y, std::min(size.y, ownerClient.height)));
    return wxRect(Clamp(ownerClient.GetRight() + 1 - s.x, screen.x, screen.GetRight() + 1 - s.x),
                  Clamp(ownerClient.y, screen.y, screen.GetBottom() + 1 - s.y), s.x, s.y);
  }

  const wxRect& room = rooms[best].room;
  const wxSize s = fitted(room);
  // Beside the owner: level with its client area; above or below it: flush with its right edge.
  const int besideY = Clamp(ownerClient.y, room.y, room.GetBottom() + 1 - s.y);
  const int underX = Clamp(owner.GetRight() + 1 - s.x, room.x, room.GetRight() + 1 - s.x);
  switch (rooms[best].side) {
    case kRight:
      return wxRect(room.x, besideY, s.x, s.y);
    case kLeft:
      return wxRect(room.GetRight() + 1 - s.x, besideY, s.x, s.y);
    case kBelow:
      return wxRect(underX, room.y, s.x, s.y);
    case kAbove:
      break;
  }
  return wxRect(underX, room.GetBottom() + 1 - s.y, s.x, s.y);
}

}  // namespace KOV
