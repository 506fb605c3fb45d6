/*
 * Carries out GDI drawing calls on in-memory cairo RGB24 images and keeps a text log of calls on
 * each context. Objects live in one locked, process-wide table that turns integer handles into
 * shared pointers; a typical drawing call looks up its context, logs the coordinates it was given,
 * maps them through the context's origin and scale, and draws through a clipped cairo context or
 * writes pixels directly. Mapping modes, origins and saved states sit in a second table beside the
 * contexts, and placeOrigin must run after a change of mode, origin or extent so that drawing sees
 * it.
 */
#include "platform/dc/DeviceContext.h"

#include "platform/dc/FontTable.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/resources/Resources.h"
#include "platform/threads/ThreadLocal.h"
#include "platform/text/TextConversion.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kv::dc {
namespace {

using kv::platform::ansiToUtf16;
using kv::platform::LoadLittleEndian16;
using kv::platform::LoadLittleEndian32;
using kv::platform::utf16ToUtf8;

// Both the largest side makeBitmap allows and the far edge of the default clip, so a context given
// no clip covers the whole of any bitmap made here.
constexpr int kMaxSide = 16384;
// Every face draws with one of these, so that pictures match between hosts.
constexpr const char* kFontFace = "DejaVu Sans";
constexpr const char* kFixedFontFace = "DejaVu Sans Mono";
constexpr BYTE kFixedPitch = 1;  // the pitch bits of lfPitchAndFamily

// Base of everything a handle can name. Being polymorphic lets the dynamic cast in `remembered`
// refuse a handle of the wrong kind; `stock` makes DeleteObject answer success and leave the
// object in the table.
struct GdiObject {
    virtual ~GdiObject() = default;
    bool stock = false;
};

// An RGB24 image; a monochrome bitmap holds only black and white pixels.
struct Bitmap final : GdiObject {
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    bool mono = false;
    ~Bitmap() override
    {
        if (surface) cairo_surface_destroy(surface);
    }
    // The stride is in bytes, hence the sum before the cast. Code that writes through the pointer
    // calls cairo_surface_flush before and cairo_surface_mark_dirty after, or cairo could work
    // from stale contents. The top byte of an RGB24 pixel is unused and has to be masked off when
    // comparing.
    uint32_t* row(int y)
    {
        return reinterpret_cast<uint32_t*>(
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    }
};

struct Brush final : GdiObject {
    COLORREF color = 0;
    bool hollow = false;
};

// The width is in logical units; `stroke` turns it into pixels.
struct Pen final : GdiObject {
    COLORREF color = 0;
    int width = 1;
    bool hollow = false;
    bool dotted = false;
};

struct Font final : GdiObject {
    LOGFONTW lf {};
};

// The target is held by shared pointer, so the bitmap lives on after its handle is deleted. Brush,
// pen and font are held as handles and looked up at each use, so a deleted one is found missing
// then; a null handle stands for the stock white brush, black pen or default font.
struct DeviceContext final : GdiObject {
    std::shared_ptr<Bitmap> target;
    std::shared_ptr<Bitmap> ownBitmap;  // the 1x1 default of a memory DC
    // Null while the context draws on its own 1x1 bitmap, which has no handle.
    HGDIOBJ bitmapHandle = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    int originX = 0;
    int originY = 0;
    // Logical to device: (logical - logical origin) x scale, from the origin.
    double scaleX = 1;
    double scaleY = 1;
    int logOrgX = 0;
    int logOrgY = 0;
    // In pixels of the target, not relative to the origin; right and bottom are excluded.
    RECT clip {0, 0, kMaxSide, kMaxSide};
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT position {0, 0};
    std::vector<std::string> calls;
    // SetPixel calls, kept short and written out as lines when asked for:
    // pixel by pixel drawing makes many. `at` is the count of lines before.
    struct PixelCall {
        size_t at;
        int x, y;
        COLORREF color;
    };
    std::vector<PixelCall> pixelCalls;
};

// The lock guards the two maps and the next value. The fields of the objects themselves are not
// covered by it.
struct Table {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    // Handles are multiples of 4 from 0x2000 up, clear of the values 1 to 32 that FillRect reads
    // as a system colour index plus 1.
    uintptr_t next = 0x2000;
    std::map<int, HGDIOBJ> stock;
    // Grows with every change of the handles, so that a remembered lookup
    // of an older generation is not trusted.
    std::atomic<uint64_t> generation {0};
};

Table& table()
{
    static Table* t = new Table;  // outlives every static destructor that may still draw
    return *t;
}

// Puts the object in the table, which then shares its ownership, and answers its handle. The lock
// is taken here and is not recursive, so a caller must not hold it.
HGDIOBJ insert(std::shared_ptr<GdiObject> object)
{
    Table& t = table();
    std::lock_guard guard(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    if (t.next > 0x7FFFFFF0) t.next = 0x2000;
    t.objects[value] = std::move(object);
    t.generation.fetch_add(1, std::memory_order_release);
    return reinterpret_cast<HGDIOBJ>(value);
}

// Each thread remembers its last lookup of each kind, which pixel by pixel
// drawing repeats many times over; the answer lives until the thread's next
// lookup of that kind.
template <class T>
const std::shared_ptr<T>& remembered(const void* handle)
{
    struct Remembered {
        uintptr_t handle = 0;
        uint64_t generation = 0;
        std::shared_ptr<T> object;
    };
    // Initial-exec: the library is linked, never loaded later, and the
    // lookup stays free of calls into the loader.
    thread_local Remembered last KV_FIXED_THREAD_LOCAL;
    Table& t = table();
    const auto value = reinterpret_cast<uintptr_t>(handle);
    const uint64_t generation = t.generation.load(std::memory_order_acquire);
    // Only a found object is reused; a failed lookup searches the table again each time. The
    // shared pointer kept here lets an object outlive DeleteObject until this thread's next lookup
    // of the same kind.
    if (last.object && last.handle == value && last.generation == generation) return last.object;
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(value);
    // The cast gives null for a handle of another kind, so a brush handle looked up as a pen
    // answers like an unknown one.
    last.object = it == t.objects.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    last.handle = value;
    // Read again under the lock, which writers also hold when they raise it, so the number belongs
    // to the map just searched; the one read before the lock may be old. The mutex gives the
    // ordering, so relaxed is enough.
    last.generation = t.generation.load(std::memory_order_relaxed);
    return last.object;
}

// Copies the shared pointer, so the object lives as long as the caller holds it. `remembered`
// alone gives a reference that the thread's next lookup of that kind may overwrite.
template <class T>
std::shared_ptr<T> lookup(const void* handle)
{
    return remembered<T>(handle);
}

// Answers null for a side outside 1 to kMaxSide and when cairo cannot make the surface. A colour
// bitmap starts white, a monochrome one black.
std::shared_ptr<Bitmap> makeBitmap(int width, int height, bool mono)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    b->width = width;
    b->height = height;
    b->mono = mono;
    cairo_surface_flush(b->surface);
    for (int y = 0; y < height; ++y)
        std::fill_n(b->row(y), width, mono ? 0x000000u : 0xFFFFFFu);
    cairo_surface_mark_dirty(b->surface);
    return b;
}

// The bits per pixel a colour device context answers (the screen's depth).
std::atomic<int> screenDepth {32};

// A logical coordinate in device units from the context's origin.
// Halves away from zero, as lround does.
int roundedScaled(int value, double scale)
{
    if (scale == 1.0) return value;
    const double scaled = value * scale;
    // The cast cuts toward zero, so half is added away from zero first: 5 at scale 0.5 is 2.5,
    // becomes 3.0 and gives 3; -5 gives -3.
    return static_cast<int>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}
// The logical origin comes off before the scaling: with logOrgX 10 and scale 2, x = 15 gives 10.
// The context's originX is not included; code that touches pixels directly adds it, and Drawing
// adds it by its translation.
int devX(const DeviceContext& dc, int x) { return roundedScaled(x - dc.logOrgX, dc.scaleX); }
int devY(const DeviceContext& dc, int y) { return roundedScaled(y - dc.logOrgY, dc.scaleY); }
// A logical length in whole device pixels, at least 1.
int devLength(double scale, int length) { return std::max(1, static_cast<int>(std::lround(length * std::abs(scale)))); }

// A COLORREF has red in its low byte, an RGB24 pixel has blue there, so the outer channels change
// places: 0x0000FF, pure red, becomes 0xFF0000.
uint32_t toPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF toColor(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

std::string hex(COLORREF c)
{
    // Just enough for '#', six digits and the terminator; toPixel sets no bit above the 24th.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", toPixel(c));
    return text;
}

void record(DeviceContext& dc, std::string line) { dc.calls.push_back(std::move(line)); }

// "SetPixel X,Y #RRGGBB", made without the formatting machinery: pixel by
// pixel drawing records many.
std::string pixelLine(int x, int y, COLORREF color)
{
    char line[48] = "SetPixel ";
    // The nine characters of the name are in place. Two numbers of at most 11 characters, three
    // separators and six digits bring the longest line to 40, within the 48.
    char* at = line + 9;
    at = std::to_chars(at, line + sizeof line, x).ptr;
    *at++ = ',';
    at = std::to_chars(at, line + sizeof line, y).ptr;
    *at++ = ' ';
    *at++ = '#';
    const uint32_t pixel = toPixel(color);
    // From the top four bits down, so the digits match what `hex` writes for the same colour.
    for (int shift = 20; shift >= 0; shift -= 4)
        *at++ = "0123456789ABCDEF"[(pixel >> shift) & 0xF];
    return std::string(line, at);
}

std::string rectText(int l, int t, int r, int b)
{
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

// A cairo context on the DC's target, translated to its origin and clipped.
struct Drawing {
    cairo_t* cr = nullptr;
    explicit Drawing(DeviceContext& dc)
    {
        cr = cairo_create(dc.target->surface);
        // Clipped before the translation because dc.clip is in target pixels; afterwards
        // coordinates count from the context's origin. No scale is set, so logical coordinates
        // have to go through devX and devY first.
        cairo_rectangle(cr, dc.clip.left, dc.clip.top, dc.clip.right - dc.clip.left, dc.clip.bottom - dc.clip.top);
        cairo_clip(cr);
        cairo_translate(cr, dc.originX, dc.originY);
        // Fills and strokes then leave whole pixels of the exact colour, which ExtFloodFill's
        // comparison of colours depends on. drawText switches to grey for its glyphs.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Drawing() { cairo_destroy(cr); }
    void color(COLORREF c)
    {
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    }
};

// Null for an unknown handle, a handle of another kind, or a context with nothing to draw on.
std::shared_ptr<DeviceContext> dcOf(HDC hdc)
{
    auto dc = lookup<DeviceContext>(hdc);
    return dc && dc->target ? dc : nullptr;
}

// Font face, size in pixels and weight for the DC's font.
void applyFont(DeviceContext& dc, cairo_t* cr)
{
    releaseFontCachesAtExit();
    LOGFONTW lf {};
    // Used when no font is selected or its handle has been deleted.
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    if (auto f = lookup<Font>(dc.font)) lf = f->lf;
    // A negative lfHeight is the character height and is used as it is; a positive one is the cell
    // height, of which 0.8 is taken. So -20 gives 20 and 20 gives 16, each times the vertical
    // scale.
    double size = lf.lfHeight == 0 ? 11 : std::abs(lf.lfHeight) * (lf.lfHeight > 0 ? 0.8 : 1.0) * std::abs(dc.scaleY);
    // The low two bits hold the pitch, which alone picks the face; lfFaceName is not consulted.
    // Cairo has two weights, so 500 draws normal and 600 or more bold.
    cairo_select_font_face(cr, (lf.lfPitchAndFamily & 3) == kFixedPitch ? kFixedFontFace : kFontFace,
        lf.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        lf.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

bool underlined(DeviceContext& dc)
{
    auto f = lookup<Font>(dc.font);
    return f && f->lf.lfUnderline;
}

// The width is the advance and not the inked box, so trailing spaces count. The height is that of
// the font whatever the text, which lets drawTextBox get a line height from an empty string. Both
// are in device pixels, since applyFont puts the scale into the font size.
SIZE measure(DeviceContext& dc, const std::string& utf8)
{
    Drawing d(dc);
    applyFont(dc, d.cr);
    cairo_font_extents_t fe;
    cairo_font_extents(d.cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(d.cr, utf8.c_str(), &te);
    return {static_cast<LONG>(std::lround(te.x_advance)), static_cast<LONG>(std::lround(fe.ascent + fe.descent))};
}

// The font's escapement in tenths of a degree, counter-clockwise.
LONG escapementOf(DeviceContext& dc)
{
    auto f = lookup<Font>(dc.font);
    return f ? f->lf.lfEscapement : 0;
}

// One line of text with its cell's top-left corner at (x, y), turned about
// that corner by the font's escapement.
void drawText(DeviceContext& dc, int lx, int ly, const std::string& utf8)
{
    int x = devX(dc, lx);
    int y = devY(dc, ly);
    Drawing d(dc);
    applyFont(dc, d.cr);
    cairo_set_antialias(d.cr, CAIRO_ANTIALIAS_GRAY);
    // Cairo's positive angles turn clockwise when y points down, so the sign is changed: 900
    // becomes a quarter turn to the left and the text runs upwards. The translation then holds the
    // corner, hence x and y become 0. Whole turns take the plain path.
    if (const LONG escapement = escapementOf(dc); escapement % 3600 != 0) {
        cairo_translate(d.cr, x, y);
        cairo_rotate(d.cr, -escapement * M_PI / 1800.0);
        x = 0;
        y = 0;
    }
    cairo_font_extents_t fe;
    cairo_font_extents(d.cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(d.cr, utf8.c_str(), &te);
    // The cell is filled before the glyphs; the other order would cover them.
    if (dc.bkMode == OPAQUE) {
        d.color(dc.bkColor);
        cairo_rectangle(d.cr, x, y, te.x_advance, fe.ascent + fe.descent);
        cairo_fill(d.cr);
    }
    d.color(dc.textColor);
    // Cairo places text by its baseline, the caller by the top of the cell, so the ascent is
    // added.
    cairo_move_to(d.cr, x, y + fe.ascent);
    cairo_show_text(d.cr, utf8.c_str());
    if (underlined(dc)) {
        cairo_rectangle(d.cr, x, std::floor(y + fe.ascent + 1), te.x_advance, 1);
        cairo_fill(d.cr);
    }
}

std::u16string textOf(LPCWSTR text, int count)
{
    // A negative count means the text runs to its terminator; otherwise exactly `count` units are
    // taken. A null pointer gives empty text whatever the count.
    if (!text) return {};
    return count < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(count));
}

std::u16string textOf(LPCSTR text, int count)
{
    if (!text) return {};
    // The count is of ANSI bytes, so it is applied before the conversion.
    return ansiToUtf16(count < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(count)));
}

uint32_t applyRop(DWORD rop, uint32_t src, uint32_t dst)
{
    // The masks keep the unused top byte clear: the inverse of black is 0xFFFFFFFF and becomes
    // 0xFFFFFF. SRCAND needs none, as BitBlt passes both sides without a top byte.
    switch (rop) {
    case SRCPAINT:
        return (src | dst) & 0xFFFFFF;
    case SRCAND:
        return src & dst;
    case SRCINVERT:
        return (src ^ dst) & 0xFFFFFF;
    case NOTSRCCOPY:
        return ~src & 0xFFFFFF;
    default:
        return src;
    }
}

std::string ropName(DWORD rop)
{
    switch (rop) {
    case SRCCOPY:
        return "SRCCOPY";
    case SRCPAINT:
        return "SRCPAINT";
    case SRCAND:
        return "SRCAND";
    case SRCINVERT:
        return "SRCINVERT";
    case NOTSRCCOPY:
        return "NOTSRCCOPY";
    case PATCOPY:
        return "PATCOPY";
    case PATINVERT:
        return "PATINVERT";
    case BLACKNESS:
        return "BLACKNESS";
    case WHITENESS:
        return "WHITENESS";
    default:
        return std::to_string(rop);
    }
}

bool inClip(const DeviceContext& dc, int x, int y)
{
    // Takes target pixels, the origin already added. The bitmap's bounds are tested as well
    // because a clip may reach past it, and callers index its rows directly after a true answer.
    return x >= dc.clip.left && x < dc.clip.right && y >= dc.clip.top && y < dc.clip.bottom && x >= 0 && y >= 0 &&
        x < dc.target->width && y < dc.target->height;
}

void fillRect(DeviceContext& dc, int ll, int lt, int lr, int lb, COLORREF color)
{
    // Both edges are mapped and the size is taken between them, so neighbours meet exactly: at
    // scale 1.5, 0 to 1 and 1 to 2 become 0 to 2 and 2 to 3.
    const int l = devX(dc, ll), t = devY(dc, lt), r = devX(dc, lr), b = devY(dc, lb);
    Drawing d(dc);
    d.color(color);
    cairo_rectangle(d.cr, l, t, r - l, b - t);
    cairo_fill(d.cr);
}

}  // namespace

HDC createImageDC(int width, int height)
{
    auto bitmap = makeBitmap(width, height, false);
    if (!bitmap) return nullptr;
    auto dc = std::make_shared<DeviceContext>();
    dc->target = bitmap;
    // The bitmap gets a handle of its own, which targetBitmap answers. Deleting the context leaves
    // that handle in the table until DeleteObject is called for it.
    dc->bitmapHandle = insert(bitmap);
    return reinterpret_cast<HDC>(insert(dc));
}

HDC createTargetDC(HBITMAP target, int originX, int originY, const RECT& clip)
{
    auto bitmap = lookup<Bitmap>(target);
    if (!bitmap) return nullptr;
    auto dc = std::make_shared<DeviceContext>();
    // Several contexts can share one bitmap, each with its own origin and clip. The clip is in the
    // bitmap's pixels and is not moved by the origin.
    dc->target = bitmap;
    dc->bitmapHandle = target;
    dc->originX = originX;
    dc->originY = originY;
    dc->clip = clip;
    return reinterpret_cast<HDC>(insert(dc));
}

HBITMAP targetBitmap(HDC hdc)
{
    auto dc = lookup<DeviceContext>(hdc);
    return dc ? dc->bitmapHandle : nullptr;
}

std::vector<std::string> recordedCalls(HDC hdc)
{
    auto dc = lookup<DeviceContext>(hdc);
    if (!dc) return {};
    std::vector<std::string> lines;
    lines.reserve(dc->calls.size() + dc->pixelCalls.size());
    size_t next = 0;
    // Merges the two lists into call order. With lines A and B and two pixels whose `at` is 1, the
    // result is A, pixel, pixel, B. The entries are in rising order of `at` because `calls` only
    // grows.
    for (const auto& pixel : dc->pixelCalls) {
        while (next < pixel.at && next < dc->calls.size())
            lines.push_back(dc->calls[next++]);
        lines.push_back(pixelLine(pixel.x, pixel.y, pixel.color));
    }
    while (next < dc->calls.size())
        lines.push_back(dc->calls[next++]);
    return lines;
}

Image imageOf(HBITMAP handle)
{
    Image image;
    auto b = lookup<Bitmap>(handle);
    if (!b) return image;
    cairo_surface_flush(b->surface);
    image.width = b->width;
    image.height = b->height;
    image.pixels.reserve(static_cast<size_t>(b->width) * b->height);
    // Rows from the top without padding, each pixel as 0xRRGGBB.
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x)
            image.pixels.push_back(b->row(y)[x] & 0xFFFFFF);
    return image;
}

bool savePng(HBITMAP handle, const std::filesystem::path& file)
{
    auto b = lookup<Bitmap>(handle);
    return b && cairo_surface_write_to_png(b->surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool saveRgbPng(uint32_t width, uint32_t height, std::span<const uint8_t> rgb, const std::filesystem::path& file)
{
    constexpr uint32_t kLongestPngSide = 32767;
    // Zero is tested first because width is a divisor. The division counts whole rows: 10 x 10
    // needs 300 bytes, and 299 / 3 / 10 gives 9, below the height.
    if (width == 0 || height == 0 || width > kLongestPngSide || height > kLongestPngSide ||
        rgb.size() / 3 / width < height)
        return false;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo answers an error surface instead of null, and it is released the same way.
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + stride * y);
        for (uint32_t x = 0; x < width; ++x) {
            // The samples are packed without row padding, while the cairo row follows its own
            // stride.
            const uint8_t* sample = rgb.data() + (size_t {y} * width + x) * 3;
            row[x] = uint32_t {sample[0]} << 16 | uint32_t {sample[1]} << 8 | sample[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

HBITMAP loadPng(const std::filesystem::path& file)
{
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    // Painting into a bitmap made here gives RGB24 within kMaxSide whatever format the file had;
    // transparent parts show the new bitmap's white.
    auto b = makeBitmap(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png), false);
    if (b) {
        cairo_t* cr = cairo_create(b->surface);
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(png);
    return b ? insert(b) : nullptr;
}

HBITMAP bitmapFromDib(const void* data, size_t size)
{
    auto bytes = static_cast<const uint8_t*>(data);
    auto u32 = [&](size_t at) { return LoadLittleEndian32(bytes + at); };
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(LoadLittleEndian16(bytes + at)); };
    // The lambdas above read without checking, so this must come before their first use; the
    // fields read below end within these 40 bytes.
    if (!data || size < 40) return nullptr;
    uint32_t headerSize = u32(0);
    int32_t width = static_cast<int32_t>(u32(4));
    int32_t height = static_cast<int32_t>(u32(8));
    uint32_t bits = u16(14);
    uint32_t compression = u32(16);
    uint32_t used = u32(32);
    // A negative height means rows stored from the top. Its lower bound also keeps INT32_MIN away
    // from std::abs, whose result would not fit.
    if (headerSize < 40 || headerSize > size || compression != 0 || width <= 0 || height == 0 || width > kMaxSide ||
        height > kMaxSide || height < -kMaxSide)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    bool topDown = height < 0;
    int rows = std::abs(height);
    // Up to 8 bits a palette follows the header: `used` entries, or the full 2, 16 or 256 when
    // that field is 0.
    size_t paletteCount = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    if (paletteCount > 256) return nullptr;
    size_t paletteAt = headerSize;
    size_t pixelsAt = paletteAt + paletteCount * 4;
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The first test keeps the subtraction in the second from wrapping. Bytes after the rows are
    // accepted, which bitmapFromIcon relies on, as an icon's mask follows its colour rows.
    if (pixelsAt > size || stride * rows > size - pixelsAt) return nullptr;
    auto b = makeBitmap(width, rows, false);
    if (!b) return nullptr;
    cairo_surface_flush(b->surface);
    for (int r = 0; r < rows; ++r) {
        // Stored rows run from the bottom unless the height was negative: of 3 rows, image row 0
        // is stored row 2.
        const uint8_t* src = bytes + pixelsAt + stride * (topDown ? r : rows - 1 - r);
        uint32_t* dst = b->row(r);
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            if (bits >= 24) {
                const uint8_t* p = src + x * (bits / 8);
                pixel = (p[2] << 16) | (p[1] << 8) | p[0];
            } else {
                size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4, and x
                // = 1 starts at bit 4 and shifts by 8 - 4 - 4 = 0.
                uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // The file's palette may be shorter than the bits allow; entry 0 stands in for an
                // index past its end.
                if (index >= paletteCount) index = 0;
                const uint8_t* q = bytes + paletteAt + index * 4;
                pixel = (q[2] << 16) | (q[1] << 8) | q[0];
            }
            dst[x] = pixel;
        }
    }
    cairo_surface_mark_dirty(b->surface);
    return insert(b);
}

HBITMAP bitmapFromIcon(const void* data, size_t size)
{
    auto bytes = static_cast<const uint8_t*>(data);
    constexpr size_t kHeader = 6, kEntry = 16, kInfoHeader = 40;
    if (!data || size < kHeader + kEntry) return nullptr;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    uint32_t kind = u16(2);
    // A zero word, kind 1 for an icon or 2 for a cursor, and at least one entry are needed. Only
    // the first entry is used.
    if (u16(0) != 0 || (kind != 1 && kind != 2) || u16(4) == 0) return nullptr;
    uint32_t imageSize = u32(kHeader + 8), imageAt = u32(kHeader + 12);
    // Compared by subtraction because the sum of offset and size could wrap in 32 bits. The
    // minimum size covers the height field read below.
    if (imageAt > size || imageSize > size - imageAt || imageSize < kInfoHeader) return nullptr;
    std::vector<uint8_t> dib(bytes + imageAt, bytes + imageAt + imageSize);
    int32_t doubled = static_cast<int32_t>(LoadLittleEndian32(dib.data() + 8));
    // The stored height counts colour and mask rows together, so 64 means a picture 32 high. The
    // half is written back into the copy, low byte first, and bitmapFromDib then reads just the
    // colour rows, which come first.
    if (doubled <= 0 || doubled % 2) return nullptr;
    int32_t height = doubled / 2;
    for (int i = 0; i < 4; ++i)
        dib[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
    return bitmapFromDib(dib.data(), dib.size());
}

SIZE bitmapSize(HBITMAP handle)
{
    auto b = lookup<Bitmap>(handle);
    return b ? SIZE {b->width, b->height} : SIZE {0, 0};
}

// Changes what a colour context answers for BITSPIXEL, not how bitmaps are stored.
void setScreenBitsPerPixel(int bits) { screenDepth = bits; }

}  // namespace kv::dc

using namespace kv::dc;

HDC CreateCompatibleDC(HDC)
{
    auto dc = std::make_shared<DeviceContext>();
    // A memory context starts on a private 1x1 monochrome bitmap, so CreateCompatibleBitmap on it
    // answers a monochrome bitmap until a colour one is selected.
    auto bitmap = makeBitmap(1, 1, true);
    dc->target = bitmap;
    dc->ownBitmap = bitmap;
    return reinterpret_cast<HDC>(insert(dc));
}

namespace {
// Drops what the calls further below keep beside a device context.
void forgetDcExtras(HDC hdc);
}  // namespace

BOOL DeleteDC(HDC hdc)
{
    // Checks the kind, so a brush or bitmap handle is refused here though DeleteObject would take
    // it. The extras go while the handle still names this context.
    if (!lookup<DeviceContext>(hdc)) return FALSE;
    forgetDcExtras(hdc);
    return DeleteObject(reinterpret_cast<HGDIOBJ>(hdc));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    auto dc = lookup<DeviceContext>(hdc);
    bool mono = dc && dc->target->mono && dc->ownBitmap;
    auto b = makeBitmap(cx, cy, mono);
    // makeBitmap left the colour bitmap white; here it starts black, as a monochrome one does
    // already.
    if (b && !mono) {
        cairo_surface_flush(b->surface);
        for (int y = 0; y < cy; ++y)
            std::fill_n(b->row(y), cx, 0u);
        cairo_surface_mark_dirty(b->surface);
    }
    return b ? insert(b) : nullptr;
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits)
{
    if (nPlanes != 1 || (nBitCount != 1 && nBitCount != 32)) return nullptr;
    auto b = makeBitmap(nWidth, nHeight, nBitCount == 1);
    if (!b) return nullptr;
    if (lpBits) {
        auto bytes = static_cast<const uint8_t*>(lpBits);
        cairo_surface_flush(b->surface);
        // Monochrome rows are padded to 16 bits, unlike the 32 of a DIB: 17 pixels take 4 bytes.
        size_t stride =
            nBitCount == 1 ? ((static_cast<size_t>(nWidth) + 15) / 16) * 2 : static_cast<size_t>(nWidth) * 4;
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) {
                const uint8_t* row = bytes + stride * y;
                // The first pixel is the highest bit of its byte, and a set bit is white. 32-bit
                // pixels are stored blue, green, red, and the fourth byte is ignored.
                b->row(y)[x] = nBitCount == 1 ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0)
                                              : ((row[x * 4 + 2] << 16) | (row[x * 4 + 1] << 8) | row[x * 4]);
            }
        cairo_surface_mark_dirty(b->surface);
    }
    return insert(b);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto b = std::make_shared<Brush>();
    b->color = color & 0xFFFFFF;
    return insert(b);
}

HBRUSH GetSysColorBrush(int nIndex) { return GetStockObject(0x100 + nIndex); }

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    auto p = std::make_shared<Pen>();
    p->color = color & 0xFFFFFF;
    // A width of 0 asks for the thinnest line and becomes 1.
    p->width = std::max(1, cWidth);
    p->hollow = iStyle == PS_NULL;
    p->dotted = iStyle == PS_DOT;
    return insert(p);
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf)
{
    if (!lplf) return nullptr;
    auto f = std::make_shared<Font>();
    f->lf = *lplf;
    return insert(f);
}

HFONT CreateFontIndirectA(const LOGFONTA* lplf)
{
    if (!lplf) return nullptr;
    LOGFONTW w {};
    // The two structures agree up to the face name, where the character size differs, so the
    // fields before it are copied as one block and the name is converted by itself.
    std::memcpy(&w, lplf, offsetof(LOGFONTA, lfFaceName));
    std::u16string face = ansiToUtf16(std::string(lplf->lfFaceName, strnlen(lplf->lfFaceName, LF_FACESIZE)));
    // Leaves room for the terminator, which is there already because `w` starts as zeros.
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), w.lfFaceName);
    return CreateFontIndirectW(&w);
}

// Stock objects are made once and never deleted; system colour brushes are
// kept under 0x100 + the colour index.
HGDIOBJ GetStockObject(int i)
{
    Table& t = table();
    {
        // Held for the search only: `insert` takes the same lock, so the object has to be made
        // outside it.
        std::lock_guard guard(t.lock);
        if (auto it = t.stock.find(i); it != t.stock.end()) return it->second;
    }
    std::shared_ptr<GdiObject> object;
    if (i >= 0x100 && i < 0x100 + 32) {
        auto b = std::make_shared<Brush>();
        b->color = GetSysColor(i - 0x100);
        object = b;
    } else if (i == WHITE_BRUSH || i == BLACK_BRUSH || i == NULL_BRUSH) {
        auto b = std::make_shared<Brush>();
        b->color = i == WHITE_BRUSH ? 0xFFFFFF : 0;
        b->hollow = i == NULL_BRUSH;
        object = b;
    } else if (i == WHITE_PEN || i == BLACK_PEN || i == NULL_PEN) {
        auto p = std::make_shared<Pen>();
        p->color = i == WHITE_PEN ? 0xFFFFFF : 0;
        p->hollow = i == NULL_PEN;
        object = p;
    } else if (i == DEFAULT_GUI_FONT || i == ANSI_FIXED_FONT) {
        auto f = std::make_shared<Font>();
        f->lf.lfHeight = -11;
        f->lf.lfWeight = FW_NORMAL;
        if (i == ANSI_FIXED_FONT) f->lf.lfPitchAndFamily = kFixedPitch;
        object = f;
    } else {
        return nullptr;
    }
    // Set before the object has a handle, so it cannot be found in the table while it could still
    // be deleted.
    object->stock = true;
    HGDIOBJ handle = insert(object);
    std::lock_guard guard(t.lock);
    // Another thread may have made the same object meanwhile; emplace keeps the first entry, so
    // both answer one handle.
    auto [it, added] = t.stock.emplace(i, handle);
    return it->second;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    auto dc = lookup<DeviceContext>(hdc);
    if (!dc || !h) return nullptr;
    HGDIOBJ old = nullptr;
    if (auto bitmap = lookup<Bitmap>(h)) {
        if (!dc->ownBitmap && dc->bitmapHandle == nullptr) return nullptr;
        old = dc->bitmapHandle ? dc->bitmapHandle : nullptr;
        dc->target = bitmap;
        dc->bitmapHandle = h;
    } else if (lookup<Brush>(h)) {
        // A slot not yet set answers the stock object it stands for, so that a caller can select
        // the old object back. Pens and fonts do the same.
        old = dc->brush ? dc->brush : GetStockObject(WHITE_BRUSH);
        dc->brush = h;
    } else if (lookup<Pen>(h)) {
        old = dc->pen ? dc->pen : GetStockObject(BLACK_PEN);
        dc->pen = h;
    } else if (lookup<Font>(h)) {
        old = dc->font ? dc->font : GetStockObject(DEFAULT_GUI_FONT);
        dc->font = h;
    } else {
        return nullptr;
    }
    return old;
}

BOOL DeleteObject(HGDIOBJ ho)
{
    Table& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(ho));
    if (it == t.objects.end()) return FALSE;
    // Erasing drops only the table's share: a context whose target is this bitmap goes on drawing
    // on it.
    if (!it->second->stock) {
        t.objects.erase(it);
        // Makes the lookups remembered by threads stale; without it a deleted handle would still
        // be found there.
        t.generation.fetch_add(1, std::memory_order_release);
    }
    return TRUE;
}

int GetObjectA(HGDIOBJ h, int c, LPVOID pv)
{
    if (auto b = lookup<Bitmap>(h)) {
        // A null buffer asks for the size needed; one that is too small gets 0 and is left
        // unwritten.
        if (!pv) return sizeof(BITMAP);
        if (c < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP bm {0, b->width, b->height, b->width * 4, 1, static_cast<WORD>(b->mono ? 1 : 32), nullptr};
        std::memcpy(pv, &bm, sizeof bm);
        return sizeof bm;
    }
    if (auto f = lookup<Font>(h)) {
        if (!pv) return sizeof(LOGFONTA);
        if (c < static_cast<int>(sizeof(LOGFONTA))) return 0;
        LOGFONTA a {};
        std::memcpy(&a, &f->lf, offsetof(LOGFONTA, lfFaceName));
        std::string face = kv::platform::utf16ToAnsi(f->lf.lfFaceName);
        // `a` starts as zeros, so the name stays terminated even when all the other places are
        // filled.
        std::strncpy(a.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        std::memcpy(pv, &a, sizeof a);
        return sizeof a;
    }
    return 0;
}

// The classic grey scheme.
DWORD GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_ACTIVECAPTION:
        return RGB(0, 0, 128);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_CAPTIONTEXT:
        return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT:
        return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
        return RGB(128, 128, 128);
    case COLOR_GRAYTEXT:
        return RGB(128, 128, 128);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    default:
        // An index without a case is black; GetStockObject makes the system colour brushes from
        // these values.
        return RGB(0, 0, 0);
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    auto dc = lookup<DeviceContext>(hdc);
    if (!dc) return CLR_INVALID;
    // The swap leaves the previous colour in the parameter, which is then the answer. SetBkColor
    // and SetBkMode work the same way.
    std::swap(dc->textColor, color);
    return color;
}

COLORREF GetTextColor(HDC hdc)
{
    auto dc = lookup<DeviceContext>(hdc);
    return dc ? dc->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    auto dc = lookup<DeviceContext>(hdc);
    if (!dc) return CLR_INVALID;
    std::swap(dc->bkColor, color);
    return color;
}

COLORREF GetBkColor(HDC hdc)
{
    auto dc = lookup<DeviceContext>(hdc);
    return dc ? dc->bkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode)
{
    auto dc = lookup<DeviceContext>(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    std::swap(dc->bkMode, mode);
    return mode;
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc)
{
    auto dc = dcOf(hDC);
    if (!dc || !lprc) return FALSE;
    const RECT& r = *lprc;
    record(*dc, "DrawFocusRect " + rectText(r.left, r.top, r.right, r.bottom));
    cairo_surface_flush(dc->target->surface);
    // Inverting twice restores the picture, so a second call with the same rectangle takes the
    // frame away. For the same reason no pixel may be touched twice in one call, which the tests
    // for one-row and one-column frames below see to.
    auto invert = [&](int x, int y) {
        const int px = dc->originX + x, py = dc->originY + y;
        if (!inClip(*dc, px, py)) return;
        dc->target->row(py)[px] ^= 0xFFFFFF;
    };
    // Dots on even positions along the frame, each pixel once.
    for (int x = r.left; x < r.right; x += 2) {
        invert(x, r.top);
        if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
    }
    // The loop above has drawn the first and last row with their corners. A 5 x 5 frame at 0,0
    // gets x = 0, 2 and 4 on rows 0 and 4, then both sides of row 2.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
        invert(r.left, y);
        if (r.right - 1 > r.left) invert(r.right - 1, y);
    }
    cairo_surface_mark_dirty(dc->target->surface);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    auto dc = lookup<DeviceContext>(hdc);
    if (!dc) return 0;
    switch (index) {
    case HORZRES:
        // Size and depth follow the bitmap now selected, so they change with SelectObject.
        return dc->target->width;
    case VERTRES:
        return dc->target->height;
    case BITSPIXEL:
        return dc->target->mono ? 1 : screenDepth.load();
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    default:
        return 0;
    }
}

// Colour conversions follow the display's rules: a colour source copied to a
// monochrome target gives white where it has the source's background colour,
// and a monochrome source copied to a colour target takes the target's text
// colour for black and its background colour for white.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    auto dst = dcOf(hdc);
    if (!dst) return FALSE;
    // These need no source, so hdcSrc may be null for them. PatBlt records the call itself, hence
    // the return before the record below.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) return PatBlt(hdc, x, y, cx, cy, rop);
    auto src = dcOf(hdcSrc);
    if (!src) return FALSE;
    record(*dst,
        "BitBlt " + rectText(x, y, x + cx, y + cy) + " from " + std::to_string(x1) + "," + std::to_string(y1) + " " +
            ropName(rop));
    // Logical places and size to device pixels.
    const int farX = devX(*dst, x + cx), farY = devY(*dst, y + cy);
    // The far edges had to be mapped before x and y are overwritten. At scale 2, x = 3 and cx = 4
    // give 6 to 14, a width of 8.
    x = devX(*dst, x);
    y = devY(*dst, y);
    cx = farX - x;
    cy = farY - y;
    x1 = devX(*src, x1);
    y1 = devY(*src, y1);
    Bitmap& s = *src->target;
    Bitmap& d = *dst->target;
    cairo_surface_flush(s.surface);
    cairo_surface_flush(d.surface);
    if (cx <= 0 || cy <= 0) return TRUE;
    std::vector<uint32_t> copy;  // the source may be the target itself
    // Places outside the source bitmap stay white.
    copy.resize(static_cast<size_t>(cx) * cy, 0xFFFFFF);
    for (int j = 0; j < cy; ++j) {
        const int sy = src->originY + y1 + j;
        if (sy < 0 || sy >= s.height) continue;
        const uint32_t* row = s.row(sy);
        uint32_t* out = copy.data() + static_cast<size_t>(j) * cx;
        for (int i = 0; i < cx; ++i) {
            const int sx = src->originX + x1 + i;
            if (sx >= 0 && sx < s.width) out[i] = row[sx] & 0xFFFFFF;
        }
    }
    uint32_t srcBk = toPixel(src->bkColor), dstText = toPixel(dst->textColor), dstBk = toPixel(dst->bkColor);
    // The target's pixels that lie in its clip and bounds.
    const int left = std::max({0, dst->clip.left, dst->originX + x});
    const int right = std::min({d.width, static_cast<int>(dst->clip.right), dst->originX + x + cx});
    const int top = std::max({0, dst->clip.top, dst->originY + y});
    const int bottom = std::min({d.height, static_cast<int>(dst->clip.bottom), dst->originY + y + cy});
    for (int dy = top; dy < bottom; ++dy) {
        // Moved back by the target's left pixel, so that a target column indexes it: with originX
        // 10 and x 5, from[15] is the first copied pixel of the row.
        const uint32_t* from = copy.data() + static_cast<size_t>(dy - dst->originY - y) * cx - (dst->originX + x);
        uint32_t* row = d.row(dy);
        for (int dx = left; dx < right; ++dx) {
            uint32_t p = from[dx];
            // Converted before the raster operation, which then combines values of the target's
            // kind. The comparison is exact, so a colour close to the background turns black.
            if (d.mono && !s.mono)
                p = p == srcBk ? 0xFFFFFF : 0;
            else if (s.mono && !d.mono)
                p = p ? dstBk : dstText;
            uint32_t& out = row[dx];
            out = applyRop(rop, p, out & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(d.surface);
    return TRUE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
    int hSrc, DWORD rop)
{
    // Without a change of size BitBlt does the work, with its raster operations and monochrome
    // conversions; past this line only SRCCOPY is taken.
    if (wDest == wSrc && hDest == hSrc) return BitBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, rop);
    auto dst = dcOf(hdcDest);
    auto src = dcOf(hdcSrc);
    if (!dst || !src || wSrc <= 0 || hSrc <= 0 || rop != SRCCOPY) return FALSE;
    record(*dst,
        "StretchBlt " + rectText(xDest, yDest, xDest + wDest, yDest + hDest) + " from " +
            rectText(xSrc, ySrc, xSrc + wSrc, ySrc + hSrc));
    Drawing d(*dst);
    cairo_translate(d.cr, xDest, yDest);
    cairo_scale(d.cr, static_cast<double>(wDest) / wSrc, static_cast<double>(hDest) / hSrc);
    cairo_set_source_surface(d.cr, src->target->surface, -xSrc - src->originX, -ySrc - src->originY);
    cairo_pattern_set_filter(cairo_get_source(d.cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(d.cr, xSrc, ySrc, wSrc, hSrc);
    cairo_fill(d.cr);
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    record(*dc, "PatBlt " + rectText(x, y, x + w, y + h) + " " + ropName(rop));
    COLORREF color = rop == BLACKNESS ? 0 : rop == WHITENESS ? 0xFFFFFF : 0;
    if (rop == PATCOPY) {
        auto brush = lookup<Brush>(dc->brush ? dc->brush : GetStockObject(WHITE_BRUSH));
        // With a hollow or deleted brush nothing is painted, yet the call succeeds.
        if (!brush || brush->hollow) return TRUE;
        color = brush->color;
    } else if (rop == PATINVERT) {
        auto brush = lookup<Brush>(dc->brush ? dc->brush : GetStockObject(WHITE_BRUSH));
        if (!brush || brush->hollow) return TRUE;
        const uint32_t pattern = toPixel(brush->color);
        int l = dc->originX + devX(*dc, x), t = dc->originY + devY(*dc, y);
        int r = dc->originX + devX(*dc, x + w), b = dc->originY + devY(*dc, y + h);
        // A negative scale or size turns the edges round, and the loops need them in order. XOR
        // with the same pattern a second time brings the old picture back.
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        cairo_surface_flush(dc->target->surface);
        for (int py = t; py < b; ++py)
            for (int px = l; px < r; ++px)
                if (inClip(*dc, px, py)) dc->target->row(py)[px] ^= pattern;
        cairo_surface_mark_dirty(dc->target->surface);
        return TRUE;
    } else if (rop != BLACKNESS && rop != WHITENESS) {
        // Other operations are refused, though the call is already in the log.
        return FALSE;
    }
    fillRect(*dc, x, y, x + w, y + h, color);
    return TRUE;
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type)
{
    auto dc = dcOf(hdc);
    if (!dc || (type != FLOODFILLSURFACE && type != FLOODFILLBORDER)) return FALSE;
    record(*dc,
        "ExtFloodFill " + std::to_string(x) + "," + std::to_string(y) + " " + hex(color) +
            (type == FLOODFILLSURFACE ? " surface" : " border"));
    auto brush = lookup<Brush>(dc->brush ? dc->brush : GetStockObject(WHITE_BRUSH));
    const int px = dc->originX + x, py = dc->originY + y;
    if (!brush || brush->hollow || !inClip(*dc, px, py)) return FALSE;
    cairo_surface_flush(dc->target->surface);
    const uint32_t key = toPixel(color) & 0xFFFFFF;
    uint32_t paint = toPixel(brush->color);
    // A monochrome bitmap holds black and white alone, so paint other than white becomes black.
    if (dc->target->mono) paint = paint == 0xFFFFFF ? paint : 0;
    auto inside = [&](int cx, int cy) {
        const uint32_t p = dc->target->row(cy)[cx] & 0xFFFFFF;
        // A surface fill spreads over pixels equal to `color`, a border fill over pixels that
        // differ from it.
        return type == FLOODFILLSURFACE ? p == key : p != key;
    };
    if (!inside(px, py) || (dc->target->row(py)[px] & 0xFFFFFF) == (paint & 0xFFFFFF)) return TRUE;
    // Four-connected, with an explicit stack: a large area cannot exhaust
    // the call stack.
    std::vector<std::pair<int, int>> pending {{px, py}};
    while (!pending.empty()) {
        const auto [cx, cy] = pending.back();
        pending.pop_back();
        // inClip comes first because `inside` reads the pixel. Neighbours are pushed unchecked and
        // tested when they are taken off.
        if (!inClip(*dc, cx, cy) || !inside(cx, cy)) continue;
        uint32_t& pixel = dc->target->row(cy)[cx];
        // Ends the fill: in border mode a painted pixel still counts as inside and would be pushed
        // again without end.
        if ((pixel & 0xFFFFFF) == (paint & 0xFFFFFF)) continue;
        pixel = paint;
        pending.push_back({cx + 1, cy});
        pending.push_back({cx - 1, cy});
        pending.push_back({cx, cy + 1});
        pending.push_back({cx, cy - 1});
    }
    cairo_surface_mark_dirty(dc->target->surface);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    // A plain pointer into this thread's remembered answer, which saves counting references for
    // every pixel. It holds until the thread's next DeviceContext lookup, so nothing below may
    // make one.
    DeviceContext* dc = remembered<DeviceContext>(hdc).get();
    if (!dc || !dc->target) return CLR_INVALID;
    int px = dc->originX + devX(*dc, x), py = dc->originY + devY(*dc, y);
    if (!inClip(*dc, px, py)) return CLR_INVALID;
    cairo_surface_flush(dc->target->surface);
    uint32_t p = toPixel(color);
    if (dc->target->mono) p = p == 0xFFFFFF ? p : 0;
    dc->target->row(py)[px] = p;
    cairo_surface_mark_dirty(dc->target->surface);
    // Keeps the logical place and the colour asked for, even where a monochrome target took black.
    // A pixel outside the clip has returned above and is not logged.
    dc->pixelCalls.push_back({dc->calls.size(), x, y, color});
    return toColor(p);
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DeviceContext* dc = remembered<DeviceContext>(hdc).get();
    if (!dc || !dc->target) return CLR_INVALID;
    int px = dc->originX + devX(*dc, x), py = dc->originY + devY(*dc, y);
    // Reading is bound by the bitmap and not by the clip, so a pixel that SetPixel would refuse
    // can still be read.
    if (px < 0 || py < 0 || px >= dc->target->width || py >= dc->target->height) return CLR_INVALID;
    cairo_surface_flush(dc->target->surface);
    return toColor(dc->target->row(py)[px]);
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    auto dc = dcOf(hDC);
    // A brush value of a system colour index + 1 stands for that colour.
    auto brush = lookup<Brush>(hbr);
    uintptr_t value = reinterpret_cast<uintptr_t>(hbr);
    // Tried only when the value is no handle; handles start at 0x2000, so the ranges do not meet.
    // COLOR_WINDOW is 5, so 6 gives its brush.
    if (!brush && value > 0 && value <= 32) brush = lookup<Brush>(GetSysColorBrush(static_cast<int>(value - 1)));
    if (!dc || !lprc || !brush) return 0;
    record(*dc, "FillRect " + rectText(lprc->left, lprc->top, lprc->right, lprc->bottom) + " " + hex(brush->color));
    if (!brush->hollow) fillRect(*dc, lprc->left, lprc->top, lprc->right, lprc->bottom, brush->color);
    return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    auto dc = dcOf(hDC);
    auto brush = lookup<Brush>(hbr);
    if (!dc || !lprc || !brush) return 0;
    record(*dc, "FrameRect " + rectText(lprc->left, lprc->top, lprc->right, lprc->bottom) + " " + hex(brush->color));
    const RECT& r = *lprc;
    fillRect(*dc, r.left, r.top, r.right, r.top + 1, brush->color);
    fillRect(*dc, r.left, r.bottom - 1, r.right, r.bottom, brush->color);
    fillRect(*dc, r.left, r.top, r.left + 1, r.bottom, brush->color);
    fillRect(*dc, r.right - 1, r.top, r.right, r.bottom, brush->color);
    return 1;
}

namespace {

// Strokes the current path with the pen (its width in logical units, at least
// one pixel). A dotted pen draws one-pixel dots with one-pixel gaps, the gaps
// in the background colour when the background mode is opaque.
void stroke(DeviceContext& dc, Drawing& d, const Pen& pen)
{
    // Drawing sets no scale, so the width is scaled here: width 3 at scale 2 is 6 pixels, and
    // width 1 at 0.25 stays at 1.
    cairo_set_line_width(d.cr, devLength(dc.scaleX, pen.width));
    if (pen.dotted) {
        if (dc.bkMode == OPAQUE) {
            d.color(dc.bkColor);
            // A solid line in the background colour goes down first, and the path is kept for the
            // dots on top; cairo_stroke would have used it up.
            cairo_stroke_preserve(d.cr);
        }
        const double dash[] = {1.0, 1.0};
        cairo_set_dash(d.cr, dash, 2, 0);
    }
    d.color(pen.color);
    cairo_stroke(d.cr);
}

// Fills with the selected brush and outlines with the selected pen the path
// that `shape` made.
template <class Shape>
BOOL fillAndStroke(HDC hdc, const std::string& line, Shape shape)
{
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    record(*dc, line);
    auto brush = lookup<Brush>(dc->brush ? dc->brush : GetStockObject(WHITE_BRUSH));
    auto pen = lookup<Pen>(dc->pen ? dc->pen : GetStockObject(BLACK_PEN));
    Drawing d(*dc);
    // The path is made once and used twice: filling preserves it, and the stroke comes second so
    // that the outline lies over the fill.
    shape(d.cr);
    if (brush && !brush->hollow) {
        d.color(brush->color);
        cairo_fill_preserve(d.cr);
    }
    if (pen && !pen->hollow) stroke(*dc, d, *pen);
    cairo_new_path(d.cr);
    return TRUE;
}

}  // namespace

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    const std::string line = "Rectangle " + rectText(left, top, right, bottom);
    const int l = devX(*dc, left), t = devY(*dc, top), r = devX(*dc, right), b = devY(*dc, bottom);
    // The half pixel puts a one-pixel pen on pixel centres, and the 1 taken off keeps right and
    // bottom outside: 0,0,10,10 runs from 0.5 to 9.5 and covers pixels 0 to 9.
    return fillAndStroke(hdc, line, [&](cairo_t* cr) { cairo_rectangle(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1); });
}

BOOL Ellipse(HDC hdc, int lleft, int ltop, int lright, int lbottom)
{
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    const int left = devX(*dc, lleft), top = devY(*dc, ltop), right = devX(*dc, lright), bottom = devY(*dc, lbottom);
    return fillAndStroke(hdc, "Ellipse " + rectText(lleft, ltop, lright, lbottom), [&](cairo_t* cr) {
        // At least 1, because a zero size would give a scale cairo cannot invert and leave its
        // context in an error state.
        double w = std::max(1, right - left - 1), h = std::max(1, bottom - top - 1);
        // The scale turns a unit circle into the ellipse; restoring keeps the path but not the
        // scale, so the pen is equally wide all round. For 0,0,11,11 the centre is 5.5 and the
        // radius 5.
        cairo_save(cr);
        cairo_translate(cr, left + 0.5 + w / 2, top + 0.5 + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    });
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    if (!apt || cpt < 2) return FALSE;
    std::string line = "Polygon";
    for (int i = 0; i < cpt; ++i)
        line += " " + std::to_string(apt[i].x) + "," + std::to_string(apt[i].y);
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    return fillAndStroke(hdc, line, [&](cairo_t* cr) {
        cairo_move_to(cr, devX(*dc, apt[0].x) + 0.5, devY(*dc, apt[0].y) + 0.5);
        for (int i = 1; i < cpt; ++i)
            cairo_line_to(cr, devX(*dc, apt[i].x) + 0.5, devY(*dc, apt[i].y) + 0.5);
        // Adds the last side, so the caller need not repeat the first point.
        cairo_close_path(cr);
    });
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    // Positions are kept in logical units, so a later change of origin or scale moves where the
    // next line begins.
    if (lppt) *lppt = dc->position;
    dc->position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    record(*dc, "LineTo " + rectText(dc->position.x, dc->position.y, x, y));
    auto pen = lookup<Pen>(dc->pen ? dc->pen : GetStockObject(BLACK_PEN));
    if (pen && !pen->hollow) {
        Drawing d(*dc);
        cairo_move_to(d.cr, devX(*dc, dc->position.x) + 0.5, devY(*dc, dc->position.y) + 0.5);
        cairo_line_to(d.cr, devX(*dc, x) + 0.5, devY(*dc, y) + 0.5);
        stroke(*dc, d, *pen);
    }
    // Moved even when no pen draws, so that the next line starts from here.
    dc->position = {x, y};
    return TRUE;
}

namespace {

BOOL textOut(HDC hdc, int x, int y, const std::u16string& text)
{
    auto dc = dcOf(hdc);
    if (!dc) return FALSE;
    std::string utf8 = utf16ToUtf8(text);
    const LONG escapement = escapementOf(*dc);
    record(*dc,
        "TextOut " + std::to_string(x) + "," + std::to_string(y) + " \"" + utf8 + "\"" +
            (escapement != 0 ? " turned " + std::to_string(escapement) : std::string()));
    drawText(*dc, x, y, utf8);
    return TRUE;
}

// The lines DrawText draws: without DT_SINGLELINE the text breaks at its
// line ends, and with DT_WORDBREAK also at the space before a word that would
// pass the width; a word wider than the width keeps a line of its own.
std::vector<std::string> textLines(DeviceContext& dc, const std::string& utf8, int width, UINT format)
{
    if (format & DT_SINGLELINE) return {utf8};
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        // One paragraph a round. A text that ends in a line end gives an empty line after it.
        size_t end = utf8.find_first_of("\r\n", at);
        std::string paragraph = utf8.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!(format & DT_WORDBREAK)) {
            lines.push_back(paragraph);
        } else {
            std::string line;
            bool started = false;
            size_t from = 0;
            for (;;) {
                size_t space = paragraph.find(' ', from);
                std::string word =
                    paragraph.substr(from, space == std::string::npos ? std::string::npos : space - from);
                // `started`, and not an empty `line`, decides on the joining space, so leading and
                // doubled spaces survive.
                std::string wider = started ? line + " " + word : word;
                // If "aa bb" fits the width and "aa bb cc" does not, the lines are "aa bb" and
                // "cc", and the space between them is dropped. The test for an empty line keeps a
                // word that is too wide from leaving a blank line before it.
                if (started && !line.empty() && measure(dc, wider).cx > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = wider;
                }
                started = true;
                if (space == std::string::npos) break;
                from = space + 1;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos) break;
        // A carriage return with its line feed counts as one line end; either alone counts too.
        at = end + (utf8.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

int drawTextBox(HDC hdc, const std::u16string& text, LPRECT lprc, UINT format)
{
    auto dc = dcOf(hdc);
    if (!dc || !lprc) return 0;
    std::string utf8 = utf16ToUtf8(text);
    std::vector<std::string> lines = textLines(*dc, utf8, lprc->right - lprc->left, format);
    std::vector<SIZE> sizes;
    LONG widest = 0;
    for (const std::string& line : lines) {
        sizes.push_back(measure(*dc, line));
        widest = std::max(widest, sizes.back().cx);
    }
    // Taken from the font, so an empty line has its full height.
    int lineHeight = measure(*dc, "").cy;
    int height = lineHeight * static_cast<int>(lines.size());
    // Only measures: right and bottom move to fit, left and top stay, and nothing is drawn or
    // recorded.
    if (format & DT_CALCRECT) {
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + height;
        return height;
    }
    std::string told = "DrawText " + rectText(lprc->left, lprc->top, lprc->right, lprc->bottom) + " \"" + utf8 + "\"";
    record(*dc, lines.size() > 1 ? told + " in " + std::to_string(lines.size()) + " lines" : told);
    // drawText knows nothing of the box, so the context's clip is narrowed to it for these lines.
    // A return added before the end would have to put the clip back.
    RECT saved = dc->clip;
    dc->clip.left = std::max(saved.left, dc->originX + lprc->left);
    dc->clip.top = std::max(saved.top, dc->originY + lprc->top);
    dc->clip.right = std::min(saved.right, dc->originX + lprc->right);
    dc->clip.bottom = std::min(saved.bottom, dc->originY + lprc->bottom);
    int y = lprc->top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = lprc->top + (lprc->bottom - lprc->top - height) / 2;
    if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = lprc->bottom - height;
    for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
        int x = lprc->left;
        if (format & DT_CENTER)
            x = lprc->left + (lprc->right - lprc->left - sizes[i].cx) / 2;
        else if (format & DT_RIGHT)
            x = lprc->right - sizes[i].cx;
        drawText(*dc, x, y, lines[i]);
    }
    dc->clip = saved;
    return height;
}

BOOL extent(HDC hdc, const std::u16string& text, SIZE* psizl)
{
    auto dc = dcOf(hdc);
    if (!dc || !psizl) return FALSE;
    *psizl = measure(*dc, utf16ToUtf8(text));
    // measure answers device pixels, so text 40 wide at scale 2 is 20 logical units. std::abs
    // keeps sizes positive on a flipped axis, and setExtent keeps the scale from being 0.
    psizl->cx = static_cast<LONG>(std::lround(psizl->cx / std::abs(dc->scaleX)));
    psizl->cy = static_cast<LONG>(std::lround(psizl->cy / std::abs(dc->scaleY)));
    return TRUE;
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) { return textOut(hdc, x, y, textOf(lpString, c)); }
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) { return textOut(hdc, x, y, textOf(lpString, c)); }

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT, const RECT*, LPCWSTR lpString, UINT c, const INT*)
{
    // The options, the rectangle and the spacing array are not used, so the text is drawn as
    // TextOutW draws it.
    return textOut(hdc, x, y, textOf(lpString, static_cast<int>(c)));
}

int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    return drawTextBox(hdc, textOf(lpchText, cchText), lprc, format);
}

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    return drawTextBox(hdc, textOf(lpchText, cchText), lprc, format);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, SIZE* psizl)
{
    return extent(hdc, textOf(lpString, c), psizl);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl)
{
    return extent(hdc, textOf(lpString, c), psizl);
}

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    // -1 stands for a zero divisor and, below, for a result that does not fit 32 bits; a true
    // result of -1 looks the same.
    if (nDenominator == 0) return -1;
    int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
    // Half the divisor goes onto the magnitude, so halves round away from zero: 5 * 1 / 2 is (5 +
    // 1) / 2 = 3, and -5 * 1 / 2 gives -3. The product of two ints fits 64 bits.
    int64_t half = std::abs(static_cast<int64_t>(nDenominator)) / 2;
    int64_t result = (product >= 0) == (nDenominator > 0)
        ? (std::abs(product) + half) / std::abs(static_cast<int64_t>(nDenominator))
        : -((std::abs(product) + half) / std::abs(static_cast<int64_t>(nDenominator)));
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}

BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom)
{
    if (!lprc) return FALSE;
    *lprc = {xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy)
{
    if (!lprc) return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT lprc, int dx, int dy)
{
    if (!lprc) return FALSE;
    // Each edge moves, so the width changes by twice dx. Negative values shrink, and nothing here
    // stops the edges from crossing.
    lprc->left -= dx;
    lprc->right += dx;
    lprc->top -= dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL PtInRect(const RECT* lprc, POINT pt)
{
    // Right and bottom are outside: in 0,0,10,10 the point 9,9 is in and 10,10 is not. A null
    // rectangle holds no point.
    return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

namespace {

HBITMAP loadBitmap(HINSTANCE instance, HRSRC resource)
{
    if (!resource) return nullptr;
    HGLOBAL data = LoadResource(static_cast<HMODULE>(instance), resource);
    // A bitmap resource is a DIB without a file header, the form bitmapFromDib takes; the
    // resource's size bounds what it reads.
    return bitmapFromDib(LockResource(data), SizeofResource(static_cast<HMODULE>(instance), resource));
}

}  // namespace

HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName)
{
    return loadBitmap(hInstance, FindResourceA(static_cast<HMODULE>(hInstance), lpBitmapName, RT_BITMAP));
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName)
{
    return loadBitmap(hInstance, FindResourceW(static_cast<HMODULE>(hInstance), lpBitmapName, RT_BITMAP));
}

// Saved states, origins, regions and escapes.
namespace {

using kv::dc::DeviceContext;

// What the calls below keep beside a device context: the origins, the kept
// modes, and the saved states. Tied to the context object, so a handle
// issued again starts afresh.
struct DcExtras {
    // Weak, so that the extras do not keep a deleted context alive.
    std::weak_ptr<DeviceContext> owner;
    // The context's origin when the extras were made. placeOrigin adds the viewport to it, so
    // repeated changes of the viewport do not pile up.
    int baseOriginX = 0;
    int baseOriginY = 0;
    // The clip at that same moment, which SelectClipRgn goes back to.
    RECT bounds {};
    POINT viewport {0, 0};
    POINT window {0, 0};
    int mapMode = MM_TEXT;
    // Equal at first, so MM_ISOTROPIC without extents has scale 1. No part may become 0, as
    // placeOrigin divides by the window's.
    SIZE viewportExt {1, 1};
    SIZE windowExt {1, 1};
    int graphicsMode = GM_COMPATIBLE;
    UINT textAlign = 0;
    int charExtra = 0;
};

// One level of SaveDC. Scale and logical origin are missing because RestoreDC derives them again
// from `extras`. The selected bitmap is not held either, so RestoreDC leaves the target alone.
struct DcSaved {
    DcExtras extras;
    HGDIOBJ brush, pen, font;
    int originX, originY;
    RECT clip;
    COLORREF textColor, bkColor;
    int bkMode;
    POINT position;
};

struct DcRegion final : kv::dc::GdiObject {
    RECT rect {};
};

struct DcExtrasTable {
    std::mutex lock;
    std::map<uintptr_t, std::pair<DcExtras, std::vector<DcSaved>>> entries;
};

DcExtrasTable& dcExtrasTable()
{
    static DcExtrasTable* t = new DcExtrasTable;
    return *t;
}

// The context with its extras (made on first use); null for a bad handle.
template <class Work>
auto withExtras(HDC hdc, Work work)
    -> decltype(work(std::declval<DeviceContext&>(), std::declval<DcExtras&>(), std::declval<std::vector<DcSaved>&>()))
{
    auto dc = kv::dc::lookup<DeviceContext>(hdc);
    using Result = decltype(work(*dc, std::declval<DcExtras&>(), std::declval<std::vector<DcSaved>&>()));
    // An empty result is 0 or FALSE, the failure answer of the calls that come through here.
    if (!dc || !dc->target) return Result {};
    DcExtrasTable& t = dcExtrasTable();
    // Held while `work` runs, and not recursive, so `work` must not call withExtras or
    // forgetDcExtras.
    std::lock_guard guard(t.lock);
    auto& [extras, saved] = t.entries[reinterpret_cast<uintptr_t>(hdc)];
    // True for a new entry, whose owner is empty, and for a handle value that now names another
    // context. SelectClipRgn and IntersectClipRect come through here before they change the clip,
    // so `bounds` is taken before the first of them narrows it.
    if (extras.owner.lock() != dc) {
        extras = DcExtras {};
        extras.owner = dc;
        extras.baseOriginX = dc->originX;
        extras.baseOriginY = dc->originY;
        extras.bounds = dc->clip;
        saved.clear();
    }
    return work(*dc, extras, saved);
}

void forgetDcExtras(HDC hdc)
{
    DcExtrasTable& t = dcExtrasTable();
    std::lock_guard guard(t.lock);
    t.entries.erase(reinterpret_cast<uintptr_t>(hdc));
}

// Places the origin and the scale from the mode, the origins and the extents.
// MM_ISOTROPIC takes the smaller of the two scales for both axes, each with
// the sign of its own extents.
void placeOrigin(DeviceContext& dc, const DcExtras& extras)
{
    // Worked out anew from the extras and not adjusted, so a second call changes nothing.
    dc.originX = extras.baseOriginX + extras.viewport.x;
    dc.originY = extras.baseOriginY + extras.viewport.y;
    dc.logOrgX = extras.window.x;
    dc.logOrgY = extras.window.y;
    dc.scaleX = 1;
    dc.scaleY = 1;
    if (extras.mapMode == MM_ISOTROPIC) {
        const double sx = static_cast<double>(extras.viewportExt.cx) / extras.windowExt.cx;
        const double sy = static_cast<double>(extras.viewportExt.cy) / extras.windowExt.cy;
        // Viewport 200 x 100 over window 100 x 100 gives 2 and 1, so both axes take 1 and shapes
        // keep their proportions. With a window height of -100 scaleY is -1 and y runs upwards.
        const double scale = std::min(std::abs(sx), std::abs(sy));
        dc.scaleX = sx < 0 ? -scale : scale;
        dc.scaleY = sy < 0 ? -scale : scale;
    }
}

}  // namespace

int SaveDC(HDC hdc)
{
    return withExtras(hdc, [](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>& saved) {
        saved.push_back({extras, dc.brush, dc.pen, dc.font, dc.originX, dc.originY, dc.clip, dc.textColor, dc.bkColor,
            dc.bkMode, dc.position});
        kv::dc::record(dc, "SaveDC " + std::to_string(saved.size()));
        // Levels count from 1, so the answer is the number RestoreDC takes to come back to this
        // state.
        return static_cast<int>(saved.size());
    });
}

BOOL RestoreDC(HDC hdc, int nSavedDC)
{
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>& saved) -> BOOL {
        const int depth = static_cast<int>(saved.size());
        // A negative number counts back from the newest level: of 3, -1 is level 3 and -2 is level
        // 2. 0 is refused.
        const int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
        if (level < 1 || level > depth) return FALSE;
        // Copied because the resize removes this level together with those above it.
        const DcSaved state = saved[static_cast<size_t>(level - 1)];
        saved.resize(static_cast<size_t>(level - 1));
        extras = state.extras;
        // Brings back the scale and the logical origin, which DcSaved does not carry.
        placeOrigin(dc, extras);
        dc.brush = state.brush;
        dc.pen = state.pen;
        dc.font = state.font;
        dc.originX = state.originX;
        dc.originY = state.originY;
        dc.clip = state.clip;
        dc.textColor = state.textColor;
        dc.bkColor = state.bkColor;
        dc.bkMode = state.bkMode;
        dc.position = state.position;
        kv::dc::record(dc, "RestoreDC " + std::to_string(level));
        return TRUE;
    });
}

int GetMapMode(HDC hdc)
{
    return withExtras(hdc, [](DeviceContext&, DcExtras& extras, std::vector<DcSaved>&) { return extras.mapMode; });
}

int SetMapMode(HDC hdc, int iMode)
{
    // Other modes answer 0 and change nothing. The extents outlast a change to MM_TEXT and count
    // again on return to MM_ISOTROPIC.
    if (iMode != MM_TEXT && iMode != MM_ISOTROPIC) return 0;
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>&) {
        const int old = std::exchange(extras.mapMode, iMode);
        placeOrigin(dc, extras);
        return old;
    });
}

