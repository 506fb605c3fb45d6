/*
 * Reads, writes and change-tests one setting, choosing the settings by key at every call, so all
 * three address the same place.
 */
#include "uiplugin/features/GValueFeature.h"

#include "uiplugin/sheet/GSheetModel.h"

int GValueFeature::setValue(int16_t value) { return model()->settingsOf(m_key).setValue(m_key, value); }

int GValueFeature::changedInEdit() { return model()->settingsOf(m_key).wasChanged(m_key); }

int16_t GValueFeature::value()
{
    int32_t value = 0;
    model()->settingsOf(m_key).getValue(m_key, value);
    // The setting is read as 32 bits and cut to 16: 0x12345 would come back as 0x2345.
    return static_cast<int16_t>(value);
}
