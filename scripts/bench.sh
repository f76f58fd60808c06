#!/usr/bin/env bash
# Builds the benchmarks in release form and runs them; arguments go to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKOV_BUILD_TESTS=OFF
cmake --build build/bench -j "$(nproc)"
for program in build/bench/bench/bench_*; do
  [ -x "$program" ] && "$program" "$@"
done
