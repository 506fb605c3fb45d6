/*
 * Moves a dialog item by an offset that the feature may supply through the Offset interface, found
 * by dynamic_cast at each display.
 */
#include "uiplugin/controls/GOffsetItemControl.h"

#include "uiplugin/features/GFeature.h"
#include "uiplugin/controls/PlaceDialogItem.h"

GOffsetItemControl::GOffsetItemControl(std::unique_ptr<GFeature> feature, const Item* items, const RECT& place)
    : GDialogControl(feature.get(), items), m_feature(std::move(feature)), m_place(place)
{ }

GOffsetItemControl::~GOffsetItemControl() = default;

void GOffsetItemControl::display(int)
{
    // Working on a copy keeps offsets from adding up: left 10 with offset 5 gives 15 at every
    // display.
    RECT place = m_place;
    if (auto* offset = dynamic_cast<Offset*>(m_feature.get())) {
        const POINT by = offset->offset();
        place.left += by.x;
        place.right += by.x;
        place.top += by.y;
        place.bottom += by.y;
    }
    m_placed = PlaceDialogItem(window(), static_cast<int>(itemId(0)), place);
}

void GOffsetItemControl::refreshState() { setState(m_feature->state()); }
