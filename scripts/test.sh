#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test under a
# virtual X display, then runs each libFuzzer harness for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_SANITIZE=ON
cmake --build build/test -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600

# Fuzzing: every harness runs a fixed number of inputs from its seed corpus outward.
if grep -q '^kov_add_fuzzer' fuzz/CMakeLists.txt; then
  cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_FUZZ=ON \
    -DKOV_BUILD_TESTS=OFF -DKOV_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
  harnesses=$(sed -n 's/^kov_add_fuzzer(\([a-z_0-9]*\).*/\1/p' fuzz/CMakeLists.txt)
  # shellcheck disable=SC2086
  cmake --build build/fuzz -j "$jobs" --target $harnesses
  for harness in build/fuzz/fuzz/fuzz_*; do
    name=$(basename "$harness")
    corpus=$(mktemp -d)
    cp -r "fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
    echo "fuzzing $name"
    "$harness" -runs="${KOV_FUZZ_RUNS:-20000}" -max_len=65536 -timeout=10 "$corpus"
    rm -rf "$corpus"
  done
fi
