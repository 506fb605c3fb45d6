#pragma once
#include "platform/ui/WinUser.h"

// A new bitmap, the caller's to delete: the bitmap with every pixel of its key
// colour (the colour of its top-left pixel) replaced by the device context's
// background colour, so it shows as if transparent on that background. The
// bitmap itself is unchanged; null for a bad bitmap or device context.
HBITMAP CSMakeTransparentBitmap(HBITMAP bitmap, HDC dc);

// Copies the bitmap into the owner-drawn item's device context at the item
// rectangle's top-left corner, in its own size cut to the rectangle.
BOOL CSDrawBitmap(HBITMAP bitmap, const DRAWITEMSTRUCT* item);

// Centres the window on its parent (on the screen without one), keeping its
// size; FALSE when the window is not one.
BOOL CSCenterWindow(HWND window, HWND parent);
