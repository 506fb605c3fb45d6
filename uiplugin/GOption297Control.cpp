/*
 * Shows a feature's value on two radios and writes 0 or 3 back. Reading folds the non-zero values
 * together: a stored 1 shows on the second radio and turns into 3 once a command is handled.
 */
#include "uiplugin/GOption297Control.h"

#include "uiplugin/GValueFeature.h"

// The base is initialised first, so it gets the raw pointer before the move empties feature.
GOption297Control::GOption297Control(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_valueFeature(std::move(feature))
{ }

GOption297Control::~GOption297Control() = default;

void GOption297Control::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    const size_t shown = m_valueFeature->value() == 0 ? 0 : 1;
    CheckRadioButton(
        window(), static_cast<int>(itemId(0)), static_cast<int>(itemId(1)), static_cast<int>(itemId(shown)));
}

void GOption297Control::onCommand() { m_valueFeature->setValue(checked(0) ? 0 : 3); }

void GOption297Control::refreshState() { setState(m_valueFeature->state()); }

bool GOption297Control::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}
