/*
 * Passes on the model's access flags and looks up single keys, narrowed to 16 bits.
 */
#include "uiplugin/features/GFeature.h"

#include "uiplugin/sheet/GSheetModel.h"

uint32_t GFeature::accessFlags() { return m_model->accessFlags(); }

int16_t GFeature::uiStateValue(const int32_t& key)
{
    int32_t value = 0;
    m_model->settingsOf(key).getValue(key, value);
    return static_cast<int16_t>(value);
}
