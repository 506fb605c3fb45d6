#!/usr/bin/env bash
# Runs every libFuzzer target of a sanitizer build for a bounded time on its
# seed corpus (tests/fuzz/seeds/<target>/), in a scratch copy of the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/sanitize}"
seconds="${KV_FUZZ_SECONDS:-60}"
shopt -s nullglob
status=0
for fuzzer in "$build"/tests/fuzz/fuzz_*; do
  [[ -x "$fuzzer" && -f "$fuzzer" ]] || continue
  name="$(basename "$fuzzer")"
  corpus="$(mktemp -d)"
  [[ -d "tests/fuzz/seeds/$name" ]] && cp -r "tests/fuzz/seeds/$name/." "$corpus/"
  echo "fuzzing $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >"$corpus.log" 2>&1; then
    tail -n 60 "$corpus.log"
    echo "fuzz target $name failed"
    status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
