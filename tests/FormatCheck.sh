#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the tree differs from what the
# committed .clang-format makes of it. Sources are the tracked ones when the
# tree is a git checkout, else every .h and .cpp under the source folders.
# Usage: FormatCheck.sh <source root>
set -u
root=${1:?usage: FormatCheck.sh <source root>}
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 2; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
else
    mapfile -t files < <(find bench driverui engine platform render setup tests toolbox tools uiplugin \
        \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $root"; exit 2; }

# Batches run side by side, each writing the names it finds to a file of its
# own, so no two batches' output can interleave.
found=$(mktemp -d) || exit 2
trap 'rm -rf "$found"' EXIT
printf '%s\0' "${files[@]}" |
    xargs -0 -n 48 -P "$(nproc)" sh -c \
        'clang-format --style=file --dry-run "$@" 2>&1 | sed -nE "s/^([^:]+):[0-9]+:[0-9]+: (warning|error): .*/\1/p" > "$0/$$"' \
        "$found"
mapfile -t drifted < <(cat "$found"/* 2>/dev/null | sort -u)
if [ ${#drifted[@]} -gt 0 ]; then
    echo "${#drifted[@]} sources differ from .clang-format (clang-format -i fixes them):"
    printf '  %s\n' "${drifted[@]}"
    exit 1
fi
echo "${#files[@]} sources follow .clang-format"
