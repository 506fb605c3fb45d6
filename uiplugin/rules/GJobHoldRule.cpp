/*
 * Acts when the disk or the held-job switch changed, or when forced, and reads the printer's
 * defaults to correct the document's hold settings.
 */
#include "uiplugin/rules/GJobHoldRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GJobHoldRule::reset() { }

void GJobHoldRule::apply(const KeyList& changed, int force)
{
    if (!force && !contains(changed, eAttr_DiskInstalled) && !contains(changed, eAttr_HeldJobEnable)) return;
    GSettingsAccess defaults = model()->deviceDefaultsAccess();
    int32_t value = 0;
    if (setting(eAttr_DiskInstalled) == 1) {
        // Even a switch the user just changed is overwritten with the printer's value here.
        defaults.getValue(eAttr_HeldJobEnable, value);
        setSetting(eAttr_HeldJobEnable, static_cast<int16_t>(value));
    } else if (defaults.getValue(eAttr_JobHoldNeedsDisk, value) && value != 0) {
        setSetting(eAttr_JobHold, 0);
    }
}
