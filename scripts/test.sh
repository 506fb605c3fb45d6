#!/usr/bin/env bash
# Installs what is needed, builds both configurations and runs every test in
# each: the plain build, then the sanitizer build with its fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
for config in release sanitize; do
  bash scripts/build.sh "$config"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs"
done
bash scripts/fuzz.sh build/sanitize
