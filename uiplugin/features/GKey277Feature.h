/*
 * A value feature for grayscale output that adds only its key.
 */
#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Grayscale output (key 277).
class GKey277Feature : public GValueFeature {
public:
    explicit GKey277Feature(GSheetModel* model);
};
