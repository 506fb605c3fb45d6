/*
 * Runs the About dialog over the page window when item 0 is clicked.
 */
#include "uiplugin/controls/GInfoButton.h"

GInfoButton::GInfoButton(std::unique_ptr<GAboutDialog> dialog, const Item* items)
    : GDialogControl(dialog.get(), items), m_dialog(std::move(dialog))
{ }

GInfoButton::~GInfoButton() = default;

int GInfoButton::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == itemId(0) && HIWORD(wParam) == BN_CLICKED)
        m_dialog->run(window(), GAboutDialog::kTemplate);
    // A click answers 0 as well, because the dialog leaves no changed setting for the page to
    // handle.
    return 0;
}
