#!/usr/bin/env bash
# Configures and builds one configuration.
#   scripts/build.sh release   -> build/release (GCC, warnings on), then the
#                                 header check: every header compiled alone
#   scripts/build.sh sanitize  -> build/sanitize (Clang, ASan + UBSan, fuzzers)
#   scripts/build.sh plain     -> build/plain (as release, but every file
#                                 compiled alone: no unity batches, no
#                                 precompiled header)
# Each compile goes through ccache when it is installed (CCACHE_DISABLE=1
# turns it off).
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
  plain)
    cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_UNITY_BUILD=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
cmake --build "build/$config"
if [ "$config" = release ]; then
  cmake --build build/release --target check_headers
fi
