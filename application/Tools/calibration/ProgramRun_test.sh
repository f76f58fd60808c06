#!/usr/bin/env bash
# Starts the built program on a copy of the sample project, checks that it keeps running with
# its windows up, then ends it with SIGTERM and expects a clean exit within 15 seconds. Then
# scripts/run.sh starts it the same way on a project outside the checkout, named by a path
# relative to another folder: the program must run in the project's folder on its absolute path.
set -u
program="$(realpath "$1")"
sample="$(realpath "$2")"
script="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/run.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Waits 5 s, then ends the program `pid` with SIGTERM; fails when it ended early, does not end
# within 15 s or ends with another status than 0.
run_and_end() {
  local pid="$1" log="$2" status
  sleep 5
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended early:"; cat "$log"; return 1
  fi
  if [ -n "${3:-}" ]; then "$3" "$pid" || { kill -KILL "$pid"; return 1; }; fi
  kill -TERM "$pid"
  for _ in $(seq 1 15); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end on SIGTERM"; kill -KILL "$pid"; return 1
  fi
  wait "$pid"
  status=$?
  cat "$log"
  echo "exit status $status"
  [ "$status" -eq 0 ]
}

# A project that is not there is refused in one line that names it, before run.sh installs or
# builds anything (without KOV_TRELLAN_PROGRAM it would do both).
mkdir -p "$work/caller"
while IFS='|' read -r given said; do
  output="$(cd "$work/caller" && env -u KOV_TRELLAN_PROGRAM timeout 60 "$script" "$given" 2>&1)"
  status=$?
  expected="run.sh: $said"
  if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || [ "$output" != "$expected" ]; then
    echo "run.sh $given ended with $status, saying:"; echo "$output"
    echo "instead of:"; echo "$expected"; exit 1
  fi
done <<EOF
nodir/x.dcp|the folder "$work/caller/nodir" of the project does not exist.
missing.dcp|the project "$work/caller/missing.dcp" does not exist.
.|the project "$work/caller" is no file.
EOF

# The manual that "Help" opens ships beside the program.
[ -f "$(dirname "$program")/README.md" ] || { echo "no README.md beside the program"; exit 1; }

mkdir "$work/direct"
cp -r "$sample/." "$work/direct/"
(cd "$work/direct" && exec "$program" sample.dcp) > "$work/direct.log" 2>&1 &
run_and_end $! "$work/direct.log" || exit 1

project="$work/elsewhere/my project"
mkdir -p "$project"
cp -r "$sample/." "$project/"
started_in_project() {
  local cwd arguments
  cwd="$(readlink "/proc/$1/cwd")"
  arguments="$(tr '\0' '\n' < "/proc/$1/cmdline" | tail -n 1)"
  [ "$cwd" = "$project" ] || { echo "run.sh started the program in $cwd, not in $project"; return 1; }
  [ "$arguments" = "$project/sample.dcp" ] || {
    echo "run.sh gave the program $arguments, not $project/sample.dcp"; return 1; }
}
(cd "$work/caller" && KOV_TRELLAN_PROGRAM="$program" exec "$script" "../elsewhere/my project/sample.dcp") \
  > "$work/script.log" 2>&1 &
run_and_end $! "$work/script.log" started_in_project || exit 1
if grep -q "does not exist" "$work/script.log"; then
  echo "the project's lists were not found"; exit 1
fi
