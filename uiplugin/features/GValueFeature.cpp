#include "uiplugin/features/GValueFeature.h"

#include "uiplugin/sheet/GSheetModel.h"

int GValueFeature::setValue(int16_t value) { return model()->documentSettings().setValue(m_key, value); }

int GValueFeature::changedInEdit() { return model()->documentSettings().wasChanged(m_key); }

int16_t GValueFeature::value()
{
    int32_t value = 0;
    model()->documentSettings().getValue(m_key, value);
    return static_cast<int16_t>(value);
}
