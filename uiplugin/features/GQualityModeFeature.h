#pragma once
#include "platform/ui/WinUser.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>

// The print quality mode (key 901: 1, 0 or -1 for the choices 0, 1 and 2),
// which also sets the resolution the mode prints at.
class GQualityModeFeature : public GFeature {
public:
    explicit GQualityModeFeature(GSheetModel* model) : GFeature(model) { }

    int16_t choice();
    // Writes the mode, then x and y resolution: 600 while the later pages
    // keep their own paper (264 = 1); else 300 for choice 2, for choice 1
    // on "Plain", "PremIJBright" or "PremIJTrans", and 600 otherwise.
    void setChoice(int16_t choice);
    int changedInEdit();
    // UI state 0x40000088 is 1.
    bool thirdChoiceLocked();
    // With the media type "PremIJTrans", the timed notice 13700 for 10
    // seconds over `owner`, which key 908 switches off.
    void warnTransparency(HWND owner);
};
