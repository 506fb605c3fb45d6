/*
 * Tests the booklet's conditions on every run, whatever key changed, and lets block() both mark
 * the control and take a chosen booklet out of the settings. The first reason in the chain
 * supplies the message.
 */
#include "uiplugin/rules/GBookletRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GBookletRule::reset()
{
    setMessage(eAttr_UiBookletState, 0);
    clearState(eAttr_UiBookletState);
}

void GBookletRule::block(int16_t level)
{
    raiseState(eAttr_UiBookletState, level);
    if (level == 0 || setting(eAttr_Booklet) == 0) return;
    // The booklet goes first, then a document in duplex stays in duplex with value 2. At scale 80
    // with duplex 1, reason 5108 leaves booklet 0 and duplex 2; duplex 0 stays 0.
    setSetting(eAttr_Booklet, 0);
    if (setting(eAttr_Duplex) != 0) setSetting(eAttr_Duplex, 2);
}

void GBookletRule::apply(const KeyList&, int)
{
    if (setting(eAttr_DuplexUnitInstalled) != 1) {
        block(2);
        return;
    }
    int16_t reason = 0;
    if (setting(eAttr_Duplex) == 0)
        reason = 11902;
    else if (setting(eAttr_ScalePercent, 100) != 100)
        reason = 5108;
    else if (setting(eAttr_Staple) == 1)
        reason = 5117;
    else if (setting(eAttr_PagesPerSheet, 1) != 1)
        reason = 5109;
    else if (setting(eAttr_FitToSize) == 1)
        reason = 5135;
    else if (const int32_t paper = setting(eAttr_PaperSize); paper != 1 && paper != 23)
        reason = 5116;
    if (reason != 0) {
        block(1);
        setMessage(eAttr_UiBookletState, reason);
    } else {
        clearState(eAttr_UiBookletState);
    }
    setSetting(eAttr_BookletOption288, 0);
}
