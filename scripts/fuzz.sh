#!/usr/bin/env bash
# Runs every libFuzzer target of a sanitizer build on its seed corpus
# (tests/fuzz/seeds/<target>/), in a scratch copy of the corpus, as many at
# once as there are cores.
#
# All targets share one budget of wall-clock seconds, KV_FUZZ_BUDGET (default
# 120), whatever their number and the machine's: the targets run in
# ceil(targets / cores) rounds, and each gets budget / rounds seconds, but never
# fewer than 5. A machine with more cores fuzzes each target longer; more
# targets make each run shorter, not the whole longer, until there are more
# than cores * budget / 5 of them.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/sanitize}"
budget="${KV_FUZZ_BUDGET:-120}"
cores="$(nproc)"

run_one() {
  local fuzzer="$1" name corpus log status=0
  name="$(basename "$fuzzer")"
  corpus="$(mktemp -d)"
  log="$corpus.log"
  [[ -d "tests/fuzz/seeds/$name" ]] && cp -r "tests/fuzz/seeds/$name/." "$corpus/"
  # Each target gets its own state root: some bodies touch files under it.
  # An input that fails is kept in the build's fuzz-crashes folder.
  mkdir -p "$KV_FUZZ_CRASHES"
  if ! KV_ROOT="$corpus.root" "$fuzzer" -max_total_time="$KV_FUZZ_SECONDS" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$KV_FUZZ_CRASHES/$name-" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $name: FAILED (its input is in $KV_FUZZ_CRASHES)"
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
rounds=$(((${#fuzzers[@]} + cores - 1) / cores))
KV_FUZZ_SECONDS=$((budget / rounds))
((KV_FUZZ_SECONDS >= 5)) || KV_FUZZ_SECONDS=5
export KV_FUZZ_SECONDS
KV_FUZZ_CRASHES="$(cd "$build" && pwd)/fuzz-crashes"
export KV_FUZZ_CRASHES
echo "fuzzing ${#fuzzers[@]} targets on $cores cores: $rounds rounds of ${KV_FUZZ_SECONDS}s"
printf '%s\n' "${fuzzers[@]}" | xargs -P "$cores" -I{} bash -c 'run_one "$@"' _ {}
