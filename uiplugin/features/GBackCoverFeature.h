#pragma once
#include "uiplugin/features/GValueFeature.h"

// The back cover choice (key 920: 0, 1 or 2). Unless it is 2 the back
// cover's source (921) follows the first paper's (258).
class GBackCoverFeature : public GValueFeature {
public:
    explicit GBackCoverFeature(GSheetModel* model);

    // Shown only in the back cover section of the paper page.
    int16_t state() override;

    // 921 := 258 unless the choice is 2.
    void keepBackCoverSource();
    // The paper page's section (UI state 0x40000054).
    int16_t currentSection();
};
