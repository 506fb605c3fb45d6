#pragma once
#include "platform/rw/RWCString.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/quicksets/GQuickSetComboState.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <cstdint>
#include <memory>

// What the quick-set features of one sheet share: the name of the printer
// defaults' entry, the limit of the pool, the paper size with the stored
// custom sizes, and the combo controls' record. The sheet model's record
// table holds it; the last feature that lets go drops it.
class GQuickSetState : public GSheetRecord {
public:
    explicit GQuickSetState(GSheetModel* model) : paperSize(std::make_unique<GMeasurementUnits>(model)) { }

    int16_t references = 0;
    RWCString defaultsName;
    int16_t limit = 10;
    std::unique_ptr<GMeasurementUnits> paperSize;
    std::unique_ptr<GQuickSetComboState> combo;  // null until a combo control attaches
};
