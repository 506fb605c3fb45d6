/*
 * Maps a 16-bit setting onto a check box and back: display brings the feature's value into the
 * box, onCommand takes the box's state into the feature, and both reach the box through item 0 of
 * the page window.
 */
#include "uiplugin/controls/GCheckBoxControl.h"

#include "uiplugin/features/GValueFeature.h"

GCheckBoxControl::GCheckBoxControl(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_valueFeature(std::move(feature))
{ }

GCheckBoxControl::~GCheckBoxControl() = default;

void GCheckBoxControl::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    setCheck(m_valueFeature->value() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// The indeterminate state 2 is non-zero as well, so it writes 1.
void GCheckBoxControl::onCommand() { m_valueFeature->setValue(checkState() != 0 ? 1 : 0); }

void GCheckBoxControl::refreshState() { setState(m_valueFeature->state()); }

UINT GCheckBoxControl::checkState() const { return IsDlgButtonChecked(window(), static_cast<int>(itemId(0))); }

void GCheckBoxControl::setCheck(UINT state) { CheckDlgButton(window(), static_cast<int>(itemId(0)), state); }
