#pragma once
#include "uiplugin/features/GValueFeature.h"

// The whole number of key 925.
class GOption925Feature : public GValueFeature {
public:
    explicit GOption925Feature(GSheetModel* model);
};
