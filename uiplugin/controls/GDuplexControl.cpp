/*
 * Shows a duplex value of 0, 1 or 2 in two check boxes and writes it back from them. display lets
 * a nonzero linked value take the flip box away from the user, and then derives its check from the
 * orientation instead of the value.
 */
#include "uiplugin/controls/GDuplexControl.h"

#include "uiplugin/features/GLinkedValueFeature.h"

GDuplexControl::GDuplexControl(std::unique_ptr<GLinkedValueFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_duplex(std::move(feature))
{ }

GDuplexControl::~GDuplexControl() = default;

void GDuplexControl::display(int all)
{
    if (all == 0 && !m_duplex->changedInEdit()) return;
    const int16_t duplex = m_duplex->value();
    check(0, duplex != 0);
    if (duplex == 0) {
        // One-sided printing has no flip, so the box is cleared as well as disabled and a later
        // click on the both-sides box starts with 1.
        check(1, false);
        enableItem(1, 0);
    } else if (m_duplex->linkedValue() != 0) {
        enableItem(1, 0);
        check(1, !m_duplex->isPortrait());
    } else {
        enableItem(1, 1);
        check(1, duplex == 2);
    }
}

void GDuplexControl::onCommand()
{
    // The flip box counts only while both sides is checked.
    if (!checked(0))
        m_duplex->setValue(0);
    else
        m_duplex->setValue(checked(1) ? 2 : 1);
}

void GDuplexControl::refreshState() { setState(m_duplex->state()); }

bool GDuplexControl::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}

void GDuplexControl::check(size_t index, bool on)
{
    CheckDlgButton(window(), static_cast<int>(itemId(index)), on ? BST_CHECKED : BST_UNCHECKED);
}
