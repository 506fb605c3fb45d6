#!/usr/bin/env bash
# The main job: kvprint prints the sample document through the Quillmark
# Q30/Q80 driver into out/sample.pxl, and pxldump lists the PCL XL job one
# operator per line. Further arguments go to kvprint (e.g. --pages 5).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
shift || true
"$build/tools/kvprint/kvprint" --output out/sample.pxl "$@"
"$build/tools/pxldump/pxldump" out/sample.pxl
