/*
 * Overrides the state alone; value handling stays with the base.
 */
#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Key 595, never shown.
class GOption595Feature : public GValueFeature {
public:
    explicit GOption595Feature(GSheetModel* model);
    int16_t state() override;
};
