#include "platform/kvcommon/CSDraw.h"

#include "platform/dc/DeviceContext.h"

#include <algorithm>

namespace {

// The screen of the window model, for windows without a parent.
constexpr LONG kScreenWidth = 1024;
constexpr LONG kScreenHeight = 768;

}  // namespace

HBITMAP CSMakeTransparentBitmap(HBITMAP bitmap, HDC dc)
{
    SIZE size = kv::dc::bitmapSize(bitmap);
    COLORREF background = GetBkColor(dc);
    if (size.cx <= 0 || background == CLR_INVALID) return nullptr;
    HDC source = CreateCompatibleDC(dc);
    HDC target = CreateCompatibleDC(dc);
    HBITMAP result = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    HGDIOBJ oldTarget = SelectObject(target, result);
    BitBlt(target, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY);
    COLORREF key = GetPixel(source, 0, 0);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (GetPixel(source, x, y) == key) SetPixel(target, x, y, background);
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteDC(source);
    DeleteDC(target);
    return result;
}

BOOL CSDrawBitmap(HBITMAP bitmap, const DRAWITEMSTRUCT* item)
{
    SIZE size = kv::dc::bitmapSize(bitmap);
    if (!item || size.cx <= 0) return FALSE;
    const RECT& r = item->rcItem;
    HDC source = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(source, bitmap);
    BOOL done = BitBlt(item->hDC, r.left, r.top, std::min(size.cx, r.right - r.left),
        std::min(size.cy, r.bottom - r.top), source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    return done;
}

BOOL CSCenterWindow(HWND window, HWND parent)
{
    RECT own, area {0, 0, kScreenWidth, kScreenHeight};
    if (!GetWindowRect(window, &own) || (parent && !GetWindowRect(parent, &area))) return FALSE;
    POINT at {area.left + (area.right - area.left - (own.right - own.left)) / 2,
        area.top + (area.bottom - area.top - (own.bottom - own.top)) / 2};
    // A child window is placed in its parent's client coordinates.
    if (HWND container = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr)
        ScreenToClient(container, &at);
    return MoveWindow(window, at.x, at.y, own.right - own.left, own.bottom - own.top, TRUE);
}
