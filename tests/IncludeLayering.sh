#!/usr/bin/env bash
# Fails, listing the lines, when a lower layer includes a higher one: the host
# layer includes nothing above it, and the toolbox never includes the engine.
# Usage: IncludeLayering.sh <source root>
set -u
root=${1:?usage: IncludeLayering.sh <source root>}
cd "$root" || exit 2

status=0
# check <directory> <pattern of the directories it must not include>
check() {
    local dir=$1 above=$2
    [ -d "$dir" ] || return 0
    local found
    found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($above)/" "$dir")
    if [ -n "$found" ]; then
        echo "$dir/ includes a layer above it:"
        echo "$found"
        status=1
    fi
}

check platform 'engine|render|driverui|uiplugin|toolbox|setup|tools'
check toolbox 'engine'
exit $status
