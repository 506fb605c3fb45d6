/*
 * Overrides the state alone; value handling stays with the base.
 */
#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Key 594, never shown.
class GOption594Feature : public GValueFeature {
public:
    explicit GOption594Feature(GSheetModel* model);
    int16_t state() override;
};
