#pragma once
#include "platform/dc/WinGdi.h"
#include "platform/ui/WinUser.h"

// Changes the bitmap itself: every pixel of the key colour becomes the
// button-face colour, so that the picture sits on a dialog's face. Does
// nothing without a bitmap or device context, or when the key colour is
// the button-face colour already.
void ReplaceBitmapColour(HBITMAP bitmap, HDC dc, COLORREF key);

// Copies the bitmap to the device context at (x, y) in its own size,
// leaving the target unchanged where the bitmap has the key colour. The
// bitmap is left as it was.
void DrawTransparentBitmap(HBITMAP bitmap, HDC dc, COLORREF key, int x, int y);

// Draws the module's bitmap resource of the ID transparently at the item's
// top-left corner; nothing when the bitmap is missing.
void DrawBitmapResource(HMODULE module, int bitmapId, const DRAWITEMSTRUCT* item, COLORREF key);
