#!/usr/bin/env bash
# Builds KOV Trellan in release form and starts it; arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKOV_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
program=build/release/application/Tools/calibration/KOVTrellan
if [ -x "$program" ]; then
  exec env GDK_BACKEND=x11 "$program" "$@"
fi
echo "The KOV Trellan program is not built yet; the libraries are built in build/release."
