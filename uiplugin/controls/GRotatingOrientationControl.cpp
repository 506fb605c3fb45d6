/*
 * Splits an orientation in degrees over two radio buttons and a check box, and joins them again
 * when the user changes one. Whether the box means anything in portrait depends on the feature's
 * answer for 180, so display and onCommand both ask it and have to agree.
 */
#include "uiplugin/controls/GRotatingOrientationControl.h"

#include "uiplugin/features/GOrientationFeature.h"

GRotatingOrientationControl::GRotatingOrientationControl(
    std::unique_ptr<GOrientationFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_orientation(std::move(feature))
{ }

GRotatingOrientationControl::~GRotatingOrientationControl() = default;

void GRotatingOrientationControl::display(int all)
{
    if (all == 0 && !m_orientation->changedInEdit()) return;
    const int16_t orientation = m_orientation->value();
    const bool landscape = orientation == 90 || orientation == 270;
    const int first = static_cast<int>(itemId(0)), second = static_cast<int>(itemId(1));
    // Everything but 90 and 270 counts as portrait, so 180 checks the first radio and leaves the
    // turn to the box.
    CheckRadioButton(window(), first, second, landscape ? second : first);
    if (m_orientation->rotationAvailable(180)) {
        enableItem(2, 1);
        check(2, orientation == 270 || orientation == 180);
    } else if (!landscape) {
        check(2, false);
        enableItem(2, 0);
    } else {
        // Landscape keeps the box usable without 180, because 270 does not depend on that answer.
        enableItem(2, 1);
        check(2, orientation == 270);
    }
}

void GRotatingOrientationControl::onCommand()
{
    // Read before setValue replaces it, as the comparison below needs both the old and the new
    // orientation.
    const int16_t old = m_orientation->value();
    // Stays 0 in portrait when 180 is not available, even if the box is checked.
    int16_t orientation = 0;
    if (checked(1))
        orientation = checked(2) ? 270 : 90;
    else if (m_orientation->rotationAvailable(180))
        orientation = checked(2) ? 180 : 0;
    m_orientation->setValue(orientation);
    if (GOrientationFeature::turned(old, orientation)) m_orientation->swapDuplexBinding();
}

void GRotatingOrientationControl::refreshState() { setState(m_orientation->state()); }

bool GRotatingOrientationControl::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}

void GRotatingOrientationControl::check(size_t index, bool on)
{
    CheckDlgButton(window(), static_cast<int>(itemId(index)), on ? BST_CHECKED : BST_UNCHECKED);
}
