/*
 * Passes a button click on to the units model and then to a modal sub-dialog.
 */
#include "uiplugin/controls/GCustomSizeButton.h"

#include "uiplugin/sheet/UiStateKeys.h"

GCustomSizeButton::GCustomSizeButton(
    std::unique_ptr<GMeasurementUnits> units, std::unique_ptr<GModalSubDialog> dialog, const Item* items)
    : GDialogControl(units.get(), items), m_units(std::move(units)), m_dialog(std::move(dialog))
{ }

GCustomSizeButton::~GCustomSizeButton() = default;

int GCustomSizeButton::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0)) return 0;
    // Must come before run(), so that the model has its selection when the sub-dialog opens.
    m_units->selectSize(m_units->value());
    m_dialog->run(window(), 0);
    return 1;
}

void GCustomSizeButton::refreshState()
{
    setState(m_units->state());
    // Comes after setState(), which could otherwise enable the button again.
    if (m_units->uiStateValue(eAttr_UiReadOnlySheet) != 0) enableItem(0, 0);
}
