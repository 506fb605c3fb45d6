#!/usr/bin/env bash
# Fails, listing the lines, when a lower layer includes a higher one: the host
# layer includes nothing above it, the engine's floors include only the floors
# below them, the driver interface library includes only the engine and the
# host layer, the settings plug-in only the driver interface library, the
# engine and the host layer, the rendering driver only the engine, the driver
# interface library's DEVMODE classes and the host layer, the installer helper
# only the host layer, and the toolbox never includes the engine.
# Usage: IncludeLayering.sh <source root>
set -u
root=${1:?usage: IncludeLayering.sh <source root>}
cd "$root" || exit 2

# The engine's floors, lowest first: a floor may include itself and the
# floors before it. graphics, raster and fonts are siblings in one order:
# raster includes graphics (colours, clips) and fonts include both (byte
# blocks, the object table's pens and brushes).
floors="foundation attributes graphics raster fonts commands device pdl driver host"

dirs=()
for dir in platform engine render driverui uiplugin setup toolbox; do
    [ -d "$dir" ] && dirs+=("$dir")
done
[ ${#dirs[@]} -gt 0 ] || exit 0

status=0
# A directory of the engine that is not a floor of the order would escape
# the floor rule: name it in the order first.
if [ -d engine ]; then
    for dir in engine/*/; do
        name=$(basename "$dir")
        if [[ " $floors " != *" $name "* ]]; then
            echo "engine/$name/ is not a floor of the engine's order"
            status=1
        fi
    done
fi

# One pass over every include line; awk applies the rules.
grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.def' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*/' "${dirs[@]}" |
    awk -v floors="$floors" '
    BEGIN {
        n = split(floors, order, " ")
        for (i = 1; i <= n; ++i) rank[order[i]] = i
        # The layers each source directory must not include.
        above["platform"] = "^(engine|render|driverui|uiplugin|toolbox|setup|tools)/"
        above["engine"] = "^(render|driverui|uiplugin|toolbox|setup|tools)/"
        above["driverui"] = "^(render|uiplugin|toolbox|setup|tools)/"
        above["render"] = "^(uiplugin|toolbox|setup|tools)/"
        above["uiplugin"] = "^(render|toolbox|setup|tools)/"
        # The rendering driver builds the DEVMODE classes in, and nothing
        # else of the driver interface library.
        devmode = "^driverui/(DevModeLayout|DevModeSettings|GDevMode|GDevModeStorage|GNTDevMode|GNTPrinterServices|GSettingsPacker)[.]h$"
        above["setup"] = "^(engine|render|driverui|uiplugin|toolbox|tools)/"
        above["toolbox"] = "^engine/"
        bad = 0
    }
    {
        split($0, where, ":")
        file = where[1]
        text = substr($0, length(where[1]) + length(where[2]) + 3)
        match(text, /["<][^">]*/)
        included = substr(text, RSTART + 1, RLENGTH - 1)
        split(file, parts, "/")
        top = parts[1]
        wrong = included ~ above[top]
        if (top == "render" && included ~ /^driverui\// && included !~ devmode) wrong = 1
        if (top == "engine" && parts[2] in rank && included ~ /^engine\//) {
            split(included, target, "/")
            if (!(target[2] in rank) || rank[target[2]] > rank[parts[2]]) wrong = 1
        }
        if (wrong) {
            print file ":" where[2] ": includes " included ", a layer above it"
            bad = 1
        }
    }
    END { exit bad }' || status=1
exit $status
