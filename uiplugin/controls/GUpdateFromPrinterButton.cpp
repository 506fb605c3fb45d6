/*
 * Runs the printer query inside the click handler and turns its status into a result or an error
 * box. The feature supplies the sheet model to ask and the value that enables the button.
 */
#include "uiplugin/controls/GUpdateFromPrinterButton.h"

#include "platform/rw/RWWString.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr uint16_t kNoAnswer = 8;
constexpr UINT kNoAnswerString = 11059;
constexpr UINT kFailedString = 11058;
constexpr UINT kUpdateCaption = 11909;

}  // namespace

GUpdateFromPrinterButton::GUpdateFromPrinterButton(
    std::unique_ptr<GUpdateFromPrinterFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_update(std::move(feature))
{ }

GUpdateFromPrinterButton::~GUpdateFromPrinterButton() = default;

int GUpdateFromPrinterButton::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || LOWORD(wParam) != itemId(0) || HIWORD(wParam) != BN_CLICKED) return 0;
    const HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const uint16_t status = m_update->model()->updateFromPrinter();
    // The earlier cursor is back before the error box opens, so the box is not shown under the
    // wait cursor.
    SetCursor(previous);
    if (status == 0) return 1;
    GUIResources::messageBox(
        window(), status == kNoAnswer ? kNoAnswerString : kFailedString, kUpdateCaption, MB_OK | MB_ICONERROR);
    return 0;
}

void GUpdateFromPrinterButton::refreshState()
{
    const int16_t state = m_update->state();
    setState(state);
    // The item is enabled by value only in state 0; in another state what setState did is left
    // alone.
    if (state == 0) enableItem(0, m_update->value() != 0 ? 1 : 0);
}