namespace {

// Sets one pair of extents; refused in MM_TEXT or for a zero extent.
BOOL setExtent(HDC hdc, SIZE DcExtras::*which, int x, int y, SIZE* old)
{
    // `which` names the pair to set, so one body serves window and viewport.
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>&) -> BOOL {
        if (old) *old = extras.*which;
        // In MM_TEXT the extents stay as they are, and the answer only tells whether both values
        // are non-zero. The old pair has been handed out in either case.
        if (extras.mapMode == MM_TEXT) return x != 0 && y != 0;
        if (x == 0 || y == 0) return FALSE;
        extras.*which = {x, y};
        placeOrigin(dc, extras);
        return TRUE;
    });
}

}  // namespace

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* lpsz) { return setExtent(hdc, &DcExtras::windowExt, x, y, lpsz); }

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* lpsz) { return setExtent(hdc, &DcExtras::viewportExt, x, y, lpsz); }

BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c)
{
    // A count of 0 succeeds and allows a null array.
    if (c < 0 || (!lppt && c > 0)) return FALSE;
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>&) -> BOOL {
        for (int i = 0; i < c; ++i) {
            // Undoes LPtoDP step by step: with viewport 5, scale 2 and window origin 10, device 25
            // gives (25 - 5) / 2 + 10 = 20.
            lppt[i].x = static_cast<LONG>(std::lround((lppt[i].x - extras.viewport.x) / dc.scaleX)) + dc.logOrgX;
            lppt[i].y = static_cast<LONG>(std::lround((lppt[i].y - extras.viewport.y) / dc.scaleY)) + dc.logOrgY;
        }
        return TRUE;
    });
}

BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c)
{
    if (c < 0 || (!lppt && c > 0)) return FALSE;
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>&) -> BOOL {
        for (int i = 0; i < c; ++i) {
            // The base origin is left out, so device points count from where the context began and
            // not from the bitmap's corner.
            lppt[i].x = kv::dc::devX(dc, lppt[i].x) + extras.viewport.x;
            lppt[i].y = kv::dc::devY(dc, lppt[i].y) + extras.viewport.y;
        }
        return TRUE;
    });
}

int SetGraphicsMode(HDC hdc, int iMode)
{
    if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) return 0;
    return withExtras(hdc, [&](DeviceContext&, DcExtras& extras, std::vector<DcSaved>&) {
        return std::exchange(extras.graphicsMode, iMode);
    });
}

int GetGraphicsMode(HDC hdc)
{
    return withExtras(hdc, [](DeviceContext&, DcExtras& extras, std::vector<DcSaved>&) { return extras.graphicsMode; });
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>&) -> BOOL {
        if (lppt) *lppt = extras.viewport;
        extras.viewport = {x, y};
        placeOrigin(dc, extras);
        return TRUE;
    });
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>&) -> BOOL {
        if (lppt) *lppt = extras.window;
        // The logical point that falls on the viewport origin: with 100 here, x = 100 is drawn
        // there.
        extras.window = {x, y};
        placeOrigin(dc, extras);
        return TRUE;
    });
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    return withExtras(hdc, [&](DeviceContext&, DcExtras& extras, std::vector<DcSaved>&) -> UINT {
        return std::exchange(extras.textAlign, align);
    });
}

