#!/usr/bin/env bash
# Installs what is needed, builds both configurations and runs every test in
# each: the plain build, then the sanitizer build with its fuzz runs. Ends with
# one summary line over both configurations.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
# The leak check does not follow the thread-local blocks of libraries loaded
# at run time (the drivers, the plug-ins): its record of such a block can go
# stale once the library is unloaded at exit, and reading it stops the check
# with a fatal error. Thread-local data is released before the check runs.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed=0
failed=0
status=0
for config in release sanitize; do
  bash scripts/build.sh "$config"
  log="build/$config/ctest.log"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" 2>&1 | tee "$log" || status=1
  summary="$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)"
  [[ -n "$summary" ]] || { echo "ctest gave no summary for $config"; status=1; continue; }
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")"
  bad="$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")"
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
bash scripts/fuzz.sh build/sanitize || { status=1; failed=$((failed + 1)); }
echo "total: $passed passed, $failed failed"
exit $status
