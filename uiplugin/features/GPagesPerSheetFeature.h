#pragma once
#include "uiplugin/features/GValueFeature.h"
#include "uiplugin/sheet/GSettingsAccess.h"

#include <cstdint>

class GValueList;

// Pages per sheet (key 266) with the page border flag (267) and the page
// order (268), all inside the n-up composite (key 329); without that
// composite the keys are looked up in the document settings themselves.
// The setting rules guard it (UI state 0x40000028).
class GPagesPerSheetFeature : public GValueFeature {
public:
    explicit GPagesPerSheetFeature(GSheetModel* model);

    int16_t state() override;
    int setValue(int16_t value) override;
    // Key 266, 267 or 268 changed.
    int changedInEdit() override;
    int16_t value() override;

    // Key 267 is 1: borders round the pages.
    bool layoutFlag();
    int setLayoutFlag(int16_t flag);
    // The page order.
    int16_t option268();
    int setOption268(int16_t order);
    // The page orders offered: 0 and 1, and 2 and 3 when display string
    // 11051 reads as a number above 2.
    void choices(GValueList& list);
    // Display strings 11047 to 11050 for orders 0 to 3, 0xFFFF for others.
    static uint16_t choiceText(int16_t choice);

private:
    GSettingsAccess layout();
    int16_t read(int32_t key);
};
