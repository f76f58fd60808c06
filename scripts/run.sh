#!/usr/bin/env bash
# Builds KOV Trellan in release form and starts it; arguments are passed to the program.
# Without arguments it opens the sample project (a rig of two colour cameras and one
# time-of-flight camera), copied into a working directory so that its results land there.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The same tree as the test script's Release stage, so that neither builds what the other has.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target KOVTrellan
program="$PWD/build/release/application/Tools/calibration/KOVTrellan"
if [ -z "${DISPLAY:-}" ]; then
  echo "KOV Trellan needs a display. Without one, run it under a virtual X server:"
  echo "  xvfb-run -a -s \"-screen 0 1600x1200x24\" $0 $*"
  exit 2
fi
if [ $# -eq 0 ]; then
  work="${TMPDIR:-/tmp}/kov-trellan-sample"
  mkdir -p "$work"
  cp -r application/Tools/calibration/sample/project/. "$work/"
  cd "$work"
  set -- sample.dcp
fi
exec env GDK_BACKEND=x11 "$program" "$@"
