/*
 * Answers the limits of a value from the range attribute in the printer's configuration. The
 * attribute is looked up again at each call, so no pointer to it is held between calls.
 */
#include "uiplugin/features/GValueRangeFeature.h"

#include "engine/attributes/GRangeAttribute.h"
#include "uiplugin/sheet/GSheetModel.h"

const GRangeAttribute* GValueRangeFeature::range()
{
    const GSettingsAccess configuration = model()->configurationAccess();
    // An accessor given at construction takes precedence; m_rangeKey counts only while m_rangeOf
    // is null.
    return m_rangeOf ? m_rangeOf(configuration.node()) : configuration.findRangeAttribute(m_rangeKey);
}

int16_t GValueRangeFeature::maximum()
{
    const GRangeAttribute* found = range();
    return found ? found->maximum() : 0;
}

int16_t GValueRangeFeature::minimum()
{
    const GRangeAttribute* found = range();
    return found ? found->minimum() : 0;
}

int16_t GValueRangeFeature::step()
{
    const GRangeAttribute* found = range();
    return found ? found->step() : 0;
}

int16_t GValueRangeFeature::rangeValue()
{
    const GRangeAttribute* found = range();
    return found ? found->value() : 0;
}
