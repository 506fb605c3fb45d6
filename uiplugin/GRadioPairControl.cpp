/*
 * Shows a value feature on two radios and writes 1 or 0 back. The mapping loses detail: a stored 2
 * shows on item 1, and handling a command then writes 0.
 */
#include "uiplugin/GRadioPairControl.h"

#include "uiplugin/GValueFeature.h"

GRadioPairControl::GRadioPairControl(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_valueFeature(std::move(feature))
{ }

GRadioPairControl::~GRadioPairControl() = default;

void GRadioPairControl::display(int all)
{
    // Without all, the radios are left alone unless the feature changed in this edit.
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    const size_t shown = m_valueFeature->value() == 1 ? 0 : 1;
    CheckRadioButton(
        window(), static_cast<int>(itemId(0)), static_cast<int>(itemId(1)), static_cast<int>(itemId(shown)));
}

// Only item 0 is asked, so neither radio checked also writes 0.
void GRadioPairControl::onCommand() { m_valueFeature->setValue(checked(0) ? 1 : 0); }

void GRadioPairControl::refreshState() { setState(m_valueFeature->state()); }

bool GRadioPairControl::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}
