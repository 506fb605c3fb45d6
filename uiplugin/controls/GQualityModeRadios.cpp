/*
 * Shows a choice of 0 to 2 as three radio buttons and writes the checked one back through its
 * feature. Messages pass through a hook for clicks on the first radio before the base class
 * handles them.
 */
#include "uiplugin/controls/GQualityModeRadios.h"

#include "uiplugin/features/GQualityModeFeature.h"

GQualityModeRadios::GQualityModeRadios(std::unique_ptr<GQualityModeFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_mode(std::move(feature))
{ }

GQualityModeRadios::~GQualityModeRadios() = default;

int GQualityModeRadios::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The hook does not consume the click: the message goes on to the base class whatever the
    // notice did.
    if (message == WM_COMMAND && LOWORD(wParam) == itemId(0) && HIWORD(wParam) == BN_CLICKED)
        m_mode->warnTransparency(window());
    return GDialogControl::handleMessage(message, wParam, lParam);
}

void GQualityModeRadios::display(int all)
{
    if (all == 0 && !m_mode->changedInEdit()) return;
    // CheckDlgButton changes only the button it names, so the old radio has to be cleared
    // separately.
    for (size_t index = 0; index < 3; ++index)
        CheckDlgButton(window(), static_cast<int>(itemId(index)), BST_UNCHECKED);
    // The choice serves directly as an item index and must be 0, 1 or 2.
    CheckDlgButton(window(), static_cast<int>(itemId(static_cast<size_t>(m_mode->choice()))), BST_CHECKED);
}

void GQualityModeRadios::onCommand()
{
    int16_t choice = 2;
    if (IsDlgButtonChecked(window(), static_cast<int>(itemId(0))) == BST_CHECKED)
        choice = 0;
    else if (IsDlgButtonChecked(window(), static_cast<int>(itemId(1))) == BST_CHECKED)
        choice = 1;
    m_mode->setChoice(choice);
}

void GQualityModeRadios::refreshState()
{
    setState(m_mode->state());
    enableItem(2, m_mode->thirdChoiceLocked() ? 0 : 1);
}
