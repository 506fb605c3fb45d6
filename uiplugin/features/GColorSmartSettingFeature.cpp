/*
 * Edits one byte inside the document's colour-smart settings while the base class supplies the
 * list of choices. The setting is part of a larger attribute, so changes are recorded for the
 * attribute as a whole.
 */
#include "uiplugin/features/GColorSmartSettingFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

constexpr int kFirstSetting = 0;

}  // namespace

// The value key names the whole attribute, not a 16-bit value, so setValue and value are both
// overridden; the inherited wasChanged reports a change to the attribute.
GColorSmartSettingFeature::GColorSmartSettingFeature(GSheetModel* model, const int32_t& listKey, int kind)
    : GChoiceListFeature(model, eAttr_ColorSmart, listKey), m_kind(kind)
{ }

GColorSmartAttribute* GColorSmartSettingFeature::settings()
{
    return static_cast<GColorSmartAttribute*>(
        model()->documentSettings().findAttribute(eAttr_ColorSmart, ClassID::GColorSmartAttribute));
}

int GColorSmartSettingFeature::setValue(int16_t value)
{
    GColorSmartAttribute* attribute = settings();
    uint8_t old = 0;
    // Reading the old value only tests that the kind is valid, so a failing call records nothing.
    if (!attribute || !attribute->getSetting(m_kind, kFirstSetting, old)) return 0;
    // Must come before the write, while the attribute still holds its old settings.
    model()->documentSettings().recordChange(attribute);
    // Only the low byte is kept: 258 is stored as 2.
    return attribute->setSetting(m_kind, kFirstSetting, static_cast<uint8_t>(value & 0xFF));
}

int16_t GColorSmartSettingFeature::value()
{
    const GColorSmartAttribute* attribute = settings();
    uint8_t setting = 0;
    if (!attribute || !attribute->getSetting(m_kind, kFirstSetting, setting)) return 0;
    return setting;
}
