/*
 * Maps one duplex value from 0 to 4 onto two or three check boxes and back. display spreads the
 * value over the boxes and sets which can be used; onCommand rebuilds it from their check states.
 * The two must agree on the coding: 1 is plain, 2 flipped, 3 the variant and 4 the flipped
 * variant.
 */
#include "uiplugin/controls/GDuplexBookletControl.h"

#include "uiplugin/features/GBookletFeature.h"
#include "uiplugin/features/GDuplexBookletFeature.h"

// The base is initialised first and copies the raw pointer before the move empties the parameter.
GDuplexBookletControl::GDuplexBookletControl(std::unique_ptr<GDuplexBookletFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_duplex(std::move(feature))
{ }

GDuplexBookletControl::~GDuplexBookletControl() = default;

void GDuplexBookletControl::display(int all)
{
    if (all == 0 && !m_duplex->changedInEdit()) return;
    const int16_t choice = m_duplex->value();
    check(0, choice != 0);
    if (choice == 0) {
        check(1, false);
        enableItem(1, 0);
        if (hasVariant()) {
            check(2, false);
            enableItem(2, 0);
        }
        return;
    }
    if (hasVariant()) {
        enableItem(2, 1);
        check(2, choice == 3 || choice == 4);
    }
    if (m_duplex->booklet().value() != 0) {
        // Windows still reports the check state of a disabled box, so onCommand takes the flip
        // shown here for the orientation.
        enableItem(1, 0);
        check(1, !m_duplex->isPortrait());
    } else {
        enableItem(1, 1);
        check(1, choice == 2 || choice == 4);
    }
}

void GDuplexBookletControl::onCommand()
{
    if (!checked(0)) {
        m_duplex->setValue(0);
        return;
    }
    // With flip checked and the variant clear, 4 loses 2 and gives 2; with only the variant
    // checked, it loses 1 and gives 3.
    int16_t choice = 4;
    if (!checked(1)) choice -= 1;
    if (!hasVariant() || !checked(2)) choice -= 2;
    m_duplex->setValue(choice);
}

void GDuplexBookletControl::refreshState() { setState(m_duplex->state()); }

bool GDuplexBookletControl::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}

void GDuplexBookletControl::check(size_t index, bool on)
{
    CheckDlgButton(window(), static_cast<int>(itemId(index)), on ? BST_CHECKED : BST_UNCHECKED);
}
