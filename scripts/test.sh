#!/usr/bin/env bash
# Builds KOV Trellan and runs every test, as a fresh machine would:
#   release  the build users run: every test, under a virtual X display;
#   asan     AddressSanitizer and UndefinedBehaviorSanitizer: every test again (their
#            instrumentation changes what the optimiser does, so a fault of the Release build can
#            pass here: both run); the long end-to-end runs, whose point here is the road they
#            take and not the truth they reach, run at their smallest size. The tree is built by
#            clang, with the libFuzzer harnesses in it: they need the same sanitizers, so the
#            libraries are compiled once for both;
#   tsan     ThreadSanitizer: the off-screen rendering test and the smallest runs of the program,
#            which render on worker threads while the windows tick;
#   fuzz     every libFuzzer harness (from the asan tree), within a budget of time that scales
#            with the cores.
# Without arguments every stage runs; `./scripts/test.sh asan fuzz` runs those two. Each stage
# says when it starts, so a slow machine shows where its time goes.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
started=$SECONDS
say() { echo "==== $* (at $((SECONDS - started)) s)"; }

export LIBGL_ALWAYS_SOFTWARE=1
# -noreset: by default the server resets whenever its last client leaves, and drops every
# connection still being set up at that moment. Test processes come and go in parallel, so
# without it a test now and then cannot open the display.
xvfb=(xvfb-run -a -s "-screen 0 1600x1200x24 -noreset")
# CTest knows each test program as a whole: a process per case would start the toolkit and the
# display connection a thousand times over.
# Sanitizer builds carry line tables only, which is all a report needs and compiles far faster
# than full debug information. The AddressSanitizer tree, which builds every test, is lightly
# optimised: clang at -O1 compiles its instrumented sources about a quarter faster than GCC at
# -Og, and far faster than at -O2.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_BUILD_BENCH=OFF)
optimised="-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
harnesses=$(sed -n 's/^kov_add_fuzzer(\([a-z_0-9]*\).*/\1/p' fuzz/CMakeLists.txt)
# The end-to-end runs the Release stage holds to the truth, and the smallest runs that take the
# same road through the program. Under the sanitizers a whole OpenGL run takes many minutes: the
# OpenGL one ends by quitting once it has rendered in the rendering stage.
long_runs='*GoesFromTheProjectToTheSavedRig*:*SavedRigMeetsTheTruth*:*LensesMeetTheTruth*:*SharpFisheyeMeetsTheTruth*:*StageFitsEveryCamerasBlurAndMeetsTheTruth*:*FisheyeCameraMeetsTheTruth*:*CamerasMountedTurnedMeetTheTruth*:*ReprojectionErrorMatchesOpenCv*:*SmallBoardPhotographs*:*StageStartedNearTheTruthMeetsIt*:*OpenGLConvergesAsFastAsSoftware*'
smallest_runs=(./application/Tools/calibration/sample/kov_sample_calibration_test
  --gtest_also_run_disabled_tests
  --gtest_filter='*.DISABLED_SmallestRigRunsWithEveryThread/software:*.DISABLED_QuitsInTheRenderingStage/opengl')

stage_release() {
  say "Release build"
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKOV_TEST_EACH_CASE=OFF
  cmake --build build/release -j "$jobs"
  say "Release tests"
  "${xvfb[@]}" ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 3000
}

configure_asan() {
  cmake -S . -B build/test "${sanitized[@]}" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DKOV_SANITIZE=ON \
    -DKOV_FUZZ="$([ -n "$harnesses" ] && echo ON || echo OFF)" -DKOV_TEST_EACH_CASE=OFF
}

