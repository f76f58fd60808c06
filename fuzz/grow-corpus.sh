#!/usr/bin/env bash
# Grows the seed corpus of one or more harnesses and keeps what is worth keeping:
#   fuzz/grow-corpus.sh fuzz_pnm [fuzz_xml ...]        (SECONDS_PER_HARNESS=150 by default)
# Each harness runs from fuzz/corpus/<harness>/ into a scratch copy under the test script's
# limits; the inputs that reach code the corpus does not yet reach (edges, not hit counts, so
# that a few dozen files stay) are merged back. Named seeds are never removed. Needs the
# harnesses built in build/test (`./scripts/test.sh fuzz` builds them).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SECONDS_PER_HARNESS:-150}
for name in "$@"; do
  scratch=$(mktemp -d)
  mkdir -p "fuzz/corpus/$name"
  cp -r "fuzz/corpus/$name/." "$scratch/" 2>/dev/null || true
  mkdir -p build/test/fuzz-artifacts build/test/fuzz-logs
  if ! "build/test/fuzz/$name" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -artifact_prefix="build/test/fuzz-artifacts/$name-" "$scratch" >"build/test/fuzz-logs/$name.grow.log" 2>&1; then
    echo "$name failed: see build/test/fuzz-logs/$name.grow.log and build/test/fuzz-artifacts/"
    rm -rf "$scratch"
    exit 1
  fi
  "build/test/fuzz/$name" -merge=1 -use_counters=0 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -timeout=10 "fuzz/corpus/$name" "$scratch" >/dev/null 2>&1
  rm -rf "$scratch"
  echo "$name: $(find "fuzz/corpus/$name" -type f | wc -l) files"
done
