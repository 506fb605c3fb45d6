#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GPaperSizeFeature.h"

#include <cstdint>

// The current paper's size as text under the preview's sheet, in the user's
// unit, which a click switches.
class GSizeFormatter : public GPaperSizeFeature {
public:
    explicit GSizeFormatter(GSheetModel* model);
    // Always shown, whatever tab the paper controls follow.
    int16_t state() override;
    // "8.5 x 11 in" for the current paper at its orientation: 1, or 0 and
    // an empty text when the printer has no such medium.
    int text(RWWString& text);
};
