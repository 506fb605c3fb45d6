#pragma once
#include "engine/foundation/GCodeRemapTable.h"

// The PCL XL generator's remap table: codes are handed out from 256 upward,
// skipping 8192 to 8447, which the table passes through unchanged and so
// never assigns.
class GOceluneCodeRemapTable : public GCodeRemapTable {
protected:
    void codeAssigned() override;
};
