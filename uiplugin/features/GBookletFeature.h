#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

class GValueList;

// The booklet choice: one index from 0 to 10 for a pair of the booklet
// setting (0 off, 1 or 2) and the booklet sheet size (key 280).
class GBookletFeature : public GValueFeature {
public:
    explicit GBookletFeature(GSheetModel* model);

    int16_t state() override;
    // Choices 1 to 10 write the pair and then duplex 1; choice 0 switches
    // the booklet off and, when it was on, sets duplex 2.
    int setValue(int16_t choice) override;
    int changedInEdit() override;
    // 0 when the booklet is off or the pair is not a choice.
    int16_t value() override;
    // The choices the printer offers for the current paper.
    int choices(GValueList& list);
    // 0xFFFF outside 0 to 10.
    static uint16_t choiceStringID(int16_t choice);
};
