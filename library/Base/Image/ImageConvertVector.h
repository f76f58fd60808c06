#pragma once
// Wider vector builds of the hot conversion loops.
//
// The program is built for the x86-64 baseline, whose SSE2 has no byte permutes: gathering the
// channels of interleaved RGB pixels then costs more than the arithmetic, and the compiler's
// vectorised RGB loops run at a third of the speed they reach with AVX-512 byte permutes
// (VBMI). RunVectorised compiles one plain loop body (a Kernel with an always-inline static
// Run) for AVX-512 (with VBMI), for AVX2 and for the baseline, and runs the widest build the
// processor supports. The loop body stays ordinary C++: the compiler vectorises it in each build.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOV_CONVERT_MULTIVERSION 1
#if defined(__clang__)
#define KOV_CONVERT_TARGET_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi"
#else
#define KOV_CONVERT_TARGET_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi,prefer-vector-width=512"
#endif
#define KOV_CONVERT_TARGET_AVX2 "avx2"
#endif

#define KOV_CONVERT_INLINE inline __attribute__((always_inline))

namespace TARV {
namespace ImageConvertDetail {

enum class VectorUnit { Baseline, Avx2, Avx512 };

/// The widest unit of this processor that the kernels have a build for (probed once), or the
/// limit set by LimitVectorUnit when that is narrower.
VectorUnit WidestVectorUnit();

/// Caps the unit RunVectorised uses, so that tests can run every build on one machine.
void LimitVectorUnit(VectorUnit unit);

#ifdef KOV_CONVERT_MULTIVERSION
template <class Kernel, class... Args>
__attribute__((target(KOV_CONVERT_TARGET_AVX512))) void RunAvx512_(Args... args) {
  Kernel::Run(args...);
}
template <class Kernel, class... Args>
__attribute__((target(KOV_CONVERT_TARGET_AVX2))) void RunAvx2_(Args... args) {
  Kernel::Run(args...);
}
#endif

/// Kernel::Run(args...) in the build for the widest vector unit available.
template <class Kernel, class... Args>
void RunVectorised(Args... args) {
#ifdef KOV_CONVERT_MULTIVERSION
  switch (WidestVectorUnit()) {
    case VectorUnit::Avx512:
      RunAvx512_<Kernel>(args...);
      return;
    case VectorUnit::Avx2:
      RunAvx2_<Kernel>(args...);
      return;
    case VectorUnit::Baseline:
      break;
  }
#endif
  Kernel::Run(args...);
}

}  // namespace ImageConvertDetail
}  // namespace TARV
