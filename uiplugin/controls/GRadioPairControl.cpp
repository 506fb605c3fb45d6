/*
 * Binds two radio buttons to a two-way value whose numbers are set at construction. The public
 * constructor fixes them to 1 and 0, and derived classes can pass their own pair. Display and
 * command handling both work from the stored pair.
 */
#include "uiplugin/controls/GRadioPairControl.h"

#include "uiplugin/features/GValueFeature.h"

GRadioPairControl::GRadioPairControl(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GRadioPairControl(std::move(feature), items, 1, 0, false)
{ }

GRadioPairControl::GRadioPairControl(
    std::unique_ptr<GValueFeature> feature, const Item* items, int16_t first, int16_t second, bool choiceNeeded)
    : GDialogControl(feature.get(), items),
      m_valueFeature(std::move(feature)),
      m_first(first),
      m_second(second),
      m_choiceNeeded(choiceNeeded)
{ }

GRadioPairControl::~GRadioPairControl() = default;

void GRadioPairControl::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    // Only an exact match shows item 0: with the pair 1 and 0 a stored 7 shows item 1, and the
    // next command with that radio checked writes 0.
    const size_t shown = m_valueFeature->value() == m_first ? 0 : 1;
    CheckRadioButton(
        window(), static_cast<int>(itemId(0)), static_cast<int>(itemId(1)), static_cast<int>(itemId(shown)));
}

void GRadioPairControl::onCommand()
{
    // Item 0 is tested first, so it wins if both radios are checked.
    if (checked(0))
        m_valueFeature->setValue(m_first);
    else if (!m_choiceNeeded || checked(1))
        m_valueFeature->setValue(m_second);
}

void GRadioPairControl::refreshState() { setState(m_valueFeature->state()); }

bool GRadioPairControl::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}
