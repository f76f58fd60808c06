#!/usr/bin/env bash
# Starts the built program on a copy of the sample project, checks that it keeps running with
# its windows up, then ends it with SIGTERM and expects a clean exit within 15 seconds.
set -u
program="$1"
sample="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$sample/." "$work/"
cd "$work"
"$program" sample.dcp > program.log 2>&1 &
pid=$!
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the program ended early:"; cat program.log; exit 1
fi
kill -TERM "$pid"
for _ in $(seq 1 15); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end on SIGTERM"; kill -KILL "$pid"; exit 1
fi
wait "$pid"
status=$?
cat program.log
echo "exit status $status"
[ "$status" -eq 0 ]
