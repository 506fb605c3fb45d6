#!/usr/bin/env bash
# Configures and builds one configuration.
#   scripts/build.sh release   -> build/release (GCC, warnings on, header check)
#   scripts/build.sh sanitize  -> build/sanitize (Clang, ASan + UBSan, fuzzers)
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
case "$config" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ ;;
  sanitize)
    cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKV_SANITIZE=ON -DKV_FUZZ=ON -DKV_BENCH=OFF -DKV_CHECK_HEADERS=OFF ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
cmake --build "build/$config"
