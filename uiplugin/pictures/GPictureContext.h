#pragma once
#include "platform/dc/WinGdi.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <cstdint>

// The memory context that every picture control of one sheet draws
// through: the memory bitmap selected into it, the bitmap it held before,
// the number of controls using it and the overlay flags last drawn (-1
// before the first drawing). Kept in the sheet model's record table; the
// controls free the handles when the last of them goes.
struct GPictureContext : GSheetRecord {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    int32_t users = 0;
    int32_t drawnFlags = -1;
};
