#include "Tools/calibration/gui/SidePlacement.h"

#include <gtest/gtest.h>

namespace KOV {
namespace {

// A window of 810 × 640 beside a main window whose client area starts 90 pixels below its top
// and ends 30 above its bottom (the menus and tool bar, the status bar); 330 × 270 at the least.
TEST(PlaceBeside, BesideTheOwnerWholeOrShrunkElseOverItsClientArea) {
  const wxSize size(810, 640), smallest(330, 270);
  const struct {
    const char* what;
    wxRect screen, owner;
    wxRect placed;
  } cases[] = {
      {"room to the right", {0, 0, 1920, 1080}, {0, 0, 930, 700}, {930, 90, 810, 640}},
      {"room only to the left", {0, 0, 1920, 1080}, {900, 0, 930, 700}, {90, 90, 810, 640}},
      {"room below only", {0, 0, 1600, 1600}, {0, 0, 1600, 700}, {790, 700, 810, 640}},
      {"room above only", {0, 0, 1600, 1600}, {0, 900, 1600, 700}, {790, 260, 810, 640}},
      // The program's default place on a 1600 × 1200 screen: 670 to the right, 500 below.
      {"narrower to the right", {0, 0, 1600, 1200}, {0, 0, 930, 700}, {930, 90, 670, 640}},
      // Moved to the right half, partly off the screen: 700 to the left.
      {"narrower to the left", {0, 0, 1600, 1200}, {700, 0, 930, 700}, {0, 90, 700, 640}},
      {"shorter below", {0, 0, 1024, 768}, {0, 0, 1024, 400}, {214, 400, 810, 368}},
      {"too little room anywhere", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {214, 90, 810, 640}},
  };
  for (const auto& c : cases) {
    const wxRect client(c.owner.x, c.owner.y + 90, c.owner.width, c.owner.height - 120);
    const wxRect placed = PlaceBeside(c.screen, c.owner, client, size, smallest);
    EXPECT_EQ(placed, c.placed) << c.what << ": " << placed.x << ", " << placed.y << ", "
                                << placed.width << " x " << placed.height;
  }
}

}  // namespace
}  // namespace KOV
