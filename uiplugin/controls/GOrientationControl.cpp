/*
 * Translates between a page angle and two radio buttons with a box. display turns the stored angle
 * into checks, onCommand turns the checks back into 0, 90 or 270, and refreshState hands the
 * feature's state to setState.
 */
#include "uiplugin/controls/GOrientationControl.h"

#include "uiplugin/features/GOrientationFeature.h"

GOrientationControl::GOrientationControl(std::unique_ptr<GOrientationFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_orientation(std::move(feature))
{ }

GOrientationControl::~GOrientationControl() = default;

int GOrientationControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    GDialogControl::handleMessage(message, wParam, lParam);
    return 1;
}

void GOrientationControl::display(int all)
{
    if (all == 0 && !m_orientation->changedInEdit()) return;
    const int16_t orientation = m_orientation->value();
    const int first = static_cast<int>(itemId(0)), second = static_cast<int>(itemId(1));
    // 180 is a portrait page; this control offers no way to turn it.
    if (orientation == 0 || orientation == 180) {
        CheckRadioButton(window(), first, second, first);
        // The box is disabled but keeps its check, and onCommand still reads it: after 270,
        // choosing portrait and then landscape gives 270 again.
        enableItem(2, 0);
        return;
    }
    CheckRadioButton(window(), first, second, second);
    enableItem(2, 1);
    CheckDlgButton(window(), static_cast<int>(itemId(2)), orientation == 270 ? BST_CHECKED : BST_UNCHECKED);
}

void GOrientationControl::onCommand()
{
    // Read before setValue overwrites it, since turned compares both angles.
    const int16_t old = m_orientation->value();
    int16_t orientation = 0;
    if (IsDlgButtonChecked(window(), static_cast<int>(itemId(1))) == BST_CHECKED)
        orientation = IsDlgButtonChecked(window(), static_cast<int>(itemId(2))) == BST_CHECKED ? 270 : 90;
    m_orientation->setValue(orientation);
    if (GOrientationFeature::turned(old, orientation)) m_orientation->swapDuplexBinding();
}

void GOrientationControl::refreshState() { setState(m_orientation->state()); }
