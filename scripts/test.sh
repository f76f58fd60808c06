#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test under a
# virtual X display, then runs each libFuzzer harness within a fixed budget of time and inputs.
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
# -noreset: by default the server resets whenever its last client leaves, and drops every
# connection still being set up at that moment. Test processes come and go in parallel, so
# without it a test now and then cannot open the display.
xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" \
  ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600

# The tests that render on worker threads, once more under ThreadSanitizer.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_TSAN=ON -DKOV_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target kov_pbuffer_test kov_sample_calibration_test
# Run from the build tree, where the tests leave their screenshots.
for test in application/GLviewer/kov_pbuffer_test \
  application/Tools/calibration/sample/kov_sample_calibration_test; do
  (cd build/tsan && TSAN_OPTIONS="halt_on_error=1:suppressions=$OLDPWD/scripts/tsan.supp" \
    xvfb-run -a -s "-screen 0 1600x1200x24" "./$test")
done

# Fuzzing: every harness declared in fuzz/CMakeLists.txt runs from its seed corpus outward for
# 60 seconds or 200 000 inputs, whichever ends first, as many at a time as there are cores. An
# allocation above 1 GB, a resident size above 2 GB, a crash, leak or hang fails the stage.
if grep -q '^kov_add_fuzzer' fuzz/CMakeLists.txt; then
  cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_FUZZ=ON \
    -DKOV_BUILD_TESTS=OFF -DKOV_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
  harnesses=$(sed -n 's/^kov_add_fuzzer(\([a-z_0-9]*\).*/\1/p' fuzz/CMakeLists.txt)
  # shellcheck disable=SC2086
  cmake --build build/fuzz -j "$jobs" --target $harnesses
  logs=build/fuzz/logs
  rm -rf "$logs"
  mkdir -p "$logs" build/fuzz/artifacts

  fuzz_one() {
    local name=$1 corpus status=passed
    corpus=$(mktemp -d)
    cp -r "fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
    local start=$SECONDS
    "build/fuzz/fuzz/$name" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -max_total_time="${KOV_FUZZ_SECONDS:-60}" -runs="${KOV_FUZZ_RUNS:-200000}" \
      -max_len=65536 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" >"$logs/$name.log" 2>&1 ||
      status=failed
    rm -rf "$corpus"
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
    echo "$name $status ${runs:-?} inputs in $((SECONDS - start)) s" | tee "$logs/$name.$status"
  }

  fuzz_start=$SECONDS
  for name in $harnesses; do
    while [ "$(jobs -rp | wc -l)" -ge "${KOV_FUZZ_JOBS:-$jobs}" ]; do wait -n || true; done
    fuzz_one "$name" &
  done
  wait
  echo "fuzz stage took $((SECONDS - fuzz_start)) s"
  passed=0
  failed=0
  for name in $harnesses; do
    if [ -e "$logs/$name.passed" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "---- $name failed; the end of its log ($logs/$name.log):"
      tail -n 60 "$logs/$name.log" || true
    fi
  done
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
fi
