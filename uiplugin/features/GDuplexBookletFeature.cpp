/*
 * Turns one choice from 0 to 4 into the stored duplex binding, key 905 and the output bin, and
 * turns the stored keys back into a choice. Both directions depend on the page orientation at the
 * time of the call, so the same stored binding reads as another choice once the page is turned.
 */
#include "uiplugin/features/GDuplexBookletFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/features/GBookletFeature.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GDuplexBookletFeature::GDuplexBookletFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_Duplex), m_booklet(std::make_unique<GBookletFeature>(model))
{ }

// Defined here because the header only forward-declares GBookletFeature, and destroying the
// unique_ptr needs the complete type.
GDuplexBookletFeature::~GDuplexBookletFeature() = default;

int16_t GDuplexBookletFeature::state()
{
    // Both sides are offered when the printer prints them itself (its duplex
    // unit, whose state the duplex rule keeps against the paper) or, without
    // the unit, when it lets the backs be printed by hand: the job then
    // prints them by hand.
    GSettingsAccess settings = model()->documentSettings();
    // The unit starts as 1, so settings without its key count as having one and follow the
    // published duplex state.
    int32_t duplexUnit = 1, backSide = 0;
    if (settings.findValueAttribute(eAttr_DuplexUnitInstalled) != nullptr)
        settings.getValue(eAttr_DuplexUnitInstalled, duplexUnit);
    if (duplexUnit != 0) return uiStateValue(eAttr_UiDuplexState);
    settings.getValue(eAttr_PrintOnBackSide, backSide);
    return backSide != 0 ? eState_Enabled : eState_Hidden;
}

int GDuplexBookletFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    return settings.wasChanged(eAttr_Duplex) || settings.wasChanged(eAttr_Booklet) ? 1 : 0;
}

bool GDuplexBookletFeature::isPortrait()
{
    int32_t orientation = 0;
    model()->documentSettings().getValue(eAttr_Orientation, orientation);
    return orientation == 0 || orientation == 180;
}

int16_t GDuplexBookletFeature::value()
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t duplex = 0, variant = 0;
    settings.getValue(eAttr_Duplex, duplex);
    settings.getValue(eAttr_BothSidesVariant, variant);
    if (duplex != 1 && duplex != 2) return static_cast<int16_t>(duplex);
    // Binding 1 in portrait and binding 2 in landscape both count as flipped. Binding 2 in
    // portrait with key 905 set is not flipped and gives 1 + 2 = 3.
    const bool flipped = (duplex == 1) == isPortrait();
    return static_cast<int16_t>((flipped ? 2 : 1) + (variant != 0 ? 2 : 0));
}

int GDuplexBookletFeature::setValue(int16_t choice)
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t variant = 0;
    // Read first so that a choice outside 0 to 4 writes the stored value back.
    settings.getValue(eAttr_BothSidesVariant, variant);
    int16_t duplex = choice;
    if (choice == 0) {
        m_booklet->setValue(0);
        variant = 0;
    } else if (choice >= 1 && choice <= 4) {
        const bool flipped = choice == 2 || choice == 4;
        // The inverse of value(): choice 4 in landscape stores binding 2 with key 905 set, which
        // reads back as 2 + 2 = 4.
        duplex = flipped == isPortrait() ? 1 : 2;
        variant = choice >= 3 ? 1 : 0;
    }
    settings.setValue(eAttr_BothSidesVariant, static_cast<int16_t>(variant));
    settings.setValue(eAttr_OutputBin, variant != 0 ? 2 : 1);
    return settings.setValue(eAttr_Duplex, duplex);
}
