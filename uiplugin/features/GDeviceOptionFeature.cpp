/*
 * Reads from the settings whether an optional device's controls show, whether it is installed and
 * whether its settings are locked.
 */
#include "uiplugin/features/GDeviceOptionFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

int16_t GDeviceOptionFeature::state() { return uiStateValue(eAttr_UiDeviceOptionState); }

int16_t GDeviceOptionFeature::installed() { return uiStateValue(eAttr_HeldJob); }

bool GDeviceOptionFeature::editingLocked()
{
    int32_t value = 0;
    // An absent key does not lock, even though value would then still hold 0, which is not 1.
    return model()->documentSettings().getValue(eAttr_PjlEnabled, value) && value != 1;
}
