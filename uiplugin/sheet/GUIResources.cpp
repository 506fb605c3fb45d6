/*
 * Owns the process-wide handle of the resource library and serves strings, bitmaps and a cursor
 * from it. The library has to be loaded first: until then strings come back empty and pictures
 * draw nothing. drawPicture works out a position and passes it to one of three drawing functions,
 * which borrow the window's context through withWindowDC and hold their bitmaps in Picture and
 * WorkBitmap, so that every return path releases them. The paper code helpers near the end do not
 * use the library.
 */
#include "uiplugin/sheet/GUIResources.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GCustomMediaSize.h"
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"
#include "uiplugin/sheet/GCustomSizes.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <array>
#include <memory>
#include <string>

namespace {

// The colour a made mask takes as the picture's background: red 128,
// green 128, blue 0.
constexpr COLORREF kMaskKey = 0x8080;

// Changed only by loadResourceLibrary and freeResourceLibrary, in step with g_loadCount; the rest
// of the code borrows it and must not free it.
HMODULE g_resourceModule = nullptr;
HMODULE g_ownModule = nullptr;
uint16_t g_loadCount = 0;

// A bitmap of the library, loaded afresh, selected into its own memory
// context with the window context's mapping mode; all released together.
class Picture {
public:
    // Each early return leaves m_dc null, which ready reports. The destructor copes with any stage
    // reached, including a bitmap loaded without a context.
    Picture(HDC window, UINT id)
    {
        if (!g_resourceModule || !window) return;
        m_bitmap = LoadBitmapW(g_resourceModule, MAKEINTRESOURCEW(static_cast<WORD>(id)));
        if (!m_bitmap) return;
        BITMAP info {};
        GetObjectA(m_bitmap, sizeof info, &info);
        m_size = {info.bmWidth, info.bmHeight};
        m_dc = CreateCompatibleDC(window);
        if (!m_dc) return;
        // Equal mapping modes let one logical size describe both the source and the destination of
        // a BitBlt.
        SetMapMode(m_dc, GetMapMode(window));
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Picture()
    {
        // A bitmap cannot be deleted while it is selected into a context, so the old object goes
        // back first, then the context goes, then the bitmap.
        if (m_dc) {
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        if (m_bitmap) DeleteObject(m_bitmap);
    }
    // A copy would release the same handles a second time.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool ready() const { return m_dc != nullptr; }
    HDC dc() const { return m_dc; }
    SIZE size() const { return m_size; }

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
    SIZE m_size {};
};

// A bitmap of the given size in a memory context.
class WorkBitmap {
public:
    WorkBitmap(HDC like, int width, int height, bool mono)
    {
        // The colour format is taken from like, which therefore has to be the window's context: a
        // new memory context holds a monochrome bitmap and would yield another one.
        m_bitmap = mono ? CreateBitmap(width, height, 1, 1, nullptr) : CreateCompatibleBitmap(like, width, height);
        m_dc = m_bitmap ? CreateCompatibleDC(like) : nullptr;
        if (m_dc) m_old = SelectObject(m_dc, m_bitmap);
    }
    ~WorkBitmap()
    {
        if (m_dc) {
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        if (m_bitmap) DeleteObject(m_bitmap);
    }
    WorkBitmap(const WorkBitmap&) = delete;
    WorkBitmap& operator=(const WorkBitmap&) = delete;

    bool ready() const { return m_dc != nullptr; }
    HDC dc() const { return m_dc; }

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The picture's size in the window context's logical units.
SIZE logicalSize(HDC window, SIZE size)
{
    // The size is converted as if it were a point; in MM_TEXT with default origins, 32 by 16 stays
    // 32 by 16.
    POINT corner {size.cx, size.cy};
    DPtoLP(window, &corner, 1);
    return {corner.x, corner.y};
}

// Fills the area connected to the picture's top-left pixel with a colour.
void fillBackground(HDC picture, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return;
    HGDIOBJ old = SelectObject(picture, brush);
    // The fill spreads over pixels that have the corner's colour and stops at others. It alters
    // the selected bitmap itself, so callers pass a Picture they can afford to change.
    ExtFloodFill(picture, 0, 0, GetPixel(picture, 0, 0), FLOODFILLSURFACE);
    SelectObject(picture, old);
    DeleteObject(brush);
}

// Draws into the window's context and releases it.
template <class Draw>
void withWindowDC(HWND window, Draw draw)
{
    HDC dc = GetDC(window);
    if (!dc) return;
    // A return inside draw leaves only draw, so the context is still released, after the pictures
    // made there are gone.
    draw(dc);
    ReleaseDC(window, dc);
}

}  // namespace

namespace GUIResources {

int loadResourceLibrary(const RWWString& path)
{
    if (g_loadCount == 0) {
        // Loading as a data file gives access to the resources without running the library's code.
        // The path matters only here; while the count is above 0 it is ignored.
        g_resourceModule = LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!g_resourceModule) return 0;
    }
    ++g_loadCount;
    return 1;
}

void freeResourceLibrary()
{
    // A surplus free is ignored; without this test the count would wrap to 65535. Two loads need
    // two frees before the handle goes.
    if (g_loadCount == 0) return;
    if (--g_loadCount == 0 && g_resourceModule) {
        FreeLibrary(g_resourceModule);
        g_resourceModule = nullptr;
    }
}

HMODULE resourceModule() { return g_resourceModule; }

HMODULE ownModule() { return g_ownModule; }

void setOwnModule(HMODULE module)
{
    if (!g_ownModule) g_ownModule = module;
}

RWWString ownModuleFolder()
{
    if (!g_ownModule) return RWWString();
    const std::filesystem::path file = kv::platform::moduleFilePath(g_ownModule);
    // Without this test an unknown folder would come back as a lone slash, which names a root.
    if (file.empty() || !file.has_parent_path()) return RWWString();
    std::string folder = file.parent_path().string();
    folder.push_back('/');
    return RWWString(kv::platform::utf8ToUtf16(folder));
}

int loadString(UINT id, RWWString& text)
{
    std::array<char16_t, 256> buffer {};
    const int length =
        g_resourceModule ? LoadStringW(g_resourceModule, id, buffer.data(), static_cast<int>(buffer.size())) : 0;
    // The text is assigned on failure too, so nothing the caller had in it survives.
    text = length > 0 ? RWWString(buffer.data(), static_cast<size_t>(length)) : RWWString();
    return length > 0 ? length : 0;
}

int messageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    return MessageBoxW(owner, text, caption, style);
}

int messageBox(HWND owner, UINT textId, UINT captionId, UINT style)
{
    RWWString text, caption;
    if (textId > 0) loadString(textId, text);
    loadString(captionId, caption);
    return messageBox(owner, text.data(), caption.data(), style);
}

void setItemTextIfChanged(HWND dialog, int item, const RWWString& text)
{
    HWND window = GetDlgItem(dialog, item);
    if (!window) return;
    // One character more than the new text is enough to tell a longer one.
    std::u16string shown(text.length() + 2, u'\0');
    // For A4 the buffer has four places, three characters and the terminator, so a shown A4 x
    // reads as A4 with a space and counts as different.
    const int read = GetWindowTextW(window, shown.data(), static_cast<int>(shown.size()));
    // Cuts off the unused zeros, which would make equal texts differ.
    shown.resize(static_cast<size_t>(read > 0 ? read : 0));
    if (shown != text.str()) SetWindowTextW(window, text.data());
}

void bitmapSize(UINT bitmap, RECT& rect)
{
    rect = {};
    HBITMAP loaded =
        g_resourceModule ? LoadBitmapW(g_resourceModule, MAKEINTRESOURCEW(static_cast<WORD>(bitmap))) : nullptr;
    if (!loaded) return;
    BITMAP info {};
    GetObjectA(loaded, sizeof info, &info);
    rect = {0, 0, info.bmWidth, info.bmHeight};
    DeleteObject(loaded);
}

void drawPicture(HWND window, UINT bitmap, UINT mask, int alignment, int kind)
{
    RECT client {}, size {};
    GetClientRect(window, &client);
    bitmapSize(bitmap, size);
    // The rectangle starts at 0, so right and bottom are the bitmap's width and height. A client
    // width of 100 and a bitmap width of 40 give 30; a width of 120 gives -10, which crops both
    // sides alike.
    const int dx = (client.right - client.left - size.right) / 2, dy = (client.bottom - client.top - size.bottom) / 2;
    int x = 0, y = 0;
    if (alignment == 0) {
        x = dx;
        y = dy;
    } else if (alignment == 1) {
        y = dy;
    } else if (alignment == 2) {
        x = dx;
    }
    // The mask id is used for kind 2 only.
    if (kind == 1)
        drawPictureOnFace(window, x, y, bitmap);
    else if (kind == 2)
        drawMaskedPicture(window, x, y, bitmap, mask);
    else
        drawPlainPicture(window, x, y, bitmap);
}

void drawPlainPicture(HWND window, int x, int y, UINT bitmap)
{
    withWindowDC(window, [&](HDC dc) {
        const Picture picture(dc, bitmap);
        if (!picture.ready()) return;
        const SIZE size = logicalSize(dc, picture.size());
        // Finds where the bitmap's first pixel lies in the logical units of its own context, so
        // the copy starts at that corner.
        POINT origin {0, 0};
        DPtoLP(picture.dc(), &origin, 1);
        BitBlt(dc, x, y, size.cx, size.cy, picture.dc(), origin.x, origin.y, SRCCOPY);
    });
}

void drawPictureOnFace(HWND window, int x, int y, UINT bitmap)
{
    withWindowDC(window, [&](HDC dc) {
        RECT client {};
        GetClientRect(window, &client);
        const Picture picture(dc, bitmap);
        // The whole client area is composed off screen and reaches the window in one copy, so the
        // bare face does not flash up before the picture.
        WorkBitmap screen(dc, client.right, client.bottom, false);
        if (!picture.ready() || !screen.ready()) return;
        // fillButtonFace overwrites the rectangle it is given, and client is still needed for the
        // last copy.
        RECT area = client;
        fillButtonFace(screen.dc(), area);
        // The background has to be recoloured before the picture is copied over the face.
        fillBackground(picture.dc(), GetSysColor(COLOR_BTNFACE));
        const SIZE size = logicalSize(dc, picture.size());
        BitBlt(screen.dc(), x, y, size.cx, size.cy, picture.dc(), 0, 0, SRCCOPY);
        BitBlt(dc, 0, 0, client.right, client.bottom, screen.dc(), 0, 0, SRCCOPY);
    });
}

void drawMaskedPicture(HWND window, int x, int y, UINT bitmap, UINT mask)
{
    withWindowDC(window, [&](HDC dc) {
        const Picture picture(dc, bitmap);
        if (!picture.ready()) return;
        const SIZE size = picture.size();
        WorkBitmap made(dc, size.cx, size.cy, true);
        const Picture given(dc, mask);
        HDC maskDC = nullptr;
        std::unique_ptr<Picture> background;
        if (mask != 0) {
            // When the given mask bitmap is missing this is null, and the test further down ends
            // the drawing.
            maskDC = given.dc();
        } else {
            // Background pixels (the area connected to the top-left corner)
            // become 1 in a monochrome copy, all others 0.
            background = std::make_unique<Picture>(dc, bitmap);
            if (!background->ready() || !made.ready()) return;
            // The fill goes into a second copy of the bitmap, because the picture itself is needed
            // unchanged for the inversions below.
            fillBackground(background->dc(), kMaskKey);
            // A copy from colour to monochrome turns pixels of the source context's background
            // colour into 1 and others into 0, so this must be set before the copy.
            SetBkColor(background->dc(), kMaskKey);
            BitBlt(made.dc(), 0, 0, size.cx, size.cy, background->dc(), 0, 0, SRCCOPY);
            maskDC = made.dc();
        }
        WorkBitmap work(dc, size.cx, size.cy, false);
        if (!maskDC || !work.ready()) return;
        // Where the mask is 1 the window shows through; where 0, the picture.
        BitBlt(work.dc(), 0, 0, size.cx, size.cy, dc, x, y, SRCCOPY);
        // Inverting twice with the same picture restores the window. For a window byte 0xF0 and a
        // picture byte 0x3C this step gives 0xCC; under mask 1 the last inversion returns 0xF0,
        // under mask 0 it turns 0 into 0x3C.
        BitBlt(work.dc(), 0, 0, size.cx, size.cy, picture.dc(), 0, 0, SRCINVERT);
        // A monochrome mask is expanded with the text and background colours of work, whose
        // defaults of black and white make 0 clear a pixel and 1 keep it.
        BitBlt(work.dc(), 0, 0, size.cx, size.cy, maskDC, 0, 0, SRCAND);
        BitBlt(work.dc(), 0, 0, size.cx, size.cy, picture.dc(), 0, 0, SRCINVERT);
        BitBlt(dc, x, y, size.cx, size.cy, work.dc(), 0, 0, SRCCOPY);
    });
}

int fillButtonFace(HDC dc, RECT& rect)
{
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    DPtoLP(dc, corners, 2);
    rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (!brush) return 0;
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    return 1;
}

void mapNamedCustomForm(int16_t& code, GSheetModel& model)
{
    // Standard codes return before the settings are searched.
    if (code < 0x4000) return;
    const GCustomMediaSize* size = findCustomSize(model.documentSettings().findComposite(eAttr_CustomMediaSizes), code);
    if (!size) return;
    const struct {
        const char* name;
        int16_t code;
    } names[] = {{"Executive (JIS)", 42}, {"8K", 44}, {"16K", 43}, {"Double Post Card", 41}};
    // A custom size with code 0x4001 named 16K becomes 43; without a matching name the code is
    // left alone.
    for (const auto& entry : names) {
        if (size->name() == RWCString(entry.name)) {
            code = entry.code;
            return;
        }
    }
}

// Both ends of the range count: 8 and 16 give 1, while 7, 17 and 51 give 0.
int isSpecialPaperCode(int16_t code) { return (code >= 8 && code <= 16) || code == 50 || code == 52 ? 1 : 0; }

HCURSOR handCursor()
{
    constexpr WORD kHandCursor = 11270;
    // LoadCursorW returns a shared cursor, so callers must not destroy it.
    return LoadCursorW(resourceModule(), MAKEINTRESOURCEW(kHandCursor));
}

}  // namespace GUIResources
