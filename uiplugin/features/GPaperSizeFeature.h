#pragma once
#include "driverui/GNTDriver.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The paper size (key 260). A paper the printer cannot take switches fit to
// size on with a target paper, after the user agreed to reset the page
// layout settings that cannot go with it; every new paper switches the
// booklet off. It also writes a paper's size as text in the user's unit and
// switches that unit. Its controls follow the paper page's tab.
class GPaperSizeFeature : public GValueFeature {
public:
    explicit GPaperSizeFeature(GSheetModel* model);

    // The paper tab (UI state 0x40000054): 0 and 1 as they are, else 2.
    int16_t state() override;
    // Nothing for the current paper; 0 when the user cancelled the warning
    // or the settings refused the code.
    int setValue(int16_t code) override;
    // The paper, the orientation, the unit or key 264 changed.
    int changedInEdit() override;

    // 1 when the paper (0: the current one) is larger than medium 17384 or
    // smaller than medium 17385 of the printer; 0 when any of them is
    // missing.
    int isOutsidePrintableRange(int16_t code);
    // "8.5 x 11 in": the shorter side first in portrait, the longer in
    // landscape, in the unit of key 285 (the locale's when it is 0) with the
    // locale's decimal separator. With `printed` set, the paper printed on
    // (fit-to-size target or booklet sheet) and the n-up turn count. 0 and
    // an empty text when the printer has no such medium.
    int sizeText(RWWString& text, int printed);
    // Key 285 from inches to millimetres and back, starting from the
    // locale's unit when it is 0 or missing: the result of the write.
    int toggleUnit();
    // The forms the driver object offers for the settings, checked against
    // the printer's sizes unless key 915 is set: the number of calls.
    uint32_t enumerateSizes(GNTDriver::FormVisitor visitor, void* context);
};
