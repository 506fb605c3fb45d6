#!/usr/bin/env bash
# Runs every libFuzzer target of a sanitizer build for a bounded time on its
# seed corpus (tests/fuzz/seeds/<target>/), in a scratch copy of the corpus,
# as many at once as there are cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/sanitize}"
export KV_FUZZ_SECONDS="${KV_FUZZ_SECONDS:-60}"

run_one() {
  local fuzzer="$1" name corpus log status=0
  name="$(basename "$fuzzer")"
  corpus="$(mktemp -d)"
  log="$corpus.log"
  [[ -d "tests/fuzz/seeds/$name" ]] && cp -r "tests/fuzz/seeds/$name/." "$corpus/"
  # Each target gets its own state root: some bodies touch files under it.
  if ! KV_ROOT="$corpus.root" "$fuzzer" -max_total_time="$KV_FUZZ_SECONDS" -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $name: FAILED"
    status=1
  else
    echo "fuzz target $name: ran clean for ${KV_FUZZ_SECONDS}s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') runs)"
  fi
  rm -rf "$corpus" "$corpus.root" "$log"
  return $status
}
export -f run_one

shopt -s nullglob
fuzzers=()
for f in "$build"/tests/fuzz/fuzz_*; do
  [[ -x "$f" && -f "$f" ]] && fuzzers+=("$f")
done
((${#fuzzers[@]})) || { echo "no fuzz targets in $build"; exit 0; }
printf '%s\n' "${fuzzers[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {}
