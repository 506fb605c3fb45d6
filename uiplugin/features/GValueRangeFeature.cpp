#include "uiplugin/features/GValueRangeFeature.h"

#include "uiplugin/sheet/GSheetModel.h"

int16_t GValueRangeFeature::maximum()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeMaximum(m_rangeKey, value);
    return value;
}

int16_t GValueRangeFeature::minimum()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeMinimum(m_rangeKey, value);
    return value;
}

int16_t GValueRangeFeature::step()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeStep(m_rangeKey, value);
    return value;
}

int16_t GValueRangeFeature::rangeValue()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeValue(m_rangeKey, value);
    return value;
}
