/*
 * Each thread holds a pointer to its live move. StepOf reads that pointer, so another thread or
 * another index sees 0.
 */
#include "Tools/calibration/engine/ParameterMove.h"

namespace KOV {

thread_local const ParameterMove* ParameterMove::current_ = nullptr;

ParameterMove::ParameterMove(unsigned index, double step) : index_(index), step_(step) {
  current_ = this;
}

ParameterMove::~ParameterMove() {
  current_ = nullptr;
}

double ParameterMove::StepOf(unsigned index) {
  return current_ != nullptr && current_->index_ == index ? current_->step_ : 0.0;
}

}  // namespace KOV
