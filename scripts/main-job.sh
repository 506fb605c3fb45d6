#!/usr/bin/env bash
# The main job. Until the generators exist it exercises what the engine can do
# today and says so.
set -euo pipefail
build="${1:-build/release}"
echo "The end-to-end print job (PCL XL, PostScript, PCL 5e) is not built yet."
echo "Running the test suite of the plain build instead."
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
