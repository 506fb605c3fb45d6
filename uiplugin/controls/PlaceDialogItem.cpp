/*
 * Converts a copy of the rectangle, so the caller's stays in dialog units, and derives the size
 * from the converted corners.
 */
#include "uiplugin/controls/PlaceDialogItem.h"

int PlaceDialogItem(HWND dialog, int item, const RECT& dialogUnits)
{
    const HWND window = dialog ? GetDlgItem(dialog, item) : nullptr;
    if (!window) return 0;
    RECT placed = dialogUnits;
    if (!MapDialogRect(dialog, &placed)) return 0;
    return MoveWindow(window, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE)
        ? 1
        : 0;
}
