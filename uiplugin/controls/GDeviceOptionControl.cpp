/*
 * Shows a device's entries in a list and opens its sub-dialog from a button. onAttach() binds and
 * fills the list, while refreshState() decides afresh what is visible and enabled.
 */
#include "uiplugin/controls/GDeviceOptionControl.h"

#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr UINT kFirstDeviceEntry = 11041;

}  // namespace

GDeviceOptionControl::GDeviceOptionControl(std::unique_ptr<GDeviceOptionFeature> feature,
    std::unique_ptr<GModalSubDialog> dialog, int16_t entries, const Item* items)
    : GDialogControl(feature.get(), items),
      m_device(std::move(feature)),
      m_dialog(std::move(dialog)),
      m_entries(entries)
{ }

GDeviceOptionControl::~GDeviceOptionControl() = default;

int GDeviceOptionControl::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(2) || HIWORD(wParam) != BN_CLICKED) return 0;
    // Reports 1 only when the sub-dialog was closed with OK; a cancelled or absent one gives 0.
    return m_dialog && m_dialog->run(window(), 1) == IDOK ? 1 : 0;
}

void GDeviceOptionControl::onAttach()
{
    m_combo.bind(window(), static_cast<uint16_t>(itemId(1)));
    fill();
    m_combo.selectByData(0);
}

void GDeviceOptionControl::refreshState()
{
    setState(m_device->state());
    const bool installed = m_device->installed() != 0;
    showAll(installed ? 1 : 0);
    // Case 1 of setButtonState() shows the button before disabling it, so without the installed
    // test it would bring back a button just hidden.
    if (installed && m_device->editingLocked()) setButtonState(1);
}

void GDeviceOptionControl::setState(int16_t state)
{
    GDialogControl::setState(0);
    setButtonState(state);
}

void GDeviceOptionControl::setButtonState(int16_t state)
{
    switch (state) {
    case 0:
        showItem(2, 1);
        enableItem(2, 1);
        break;
    case 1:
        showItem(2, 1);
        enableItem(2, 0);
        break;
    case 2:
        showItem(2, 0);
        break;
    default:
        break;
    }
}

void GDeviceOptionControl::fill()
{
    m_combo.resetContent();
    for (int16_t entry = 0; entry < m_entries; ++entry) {
        RWWString text;
        // An entry without a string is left out, but the rest keep their numbers as data: with
        // 11042 missing, entries 0 and 2 remain of three.
        if (GUIResources::loadString(kFirstDeviceEntry + static_cast<UINT>(entry), text) > 0)
            m_combo.addStringWithData(text, entry);
    }
}
