#pragma once
#include "driverui/GNTDriver.h"
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Fit to size (key 270) with its target paper (272) and its switch (271),
// which scales the page to the target rather than centring it. Its controls
// follow UI state 0x40000031.
class GFitToSizeFeature : public GValueFeature {
public:
    explicit GFitToSizeFeature(GSheetModel* model);

    int16_t state() override;
    // Fit to size, its target or the paper changed.
    int changedInEdit() override;

    int16_t targetSize();
    int setTargetSize(int16_t code);
    // Key 271 is 1.
    int targetSwitch();
    // Writes 1 for a non-zero flag, else 0.
    int setTargetSwitch(int flag);
    int16_t currentPaperSize();
    // The paper sizes the paper size list offers: the number of calls.
    uint32_t enumerateSizes(GNTDriver::FormVisitor visitor, void* context);
    // The display string that names the current paper.
    uint16_t paperStringId();
};
