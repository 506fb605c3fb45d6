#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Whether the printer can be asked for its configuration (key 313).
class GUpdateFromPrinterFeature : public GValueFeature {
public:
    explicit GUpdateFromPrinterFeature(GSheetModel* model);
};
