#!/usr/bin/env bash
# Builds the benchmarks in release form and runs them; arguments go to every benchmark program.
# They build in the Release tree that run.sh and the tests use, so nothing is built twice.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
benchmarks=$(sed -n 's/^kov_add_benchmark(\([a-z_0-9]*\).*/\1/p' bench/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build build/release -j "$(nproc)" --target $benchmarks
for program in $benchmarks; do
  "build/release/bench/$program" "$@"
done
