/*
 * Turns setting values into string ids, either by fixed tables compiled in here or by lookups in
 * the two mapping lists of the sheet model. Both ways give 0xFFFF when nothing matches.
 */
#include "uiplugin/sheet/GStringIdTables.h"

#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;

// `first` + (value - low) for low <= value <= high.
uint16_t run(int16_t value, int16_t low, int16_t high, uint16_t first)
{
    // With low 7, high 12 and first 13000, value 9 gives 13002 and value 13 gives kNone.
    return value >= low && value <= high ? static_cast<uint16_t>(first + (value - low)) : kNone;
}

uint16_t mapped(const GResourceMappingList* list, int16_t deviceId)
{
    // A null list, which the callers pass for a null model, counts as no match.
    const GResourceMapping* mapping = list ? list->findByDeviceID(deviceId) : nullptr;
    return mapping ? static_cast<uint16_t>(mapping->resourceID()) : kNone;
}

}  // namespace

namespace GStringIdTables {

uint16_t stringIds11301(int16_t value) { return run(value, 0, 1, 11301); }

uint16_t stringIds13000(int16_t value) { return run(value, 7, 12, 13000); }

uint16_t stringIds11150(int16_t value)
{
    // The ids do not rise with the values, so run cannot serve; 1 has no entry.
    switch (value) {
    case 0:
        return 11150;
    case 2:
        return 11155;
    case 3:
        return 11159;
    case 4:
        return 11158;
    case 5:
        return 11157;
    default:
        return kNone;
    }
}

// The ids jump between the two runs: 3 gives 12123, 4 gives 12130. Negative values reach the first
// run, which rejects them.
uint16_t stringIds12120(int16_t value) { return value <= 3 ? run(value, 0, 3, 12120) : run(value, 4, 6, 12130); }

uint16_t stringIds11032(int16_t value) { return value <= 8 ? run(value, 0, 8, 11032) : run(value, 9, 10, 13524); }

uint16_t stringIds11047(int16_t value) { return run(value, 0, 3, 11047); }

uint16_t stringIds11351(int16_t value) { return run(value, 0, 1, 11351); }

uint16_t resourceIdByDeviceId(int16_t deviceId, GSheetModel* model)
{
    return mapped(model ? model->resourceMappings() : nullptr, deviceId);
}

uint16_t resourceIdByDeviceId84(int16_t deviceId, GSheetModel* model)
{
    return mapped(model ? model->storedObject84() : nullptr, deviceId);
}

}  // namespace GStringIdTables