stage_asan() {
  say "AddressSanitizer and UndefinedBehaviorSanitizer build, with the fuzz harnesses"
  configure_asan
  cmake --build build/test -j "$jobs"
  say "AddressSanitizer and UndefinedBehaviorSanitizer tests"
  (
    # intercept_tls_get_addr=0: this LeakSanitizer misreads the blocks of dynamic thread-local
    # storage that glibc 2.36 hands out (it logged "DTLS 36 at 0x2bf5-0x1800003cf7") and crashed
    # scanning them at the exit of a program that had loaded the OpenGL driver ("Tracer caught
    # signal 11"). glibc allocates those blocks with malloc, so they are still found from the
    # thread's own storage without the interception.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
    export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # LeakSanitizer's check at a program's exit stops every thread still running. The software
    # renderer's own threads (rasteriser and shader cache) come and go with each context and have
    # made that check fail under load; here the renderer draws on the calling thread.
    export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true
    cd build/test
    "${xvfb[@]}" "${smallest_runs[@]}"
    GTEST_FILTER="-$long_runs" "${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 3000
  )
}

stage_tsan() {
  say "ThreadSanitizer build"
  cmake -S . -B build/tsan "${sanitized[@]}" "$optimised" -DKOV_TSAN=ON
  cmake --build build/tsan -j "$jobs" --target kov_pbuffer_test kov_sample_calibration_test
  say "ThreadSanitizer runs"
  # Run from the build tree, where the tests leave their screenshots.
  (
    export TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/scripts/tsan.supp"
    cd build/tsan
    "${xvfb[@]}" ./application/GLviewer/kov_pbuffer_test
    "${xvfb[@]}" "${smallest_runs[@]}"
  )
}

# Every harness declared in fuzz/CMakeLists.txt runs from its seed corpus outward, as many at a
# time as there are cores, for as long as keeps the fuzzing near two minutes (at least 10 s and
# at most 60 s each; KOV_FUZZ_SECONDS overrides) or 200 000 inputs. An allocation above 1 GB, a
# resident size above 2 GB, a crash, leak or hang fails the stage.
stage_fuzz() {
  [ -n "$harnesses" ] || return 0
  say "fuzz harnesses (built with the asan stage when it ran)"
  configure_asan
  # shellcheck disable=SC2086
  cmake --build build/test -j "$jobs" --target $harnesses
  local fuzz_jobs=${KOV_FUZZ_JOBS:-$jobs} count rounds seconds
  count=$(echo "$harnesses" | wc -w)
  rounds=$(((count + fuzz_jobs - 1) / fuzz_jobs))
  seconds=$((120 / rounds))
  [ "$seconds" -lt 10 ] && seconds=10
  [ "$seconds" -gt 60 ] && seconds=60
  seconds=${KOV_FUZZ_SECONDS:-$seconds}
  say "fuzzing: $count harnesses, $fuzz_jobs at a time, $seconds s each"
  local logs=build/test/fuzz-logs
  rm -rf "$logs"
  mkdir -p "$logs" build/test/fuzz-artifacts

  fuzz_one() {
    local name=$1 corpus status=passed
    corpus=$(mktemp -d)
    cp -r "fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
    local start=$SECONDS
    "build/test/fuzz/$name" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -max_total_time="$seconds" -runs="${KOV_FUZZ_RUNS:-200000}" \
      -max_len=65536 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build/test/fuzz-artifacts/$name-" "$corpus" >"$logs/$name.log" 2>&1 ||
      status=failed
    rm -rf "$corpus"
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
    echo "$name $status ${runs:-?} inputs in $((SECONDS - start)) s" | tee "$logs/$name.$status"
  }

  local name
  for name in $harnesses; do
    while [ "$(jobs -rp | wc -l)" -ge "$fuzz_jobs" ]; do wait -n || true; done
    fuzz_one "$name" &
  done
  wait
  local passed=0 failed=0
  for name in $harnesses; do
    if [ -e "$logs/$name.passed" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "---- $name failed; the end of its log ($logs/$name.log):"
      tail -n 60 "$logs/$name.log" || true
    fi
  done
  say "fuzzing done"
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(release asan tsan fuzz)
for stage in "${stages[@]}"; do
  case $stage in
    release | asan | tsan | fuzz) "stage_$stage" ;;
    *)
      echo "test.sh: no stage \"$stage\" (release, asan, tsan, fuzz)" >&2
      exit 2
      ;;
  esac
done
