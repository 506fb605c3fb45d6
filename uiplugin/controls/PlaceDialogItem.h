#pragma once
#include "platform/ui/WinUser.h"

// Moves and sizes a dialog's item to a rectangle given in dialog units
// (left, top, right, bottom), converted with the dialog's font. 1 when the
// item was moved; 0, and nothing moved, when the dialog or the item is
// missing.
int PlaceDialogItem(HWND dialog, int item, const RECT& dialogUnits);
