#pragma once
// One estimated value moved by a step for the current thread only: while a ParameterMove lives,
// the estimator's readers on its thread see the value moved, while the estimate itself and
// every other thread keep it. Renderings of different moved values run side by side this way,
// each on a copy of the one value it changes.

namespace KOV {

class ParameterMove {
 public:
  /// Moves the value of global index `index` by `step` on this thread; one move at a time.
  ParameterMove(unsigned index, double step);
  ~ParameterMove();
  ParameterMove(const ParameterMove&) = delete;
  ParameterMove& operator=(const ParameterMove&) = delete;

  /// The step of the value of global index `index` on this thread: 0 unless it is moved.
  static double StepOf(unsigned index);

 private:
  static thread_local const ParameterMove* current_;
  unsigned index_;
  double step_;
};

}  // namespace KOV
