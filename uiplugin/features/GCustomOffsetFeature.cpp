/*
 * Gives access to the default screen mode and its frequency and angle, provided the printer's
 * configuration offers them. All document access passes through read and write, which test
 * m_present, so without the offer reads give 0 and writes do nothing. New offsets are first
 * limited to the configured range by setClamped, while the steps and reset values come straight
 * from the configuration.
 */
#include "uiplugin/features/GCustomOffsetFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GRangeAttribute.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <algorithm>

namespace {

// The largest 16-bit value, so an offset limited by it survives the narrowing in setClamped.
constexpr int64_t kOffsetRangeCeiling = 0x7FFF;

bool deviceOffers(GSheetModel* model)
{
    int32_t value = 0;
    model->configurationAccess().getValue(eAttr_ScreenPresetsOffered, value);
    return value != 0;
}

}  // namespace

// The configuration is asked once, here; a later change to it does not alter this feature.
GCustomOffsetFeature::GCustomOffsetFeature(GSheetModel* model) : GFeature(model), m_present(deviceOffers(model)) { }

int16_t GCustomOffsetFeature::state() { return m_present ? eState_Enabled : eState_Hidden; }

int GCustomOffsetFeature::changedInEdit()
{
    if (!m_present) return 0;
    const GSettingsAccess settings = model()->documentSettings();
    return settings.wasChanged(eAttr_DefaultScreen) || settings.wasChanged(eAttr_ScreenFrequency) ||
            settings.wasChanged(eAttr_ScreenAngle)
        ? 1
        : 0;
}

int16_t GCustomOffsetFeature::mode() { return read(eAttr_DefaultScreen); }

void GCustomOffsetFeature::setMode(int16_t mode) { write(eAttr_DefaultScreen, mode); }

int16_t GCustomOffsetFeature::offset1() { return read(eAttr_ScreenFrequency); }

int16_t GCustomOffsetFeature::offset2() { return read(eAttr_ScreenAngle); }

void GCustomOffsetFeature::setOffset1(int64_t tenths)
{
    setClamped(eAttr_ScreenFrequency, eAttr_ScreenFrequencyRange, tenths);
}

void GCustomOffsetFeature::setOffset2(int64_t tenths) { setClamped(eAttr_ScreenAngle, eAttr_ScreenAngleRange, tenths); }

// Writes the value each range attribute carries, without passing it through setClamped.
void GCustomOffsetFeature::resetOffsets()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeValue(eAttr_ScreenFrequencyRange, value);
    write(eAttr_ScreenFrequency, value);
    model()->configurationAccess().getRangeValue(eAttr_ScreenAngleRange, value);
    write(eAttr_ScreenAngle, value);
}

int16_t GCustomOffsetFeature::step1()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeStep(eAttr_ScreenFrequencyRange, value);
    return value;
}

int16_t GCustomOffsetFeature::step2()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeStep(eAttr_ScreenAngleRange, value);
    return value;
}

int16_t GCustomOffsetFeature::read(int32_t key)
{
    if (!m_present) return 0;
    int32_t value = 0;
    // The key is looked up through settingsOf, as in write, so both work on the settings that hold
    // it.
    model()->settingsOf(key).getValue(key, value);
    return static_cast<int16_t>(value);
}

void GCustomOffsetFeature::write(int32_t key, int16_t value)
{
    if (m_present) model()->settingsOf(key).setValue(key, value);
}

void GCustomOffsetFeature::setClamped(int32_t key, int32_t rangeKey, int64_t tenths)
{
    // These limits hold when the configuration has no range: -5 becomes 0 and 40000 becomes 32767.
    int64_t lowest = 0, highest = kOffsetRangeCeiling;
    if (const GRangeAttribute* range = model()->configurationAccess().findRangeAttribute(rangeKey)) {
        lowest = range->minimum();
        highest = range->maximum();
    }
    // Clamping happens in 64 bits before the cast, so a large input cannot wrap. std::clamp
    // requires its low bound not to exceed the high one, which std::max ensures: a range of 100 to
    // 50 yields 100 for every input.
    write(key, static_cast<int16_t>(std::clamp(tenths, lowest, std::max(lowest, highest))));
}
