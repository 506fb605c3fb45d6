#!/usr/bin/env bash
# Shows that IncludeLayering.sh catches what it is for: over a copy of the
# tree it passes, and with one include planted against the order it fails
# naming the planted file, while an include the order allows still passes.
# Usage: IncludeLayeringPlanted.sh <source root>
set -u
root=${1:?usage: IncludeLayeringPlanted.sh <source root>}
script=$(cd "$(dirname "$0")" && pwd)/IncludeLayering.sh

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for dir in engine platform render driverui setup toolbox; do
    [ -d "$root/$dir" ] && cp -r "$root/$dir" "$copy/"
done

# The planted includes: <pass|fail> <file to plant> <included path>. Every
# file is new, so the tree itself is left as it was.
cases=(
    "fail engine/foundation/Planted.h engine/attributes/GAttribute.h"
    "fail engine/attributes/Planted.h engine/graphics/GState.h"
    "fail engine/graphics/Planted.h engine/raster/GBitmap.h"
    "pass engine/raster/Planted.h engine/graphics/GColor.h"
    "fail engine/raster/PlantedFont.h engine/fonts/GFont.h"
    "pass engine/fonts/Planted.h engine/raster/GByteBlock.h"
    "fail engine/fonts/PlantedCommand.h engine/commands/GCommand.h"
    "fail engine/commands/Planted.h engine/device/GPeripheral.h"
    "pass engine/device/Planted.h engine/commands/GCommand.h"
    "fail engine/device/PlantedGenerator.h engine/pdl/pclxl/GOcelune.h"
    "fail engine/pdl/Planted.h engine/driver/GJobContext.h"
    "fail engine/driver/Planted.h engine/host/HostOSFactory.h"
    "pass engine/host/Planted.h engine/driver/GDriver.h"
    "fail engine/host/Planted.cpp toolbox/app/CToolbox.h"
    "fail engine/filters/Planted.h engine/foundation/ClassIDs.h"
    "fail platform/rw/Planted.h engine/foundation/ClassIDs.h"
    "pass driverui/Planted.h engine/driver/GUIDriver.h"
    "fail driverui/PlantedBus.h toolbox/bus/CBusMan.h"
    "fail driverui/PlantedSetup.h setup/KVSetup.h"
    "pass render/Planted.h driverui/GNTDevMode.h"
    "pass render/PlantedEngine.h engine/driver/GJobContext.h"
    "fail render/PlantedServices.h driverui/GUserOSFactory.h"
    "fail render/PlantedTool.h tools/gdisim/GdisimCommand.h"
    "fail engine/driver/PlantedRender.h render/GDeviceNT.h"
    "fail driverui/PlantedRender.h render/GDeviceNT.h"
    "pass setup/Planted.h platform/spooler/Printers.h"
    "fail setup/PlantedEngine.h engine/foundation/ClassIDs.h"
    "fail setup/PlantedDriverUi.h driverui/GDevMode.h"
    "fail toolbox/Planted.h engine/foundation/ClassIDs.h"
)

# plant <pass|fail>: writes the files of the cases with that expectation.
plant() {
    local want file included
    for c in "${cases[@]}"; do
        read -r want file included <<<"$c"
        [ "$want" = "$1" ] || continue
        mkdir -p "$copy/$(dirname "$file")"
        printf '#pragma once\n#include "%s"\n' "$included" >"$copy/$file"
    done
}

if ! bash "$script" "$copy" >/dev/null; then
    echo "the copy of the tree fails before anything is planted"
    bash "$script" "$copy"
    exit 1
fi

# What the order allows passes.
plant pass
if ! output=$(bash "$script" "$copy" 2>&1); then
    echo "includes the order allows fail:"
    echo "$output"
    exit 1
fi

# Each include against the order is named, and nothing the order allows.
plant fail
status=0
if output=$(bash "$script" "$copy" 2>&1); then
    echo "includes against the order pass"
    status=1
fi
for c in "${cases[@]}"; do
    read -r want file included <<<"$c"
    named=no
    [[ "$output" == *"$file:"* || "$output" == *"$(dirname "$file")/ is not a floor"* ]] && named=yes
    if [ "$want" = fail ] && [ $named = no ]; then
        echo "planting $file including $included is not caught"
        status=1
    elif [ "$want" = pass ] && [ $named = yes ]; then
        echo "planting $file including $included is refused"
        status=1
    fi
done
[ $status = 0 ] || echo "$output"
exit $status
