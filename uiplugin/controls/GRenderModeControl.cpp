/*
 * Shows a render mode as one of four radio buttons and writes the checked one back through its
 * feature. Item indexes run one ahead of the modes because item 0 is not a radio.
 */
#include "uiplugin/controls/GRenderModeControl.h"

GRenderModeControl::GRenderModeControl(std::unique_ptr<GRenderModeFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_modeFeature(std::move(feature))
{ }

GRenderModeControl::~GRenderModeControl() = default;

void GRenderModeControl::display(int all)
{
    if (all == 0 && !m_modeFeature->changedInEdit()) return;
    if (m_modeFeature->deviceRenderModes() == 0)
        for (size_t i = 0; i <= 4; ++i)
            showItem(i, 0);
    const int16_t mode = m_modeFeature->value();
    // Modes 0, 1 and 2 give radios 1, 2 and 3; any other value, such as 3 or -1, gives radio 4.
    const size_t radio = mode >= 0 && mode <= 2 ? static_cast<size_t>(mode) + 1 : 4;
    CheckRadioButton(
        window(), static_cast<int>(itemId(1)), static_cast<int>(itemId(4)), static_cast<int>(itemId(radio)));
}

void GRenderModeControl::onCommand()
{
    int16_t mode = 3;
    // Radio 4 needs no test, since mode 3 is already the result when none of the first three is
    // checked.
    for (int16_t radio = 1; radio <= 3; ++radio)
        if (IsDlgButtonChecked(window(), static_cast<int>(itemId(static_cast<size_t>(radio)))) == BST_CHECKED) {
            mode = static_cast<int16_t>(radio - 1);
            break;
        }
    m_modeFeature->setValue(mode);
}

void GRenderModeControl::refreshState() { setState(m_modeFeature->state()); }
