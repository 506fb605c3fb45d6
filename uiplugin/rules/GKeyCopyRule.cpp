/*
 * Reacts to a changed input device name, or to force, by copying one setting to another before
 * reconciling.
 */
#include "uiplugin/rules/GKeyCopyRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

void GKeyCopyRule::reset() { }

void GKeyCopyRule::apply(const KeyList& changed, int force)
{
    if (!force && !contains(changed, eAttr_InputDeviceName)) return;
    int32_t entry = 0;
    // Without a fixed entry the current one stays and no reconciling takes place.
    if (!model()->documentSettings().getValue(eAttr_FixedDeviceEntry, entry)) return;
    setSetting(eAttr_InputDeviceEntry, static_cast<int16_t>(entry));
    model()->reconcileSettings();
}