UINT GetTextAlign(HDC hdc)
{
    return withExtras(hdc, [](DeviceContext&, DcExtras& extras, std::vector<DcSaved>&) { return extras.textAlign; });
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    return withExtras(hdc, [&](DeviceContext&, DcExtras& extras, std::vector<DcSaved>&) {
        return std::exchange(extras.charExtra, extra);
    });
}

int GetTextCharacterExtra(HDC hdc)
{
    return withExtras(hdc, [](DeviceContext&, DcExtras& extras, std::vector<DcSaved>&) { return extras.charExtra; });
}

int GetBkMode(HDC hdc)
{
    auto dc = kv::dc::lookup<DeviceContext>(hdc);
    return dc ? dc->bkMode : 0;
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    auto region = std::make_shared<DcRegion>();
    // Sorted, so that corners given in any order make the same region.
    region->rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return kv::dc::insert(region);
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    auto region = hrgn ? kv::dc::lookup<DcRegion>(hrgn) : nullptr;
    // A null region takes the clipping away; a handle that names no region fails and leaves the
    // clip alone.
    if (hrgn && !region) return ERROR;
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras& extras, std::vector<DcSaved>&) {
        // Starts from the bounds and not from the present clip, so a new region replaces the
        // earlier one and may be wider. Region edges count from the base origin, unmoved by
        // viewport or scale: with base 100, a left edge of 20 clips at 120.
        dc.clip = extras.bounds;
        if (region) {
            const RECT& r = region->rect;
            dc.clip.left = std::max(dc.clip.left, extras.baseOriginX + r.left);
            dc.clip.top = std::max(dc.clip.top, extras.baseOriginY + r.top);
            dc.clip.right = std::min(dc.clip.right, extras.baseOriginX + r.right);
            dc.clip.bottom = std::min(dc.clip.bottom, extras.baseOriginY + r.bottom);
            kv::dc::record(dc, "SelectClipRgn " + kv::dc::rectText(r.left, r.top, r.right, r.bottom));
        } else {
            kv::dc::record(dc, "SelectClipRgn none");
        }
        return SIMPLEREGION;
    });
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return withExtras(hdc, [&](DeviceContext& dc, DcExtras&, std::vector<DcSaved>&) {
        kv::dc::record(dc, "IntersectClipRect " + kv::dc::rectText(left, top, right, bottom));
        int l = dc.originX + kv::dc::devX(dc, left), t = dc.originY + kv::dc::devY(dc, top);
        int r = dc.originX + kv::dc::devX(dc, right), b = dc.originY + kv::dc::devY(dc, bottom);
        // A negative scale turns the mapped edges round. Below, each edge can only move inward, so
        // widening the clip again takes SelectClipRgn or RestoreDC.
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        dc.clip.left = std::max(dc.clip.left, l);
        dc.clip.top = std::max(dc.clip.top, t);
        dc.clip.right = std::min(dc.clip.right, r);
        dc.clip.bottom = std::min(dc.clip.bottom, b);
        // Crossed edges are stored as a zero size, because cairo accepts a rectangle of negative
        // size and would give it an area.
        if (dc.clip.right <= dc.clip.left || dc.clip.bottom <= dc.clip.top) {
            dc.clip.right = dc.clip.left;
            dc.clip.bottom = dc.clip.top;
            return NULLREGION;
        }
        return SIMPLEREGION;
    });
}

int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int, LPSTR)
{
    auto dc = kv::dc::lookup<DeviceContext>(hdc);
    if (!dc || cjInput < 0 || (cjInput > 0 && lpInData == nullptr)) return 0;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(iEscape));
    std::string line = std::string("ExtEscape ") + code;
    for (int i = 0; i < cjInput; ++i) {
        char pair[4];
        // A space goes before each group of four bytes, so five bytes read as " 01020304 05".
        // Space, two digits and terminator fill `pair`; the cast keeps a negative char from
        // printing as eight digits.
        std::snprintf(pair, sizeof pair, "%s%02x", i % 4 == 0 ? " " : "", static_cast<uint8_t>(lpInData[i]));
        line += pair;
    }
    kv::dc::record(*dc, line);
    // The log line is the only effect; 0 tells the caller that the escape was not carried out.
    return 0;
}
