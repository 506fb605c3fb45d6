/*
 * Shows the duplex binding relative to the page: reading and writing both pass through turned,
 * which swaps 1 and 2 in portrait. The orientation is read on each call, so turning the page
 * changes the value shown while the stored one stays.
 */
#include "uiplugin/features/GLinkedValueFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/features/GBookletFeature.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GLinkedValueFeature::GLinkedValueFeature(GSheetModel* model)
    : GValueFeature(model, eAttr_Duplex), m_booklet(std::make_unique<GBookletFeature>(model))
{ }

// Defined where GBookletFeature is complete, as the unique_ptr needs.
GLinkedValueFeature::~GLinkedValueFeature() = default;

int16_t GLinkedValueFeature::state() { return uiStateValue(eAttr_UiDuplexState); }

bool GLinkedValueFeature::isPortrait()
{
    int32_t orientation = 0;
    model()->documentSettings().getValue(eAttr_Orientation, orientation);
    return orientation == 0 || orientation == 180;
}

// The swap is its own inverse, so one function turns both ways.
int16_t GLinkedValueFeature::turned(int16_t value)
{
    // Only the two bindings swap; 0 and other values pass through.
    if (value != 1 && value != 2) return value;
    if (!isPortrait()) return value;
    // In portrait a shown 2 is stored as 1, and that 1 reads back as 2.
    return value == 1 ? 2 : 1;
}

int GLinkedValueFeature::setValue(int16_t shown)
{
    if (shown == 0) m_booklet->setValue(0);
    return GValueFeature::setValue(turned(shown));
}

int GLinkedValueFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    // The booklet counts as well, since linkedValue shows it.
    return settings.wasChanged(eAttr_Duplex) || settings.wasChanged(eAttr_Booklet) ? 1 : 0;
}

int16_t GLinkedValueFeature::value() { return turned(GValueFeature::value()); }

int16_t GLinkedValueFeature::linkedValue() { return m_booklet->value(); }
