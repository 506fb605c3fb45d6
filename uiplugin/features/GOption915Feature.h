#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Key 915, which lets forms be offered without the size check. Switching it
// off guards the paper: a paper outside the printer's custom-size limits
// goes back to the driver's default paper with fit to size off.
class GOption915Feature : public GValueFeature {
public:
    explicit GOption915Feature(GSheetModel* model);

    int setValue(int16_t value) override;
};
