#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

class GColorSmartAttribute;

// The colour-smart mode (key 304): automatic (7) while the document's
// colour-smart settings (295) equal the printer's defaults (configuration
// key 208), else custom (6).
class GColorSmartFeature : public GValueFeature {
public:
    explicit GColorSmartFeature(GSheetModel* model);

    // Modes 7 to 10 write 7 and copy the defaults' six settings into the
    // document's (a recorded change); others write 6 and keep the settings.
    void setMode(int16_t mode);
    // 6 when the settings differ from the defaults (or either is missing);
    // otherwise 7, written back with setMode.
    int16_t mode();

    int16_t value() override { return mode(); }
    int setValue(int16_t value) override;
    // Whether the current edit changed the settings (295).
    int changedInEdit() override;

private:
    GColorSmartAttribute* documentAttribute();
    GColorSmartAttribute* defaults();
};
