#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Toner saving (key 252), guarded by the rules.
class GTonerSaveFeature : public GValueFeature {
public:
    explicit GTonerSaveFeature(GSheetModel* model);
    int16_t state() override;
};
