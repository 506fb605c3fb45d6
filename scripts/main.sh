#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job (--listing prints
# every check's whole listing instead of its summary).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
bash scripts/main-job.sh build/release "$@"
