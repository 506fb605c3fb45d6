#include "toolbox/app/TransparentBitmaps.h"

#include "platform/dc/DeviceContext.h"
#include "platform/resources/Resources.h"

namespace {

// A memory device context with a bitmap selected, released in reverse.
class MemoryDC {
public:
    MemoryDC(HDC like, HBITMAP bitmap, bool owned) : m_dc(CreateCompatibleDC(like)), m_bitmap(bitmap), m_owned(owned)
    {
        // A fresh memory context has no bitmap of its own to hand back.
        if (m_dc && m_bitmap) m_old = SelectObject(m_dc, m_bitmap);
    }
    ~MemoryDC()
    {
        if (m_dc) {
            if (m_old) SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        if (m_owned && m_bitmap) DeleteObject(m_bitmap);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    bool Ready() const { return m_dc && m_bitmap; }
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    bool m_owned;
    HGDIOBJ m_old = nullptr;
};

SIZE sizeOf(HBITMAP bitmap)
{
    BITMAP info {};
    if (GetObjectA(bitmap, sizeof info, &info) != sizeof info) return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

}  // namespace

void ReplaceBitmapColour(HBITMAP bitmap, HDC dc, COLORREF key)
{
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (!bitmap || !dc || key == face) return;
    SIZE size = sizeOf(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return;
    MemoryDC source(dc, bitmap, false);
    MemoryDC mask(dc, CreateBitmap(size.cx, size.cy, 1, 1, nullptr), true);
    MemoryDC work(dc, CreateCompatibleBitmap(dc, size.cx, size.cy), true);
    if (!source.Ready() || !mask.Ready() || !work.Ready()) return;
    RECT all {0, 0, size.cx, size.cy};
    HBRUSH faceBrush = CreateSolidBrush(face);
    FillRect(work.Get(), &all, faceBrush);
    DeleteObject(faceBrush);
    // The mask is white where the source has the key colour; the work
    // bitmap keeps the face there and takes the source everywhere else.
    COLORREF oldBackground = SetBkColor(source.Get(), key);
    BitBlt(mask.Get(), 0, 0, size.cx, size.cy, source.Get(), 0, 0, SRCCOPY);
    SetBkColor(source.Get(), oldBackground);
    BitBlt(work.Get(), 0, 0, size.cx, size.cy, source.Get(), 0, 0, SRCINVERT);
    BitBlt(work.Get(), 0, 0, size.cx, size.cy, mask.Get(), 0, 0, SRCAND);
    BitBlt(work.Get(), 0, 0, size.cx, size.cy, source.Get(), 0, 0, SRCINVERT);
    BitBlt(source.Get(), 0, 0, size.cx, size.cy, work.Get(), 0, 0, SRCCOPY);
}

void DrawTransparentBitmap(HBITMAP bitmap, HDC dc, COLORREF key, int x, int y)
{
    if (!bitmap || !dc) return;
    MemoryDC source(dc, bitmap, false);
    if (!source.Ready()) return;
    SetMapMode(source.Get(), GetMapMode(dc));
    SIZE pixels = sizeOf(bitmap);
    POINT size {pixels.cx, pixels.cy};
    DPtoLP(source.Get(), &size, 1);
    if (size.x <= 0 || size.y <= 0) return;
    MemoryDC back(dc, CreateBitmap(size.x, size.y, 1, 1, nullptr), true);
    MemoryDC object(dc, CreateBitmap(size.x, size.y, 1, 1, nullptr), true);
    MemoryDC work(dc, CreateCompatibleBitmap(dc, size.x, size.y), true);
    MemoryDC saved(dc, CreateCompatibleBitmap(dc, size.x, size.y), true);
    if (!back.Ready() || !object.Ready() || !work.Ready() || !saved.Ready()) return;
    BitBlt(saved.Get(), 0, 0, size.x, size.y, source.Get(), 0, 0, SRCCOPY);
    // The object mask is white where the bitmap has the key colour, the
    // background mask its inverse.
    COLORREF oldBackground = SetBkColor(source.Get(), key);
    BitBlt(object.Get(), 0, 0, size.x, size.y, source.Get(), 0, 0, SRCCOPY);
    SetBkColor(source.Get(), oldBackground);
    BitBlt(back.Get(), 0, 0, size.x, size.y, object.Get(), 0, 0, NOTSRCCOPY);
    // The target's area keeps its pixels under the key colour and takes the
    // bitmap's elsewhere.
    BitBlt(work.Get(), 0, 0, size.x, size.y, dc, x, y, SRCCOPY);
    BitBlt(work.Get(), 0, 0, size.x, size.y, object.Get(), 0, 0, SRCAND);
    BitBlt(source.Get(), 0, 0, size.x, size.y, back.Get(), 0, 0, SRCAND);
    BitBlt(work.Get(), 0, 0, size.x, size.y, source.Get(), 0, 0, SRCPAINT);
    BitBlt(dc, x, y, size.x, size.y, work.Get(), 0, 0, SRCCOPY);
    BitBlt(source.Get(), 0, 0, size.x, size.y, saved.Get(), 0, 0, SRCCOPY);
}

void DrawBitmapResource(HMODULE module, int bitmapId, const DRAWITEMSTRUCT* item, COLORREF key)
{
    if (!module || !item || bitmapId <= 0 || bitmapId > 0xFFFF) return;
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(static_cast<WORD>(bitmapId)));
    if (!bitmap) return;
    DrawTransparentBitmap(bitmap, item->hDC, key, item->rcItem.left, item->rcItem.top);
    DeleteObject(bitmap);
}
