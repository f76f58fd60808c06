#!/usr/bin/env bash
# Builds KOV Trellan in release form and starts it on a project: run.sh [project.dcp].
# The program starts in the project's folder, with the project's path made absolute, so that
# the image lists it names resolve as they do when the program is started there and the run's
# results land beside the project. Without a project it opens the sample project (a rig of two
# colour cameras and one time-of-flight camera), copied into a working directory.
# KOV_TRELLAN_PROGRAM names a program built already; the script then neither installs nor builds.
set -euo pipefail
checkout="$(cd "$(dirname "$0")/.." && pwd)"
project=""
if [ $# -gt 0 ]; then
  # Taken from where the script was started, before anything changes the directory.
  project="$(realpath -m -s -- "$1")"
  shift
  # Said before anything is installed or built.
  if [ ! -d "$(dirname "$project")" ]; then
    echo "run.sh: the folder \"$(dirname "$project")\" of the project does not exist." >&2
    exit 1
  elif [ ! -e "$project" ]; then
    echo "run.sh: the project \"$project\" does not exist." >&2
    exit 1
  elif [ ! -f "$project" ]; then
    echo "run.sh: the project \"$project\" is no file." >&2
    exit 1
  fi
fi
program="${KOV_TRELLAN_PROGRAM:-}"
if [ -z "$program" ]; then
  cd "$checkout"
  ./scripts/install-deps.sh
  # The same tree as the test script's Release stage, so that neither builds what the other has.
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
  cmake --build build/release -j "$(nproc)" --target KOVTrellan
  program="$checkout/build/release/application/Tools/calibration/KOVTrellan"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "KOV Trellan needs a display. Without one, run it under a virtual X server:"
  echo "  xvfb-run -a -s \"-screen 0 1600x1200x24\" $0 $project $*"
  exit 2
fi
if [ -z "$project" ]; then
  work="${TMPDIR:-/tmp}/kov-trellan-sample"
  mkdir -p "$work"
  cp -r "$checkout/application/Tools/calibration/sample/project/." "$work/"
  project="$work/sample.dcp"
fi
cd "$(dirname "$project")"
exec env GDK_BACKEND=x11 "$program" "$project" "$@"
