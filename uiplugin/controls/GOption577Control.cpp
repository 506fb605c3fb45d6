/*
 * Maps check boxes to the feature's switches by position, stopping at whichever runs out first,
 * the switches or the control's items.
 */
#include "uiplugin/controls/GOption577Control.h"

#include "uiplugin/features/GOption577Feature.h"

GOption577Control::GOption577Control(std::unique_ptr<GOption577Feature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_switches(std::move(feature))
{ }

GOption577Control::~GOption577Control() = default;

void GOption577Control::display(int all)
{
    if (all == 0 && !m_switches->changedInEdit()) return;
    for (size_t i = 0; i < GOption577Feature::kSwitches && i < itemCount(); ++i)
        CheckDlgButton(
            window(), static_cast<int>(itemId(i)), m_switches->switchValue(i) == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Writes back all the boxes, not just the one clicked, so a switch holding 2, which shows cleared,
// becomes 0 at the next command.
void GOption577Control::onCommand()
{
    for (size_t i = 0; i < GOption577Feature::kSwitches && i < itemCount(); ++i)
        m_switches->setSwitch(i, IsDlgButtonChecked(window(), static_cast<int>(itemId(i))) != 0 ? 1 : 0);
}

void GOption577Control::refreshState() { enableItem(2, m_switches->state() != 1 ? 1 : 0); }
