#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The installed duplex unit (key 308).
class GOption308Feature : public GValueFeature {
public:
    explicit GOption308Feature(GSheetModel* model);
    // Whether device queries are available (key 313): 0 when absent.
    int16_t option313();
};
