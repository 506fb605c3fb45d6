/*
 * Turns a button click into a run of the owned sub-dialog and reports whether it ended with OK.
 */
#include "uiplugin/controls/GSubDialogButton.h"

#include "uiplugin/features/GFeature.h"

GSubDialogButton::GSubDialogButton(
    std::unique_ptr<GFeature> feature, std::unique_ptr<GModalSubDialog> dialog, const Item* items)
    : GDialogControl(feature.get(), items), m_ownFeature(std::move(feature)), m_dialog(std::move(dialog))
{ }

GSubDialogButton::~GSubDialogButton() = default;

int GSubDialogButton::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    // Other button notifications, such as a focus change, carry the same item id, so the high word
    // is tested too.
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0) || HIWORD(wParam) != BN_CLICKED) return 0;
    return m_dialog->run(window(), 1) == IDOK ? 1 : 0;
}

void GSubDialogButton::refreshState() { setState(m_ownFeature->state()); }
