/*
 * Adds visibility to the plain check box: after the inherited state is applied, the feature
 * decides whether item 0 is shown.
 */
#include "uiplugin/controls/GCollateControl.h"

#include "uiplugin/features/GCollateFeature.h"

// The downcast holds because the base was just given this GCollateFeature, and the base stays its
// owner.
GCollateControl::GCollateControl(std::unique_ptr<GCollateFeature> feature, const Item* items)
    : GCheckBoxControl(std::move(feature), items), m_collate(static_cast<GCollateFeature*>(valueFeature()))
{ }

void GCollateControl::refreshState()
{
    GCheckBoxControl::refreshState();
    showItem(0, m_collate->collateShown() ? 1 : 0);
}
