/*
 * Derives the colour-smart mode by comparing the document's settings with the printer's defaults
 * instead of relying on the stored mode. Both value and mode go through that comparison, and
 * setValue goes through setMode. Reading is not free of side effects, since a match writes the
 * automatic mode back.
 */
#include "uiplugin/features/GColorSmartFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

constexpr int16_t kCustom = 6;
constexpr int16_t kAutomatic = 7;

}  // namespace

GColorSmartFeature::GColorSmartFeature(GSheetModel* model) : GValueFeature(model, eAttr_ColorSmartMode) { }

GColorSmartAttribute* GColorSmartFeature::documentAttribute()
{
    return static_cast<GColorSmartAttribute*>(
        model()->documentSettings().findAttribute(eAttr_ColorSmart, ClassID::GColorSmartAttribute));
}

GColorSmartAttribute* GColorSmartFeature::defaults()
{
    return static_cast<GColorSmartAttribute*>(
        model()->configurationAccess().findAttribute(eAttr_ColorSmartSettings, ClassID::GColorSmartAttribute));
}

void GColorSmartFeature::setMode(int16_t mode)
{
    GSettingsAccess settings = model()->documentSettings();
    if (mode >= 7 && mode <= 10) {
        settings.setValue(eAttr_ColorSmartMode, kAutomatic);
        GColorSmartAttribute* document = documentAttribute();
        const GColorSmartAttribute* wanted = defaults();
        // Equal settings are left alone, so picking automatic again records no change to them.
        if (document && wanted && !(*document == *wanted)) {
            // Recorded so that a cancelled change puts the settings back.
            settings.recordChange(document);
            document->copySettings(*wanted);
        }
        return;
    }
    // Only the mode is written. While the settings still equal the defaults, the next call of mode
    // turns it back to 7.
    settings.setValue(eAttr_ColorSmartMode, kCustom);
}

int16_t GColorSmartFeature::mode()
{
    const GColorSmartAttribute* document = documentAttribute();
    const GColorSmartAttribute* wanted = defaults();
    // Answers custom without writing the stored mode.
    if (!document || !wanted || !(*document == *wanted)) return kCustom;
    // The settings are known to be equal here, so setMode writes the mode key and copies nothing.
    setMode(kAutomatic);
    return GValueFeature::value();
}

int GColorSmartFeature::setValue(int16_t value)
{
    // setMode reports no result, so the answer is 1 whatever was written.
    setMode(value);
    return 1;
}

// Watches the settings and not the mode key, so a write of the mode alone does not count as a
// change.
int GColorSmartFeature::changedInEdit() { return model()->documentSettings().wasChanged(eAttr_ColorSmart); }
