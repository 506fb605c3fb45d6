/*
 * Asks for confirmation when its button sends a command and passes the restore on to its feature
 * only after OK.
 */
#include "uiplugin/controls/GRestoreDefaultsControl.h"

#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kRestoreQuestion = 11030, kRestoreCaption = 11031;

}  // namespace

GRestoreDefaultsControl::GRestoreDefaultsControl(std::unique_ptr<GRestoreDefaultsFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_restore(std::move(feature))
{ }

GRestoreDefaultsControl::~GRestoreDefaultsControl() = default;

int GRestoreDefaultsControl::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    // The notification code is not examined, so any command carrying the button's id brings up the
    // question. The command counts as handled after Cancel too.
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0)) return 0;
    if (GUIResources::messageBox(window(), kRestoreQuestion, kRestoreCaption, MB_OKCANCEL) == IDOK)
        m_restore->restore();
    return 1;
}

void GRestoreDefaultsControl::refreshState() { setState(m_restore->state()); }
