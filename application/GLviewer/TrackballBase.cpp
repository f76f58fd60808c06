/*
 * Scales the step for special keys: 13 multiplies it by 1.1 and 14 by 0.9, so 0.2 becomes 0.22 or
 * 0.18.
 */
#include "GLviewer/TrackballBase.h"

#include <iostream>

namespace KOV {

bool TrackballBase::SpecialKeyPressed(int code) {
  if (code == 13 || code == 14) {
    step_ *= code == 13 ? 1.1 : 0.9;
    std::cout << "[Trackball] stepsize = " << step_ << std::endl;
  }
  return true;
}

}  // namespace KOV
