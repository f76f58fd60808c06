#pragma once
// The program's window icon: 32 × 32 pixels, three yellow saw-tooth wedges on navy.

#include <wx/icon.h>

namespace KOV {

wxIcon AppIcon();

}  // namespace KOV
