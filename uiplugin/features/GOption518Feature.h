/*
 * Adds only a constructor; reading and writing come from the base.
 */
#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Two-colour printing (key 518): 1 or 0.
class GOption518Feature : public GValueFeature {
public:
    explicit GOption518Feature(GSheetModel* model);
};
