/*
 * Gives derived features keyed access to several settings: the model picks the settings that hold
 * a key, and change detection runs over the list passed at construction.
 */
#include "uiplugin/features/GMultiKeyFeature.h"

#include "uiplugin/sheet/GSheetModel.h"

int GMultiKeyFeature::changedInEdit()
{
    const GSettingsAccess settings = model()->documentSettings();
    for (const int32_t key : m_keys)
        if (settings.wasChanged(key)) return 1;
    return 0;
}

int16_t GMultiKeyFeature::valueOf(int32_t key)
{
    int32_t value = 0;
    model()->settingsOf(key).getValue(key, value);
    // The setting is read as 32 bits and cut to 16.
    return static_cast<int16_t>(value);
}

int GMultiKeyFeature::setValueOf(int32_t key, int16_t value) { return model()->settingsOf(key).setValue(key, value); }
