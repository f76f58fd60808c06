/*
 * Picks the widest vector unit the conversions may use. The CPU is probed once, only when
 * KOV_CONVERT_MULTIVERSION is defined, and the result is capped by a process-wide limit that
 * LimitVectorUnit can change at any time.
 */
#include "Base/Image/ImageConvertVector.h"

#include <atomic>

namespace TARV {
namespace ImageConvertDetail {

namespace {

std::atomic<VectorUnit> limit{VectorUnit::Avx512};

VectorUnit ProbedUnit() {
#ifdef KOV_CONVERT_MULTIVERSION
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
    return VectorUnit::Avx512;
  if (__builtin_cpu_supports("avx2")) return VectorUnit::Avx2;
#endif
  return VectorUnit::Baseline;
}

}  // namespace

VectorUnit WidestVectorUnit() {
  // The static local runs the probe on the first call only.
  static const VectorUnit probed = ProbedUnit();
  const VectorUnit cap = limit.load(std::memory_order_relaxed);
  // Whichever of the limit and the probed unit has the smaller enum value is returned.
  return static_cast<int>(cap) < static_cast<int>(probed) ? cap : probed;
}

void LimitVectorUnit(VectorUnit unit) {
  limit.store(unit, std::memory_order_relaxed);
}

}  // namespace ImageConvertDetail
}  // namespace TARV
