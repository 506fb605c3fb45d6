/*
 * Ties the back cover choice to the section shown on the paper page and lets its paper source
 * follow the first paper's.
 */
#include "uiplugin/features/GBackCoverFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GBackCoverFeature::GBackCoverFeature(GSheetModel* model) : GValueFeature(model, eAttr_BackCover) { }

int16_t GBackCoverFeature::state() { return currentSection() == 2 ? eState_Enabled : eState_Hidden; }

void GBackCoverFeature::keepBackCoverSource()
{
    // Choice 2 keeps the source already stored for the back cover; any other choice overwrites it.
    if (value() == 2) return;
    GSettingsAccess settings = model()->documentSettings();
    // Without a paper source in the document, 0 is copied.
    int32_t source = 0;
    settings.getValue(eAttr_PaperSource, source);
    settings.setValue(eAttr_BackCoverSource, static_cast<int16_t>(source));
}

int16_t GBackCoverFeature::currentSection() { return uiStateValue(eAttr_UiPaperTab); }
