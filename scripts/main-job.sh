#!/usr/bin/env bash
# The main job: kvprint prints the sample document through the Quillmark
# Q30/Q80 driver into out/sample.pxl, and pxldump lists the PCL XL job one
# operator per line with its fonts, characters and images, and checks it:
# each font downloaded once before its first use, every character used
# present, each image's declared size equal to the data sent. Further
# arguments go to kvprint (e.g. --pages 5; the listing shows out/sample.pxl,
# kvprint's default output).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
shift || true
"$build/tools/kvprint/kvprint" "$@"
"$build/tools/pxldump/pxldump" --check out/sample.pxl
