#pragma once
// The engine's own side of the objects it hands a driver. Each derives from
// the public record, so the record a driver receives is the first part of the
// engine object; the engine finds its own part again only for objects it
// registered (a driver may build records of its own on the stack and pass
// them back, and those are used through their public fields alone).
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/Winddi.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::gdi {

enum class ObjectKind : uint8_t {
    eSurface,
    eClip,
    ePath,
    eBrush,
    eXlate,
    eXform,
    eString,
    eFont
};

// Live engine objects by address, so that a record of the driver's own is
// never mistaken for one of the engine's.
void registerObject(const void* object, ObjectKind kind);
void unregisterObject(const void* object);
bool isObject(const void* object, ObjectKind kind);

template <class Engine, class Public>
Engine* engineObject(Public* object)
{
    return object && isObject(object, Engine::kKind) ? static_cast<Engine*>(object) : nullptr;
}

// A palette: indexed colours as 0x00RRGGBB, or a direct format.
struct Palette {
    ULONG mode = PAL_BGR;
    std::vector<ULONG> colours;
};
Palette* paletteOf(HPALETTE palette);

// Pixel values and colours. Direct formats keep 0x00RRGGBB in their pixel
// value (blue in the lowest byte in memory); 16 bits per pixel are 5-6-5.
ULONG colourOf(const Palette& palette, ULONG format, ULONG pixel);
ULONG pixelOf(const Palette& palette, ULONG format, ULONG colour);  // the nearest entry when indexed

// Bits per pixel of a bitmap format; 0 for a format the engine does not draw.
ULONG bitsPerPixel(ULONG format);

struct Surface : SURFOBJ {
    static constexpr ObjectKind kKind = ObjectKind::eSurface;
    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    std::unique_ptr<uint8_t[]> storage;  // the bits when the engine allocated them
    FLONG hooks = 0;
    bool banding = false;
    int locks = 0;
    HPALETTE palette = nullptr;  // explicit; otherwise the device's default

    void changed();              // a new unique value after the bits changed
    uint8_t* row(LONG y) const;  // row y from the top
};
Surface* surfaceOf(HSURF handle);
HSURF handleOf(const Surface* surface);

// The colours a surface's pixel values stand for: its own palette, its
// device's default palette, or the format's default.
Palette surfacePalette(const SURFOBJ* surface);

// A region of non-overlapping rectangles in bands of equal top and bottom,
// sorted top-down and left to right.
std::vector<RECTL> makeRegion(const std::vector<RECTL>& rects);

struct Clip : CLIPOBJ {
    static constexpr ObjectKind kKind = ObjectKind::eClip;
    Clip();
    ~Clip();

    std::vector<RECTL> region;  // the complex region; the rectangle and trivial clips use rclBounds
    bool callOwned = false;     // handed to a driver for one call: EngDeleteClip leaves it alone
    std::vector<RECTL> pending;
    size_t next = 0;
};
// Sets a clip to a region of rectangles: trivial for none, rectangle for one.
void setClipRegion(Clip& clip, const std::vector<RECTL>& rects);

// The rectangles a clip object lets through inside the bounds, for any clip
// object (an engine clip, or a driver's own record of a rectangle).
std::vector<RECTL> clipRectangles(const CLIPOBJ* clip, const RECTL& bounds);

struct Path : PATHOBJ {
    static constexpr ObjectKind kKind = ObjectKind::ePath;
    Path();
    ~Path();

    struct Record {
        FLONG flags = 0;
        std::vector<POINTFIX> points;
    };
    std::vector<Record> records;
    bool callOwned = false;  // handed to a driver for one call: EngDeletePath leaves it alone
    POINTFIX current {};
    bool figureOpen = false;  // a figure has started and not been closed
    bool figureEmpty = true;  // no record yet in the open figure
    size_t next = 0;

    // Clipped cosmetic lines, prepared by PATHOBJ_vEnumStartClipLines.
    struct ClipLine {
        POINTFIX a, b;
        std::vector<RUN> runs;
    };
    std::vector<ClipLine> clipLines;
    size_t nextLine = 0;
    size_t nextRun = 0;

    void addRecord(FLONG flags, const POINTFIX* points, ULONG count);
    std::vector<std::vector<POINTFIX>> flattened() const;  // figures as polylines, closed ones repeat the start
    std::vector<bool> closedFigures() const;
};

struct Xlate : XLATEOBJ {
    static constexpr ObjectKind kKind = ObjectKind::eXlate;
    Xlate();
    ~Xlate();

    std::vector<ULONG> table;
    Palette source;
    Palette target;
};
// A translation between two palettes: a table when the source is indexed.
std::unique_ptr<Xlate> makeXlate(const Palette& source, const Palette& target);

struct Xform : XFORMOBJ {
    static constexpr ObjectKind kKind = ObjectKind::eXform;
    Xform();
    ~Xform();

    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

struct Brush : BRUSHOBJ {
    static constexpr ObjectKind kKind = ObjectKind::eBrush;
    Brush();
    ~Brush();

    ULONG hatch = HS_DDI_MAX;  // a hatch style below HS_DDI_MAX, else none
    // The colour (0xRRGGBB) a solid brush was made of, also when it is drawn
    // dithered as a pattern; none for hatches and patterns.
    ULONG solidColour = 0xFFFFFFFF;
    ULONG hatchColour = 0;       // the hatch's lines, in the target's format
    Surface* pattern = nullptr;  // a pattern brush's bits, not owned
    XLATEOBJ* patternXlate = nullptr;
    SURFOBJ* target = nullptr;
    PFN_DrvRealizeBrush realize = nullptr;
    std::unique_ptr<uint8_t[]> realised;  // the driver's realisation, engine-owned
};

struct Font;

struct String : STROBJ {
    static constexpr ObjectKind kKind = ObjectKind::eString;
    String();
    ~String();

    std::vector<GLYPHPOS> glyphs;   // the positions, also when pgp is null
    GLYPHPOS* positions = nullptr;  // where the positions handed out live: glyphs, or memory of the caller's
    std::vector<char16_t> text;
    DWORD codePage = 0;
    ULONG batch = 0;  // glyphs per enumeration batch when pgp is null
    size_t next = 0;
};

// How a font object departs from the upright face of its file: the
// transform its glyph bits, outlines and advances follow, the styles the
// engine simulates, and what kind of font it is.
struct FontStyle {
    double angle = 0;               // escapement in degrees, counter-clockwise on the page
    double shear = 0;               // slant: the top of an em leans right by this part of it
    double stretch = 1;             // width over height
    bool mirror = false;            // glyphs and advances turned right to left
    bool bold = false;              // FO_SIM_BOLD, glyphs emboldened
    bool italic = false;            // FO_SIM_ITALIC, glyphs slanted
    bool vertical = false;          // an "@" face: its family name starts with '@' and runs go down the page
    FLONG type = FO_TYPE_TRUETYPE;  // FO_TYPE_RASTER or FO_TYPE_DEVICE: no font file for the driver
    LONG faceIndex = 0;             // the member of a font collection

    bool upright() const { return angle == 0 && shear == 0 && stretch == 1 && !mirror; }
    bool operator==(const FontStyle&) const = default;
};

// A font object over a FreeType face of a real font file, at one size and
// transform. The engine value the interface places 512 bytes into the font
// object is kept in `engineValue`.
struct Font : FONTOBJ {
    static constexpr ObjectKind kKind = ObjectKind::eFont;
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    uint8_t padding[FONTOBJ_ENGINE_VALUE_OFFSET - sizeof(FONTOBJ)] {};
    uint32_t engineValue = 0;

    struct Face;
    std::unique_ptr<Face> face;
    FontStyle style;
    Xform xform;                // notional (font units, y down the em) to device
    std::vector<uint8_t> ifi;   // the IFIMETRICS record with its strings and character sets
    std::vector<uint8_t> file;  // the font file image
    struct Glyph {
        GLYPHDATA data {};
        GLYPHDEF def {};
        std::vector<uint8_t> bits;
        std::unique_ptr<Path> path;
    };
    std::vector<std::unique_ptr<Glyph>> glyphs;  // valid until the next FONTOBJ_cGetGlyphs
    // The glyph bits handed out, kept by glyph as an engine keeps its glyph
    // cache: a job that downloads its glyphs again asks for the same bits.
    // Valid as long as the font object.
    std::unordered_map<HGLYPH, std::unique_ptr<Glyph>> keptBits;

    // Looked up once a code; a run asks for every glyph, so the kept answer
    // is read inline.
    HGLYPH glyphIndex(char16_t c) const
    {
        if (!glyphsOfCodes.empty())
            if (const HGLYPH kept = glyphsOfCodes[c]; kept != kUnknownGlyph) return kept;
        return lookUpGlyph(c);
    }
    static constexpr HGLYPH kUnknownGlyph = 0xFFFFFFFF;
    mutable std::vector<HGLYPH> glyphsOfCodes;
    LONG advance(HGLYPH glyph) const;  // device pixels along x
    // The pen's move after the glyph in 1/64 device pixels, y down the page:
    // along the baseline as the transform turns it, or down a vertical run.
    // Measured once a glyph, as an engine keeps its glyphs' metrics.
    POINTL advanceVector(HGLYPH glyph) const
    {
        // The advances are sized to the face's glyphs once one is measured.
        if (!style.vertical && glyph < advances.size() && advances[glyph]) return *advances[glyph];
        return measureAdvance(glyph);
    }
    mutable std::vector<std::optional<POINTL>> advances;  // by glyph index
    // A code's glyph and the pen's step after it in whole device pixels, as
    // a run places its glyphs; kept by code in pages of 256 codes made as
    // they are first used, so that a run finds both in one look.
    struct CodeStep {
        HGLYPH glyph = 0;
        POINTL step {};
        bool known = false;
    };
    const CodeStep& stepOfCode(char16_t c) const
    {
        if (const auto& page = codeSteps[c >> 8])
            if (const CodeStep& kept = page[c & 0xFF]; kept.known) return kept;
        return measureCode(c);
    }
    mutable std::array<std::unique_ptr<CodeStep[]>, 256> codeSteps;
    LONG ascent() const;   // device pixels above the baseline
    LONG descent() const;  // device pixels below it

private:
    HGLYPH lookUpGlyph(char16_t c) const;
    POINTL measureAdvance(HGLYPH glyph) const;
    const CodeStep& measureCode(char16_t c) const;
};

// A font object over a font file (a name in the control surface's font
// directory, or a full path) at an em height in device pixels (1 to 4096);
// none when the file cannot be read as a font (a regular file of at most
// 64 MiB, a collection member it has), with the reason in `problem` when given.
std::unique_ptr<Font> openFont(
    const std::string& file, LONG emPixels, LONG dpi, std::string* problem = nullptr, const FontStyle& style = {});

// A glyph run of the text in the font, its first glyph's origin at the point.
// With `givePositions` false the run's pgp is null and STROBJ_bEnum hands the
// positions out `batch` at a time. With SO_GLYPHINDEX_TEXTOUT in `accel` the
// text holds glyph indices. A fixed increment places each glyph that many
// pixels after the one before, along the run's direction.
std::unique_ptr<String> makeString(Font& font, const std::u16string& text, POINTL origin, bool givePositions,
    ULONG batch, FLONG accel, ULONG charInc = 0);

// Lays a run out as makeString does, into memory of the caller's: the run's
// positions go to `positions` (one for each character of the text) and its
// text, with a terminating zero, to `text` (one more); the run's own vectors
// stay empty.
void layOutString(String& run, Font& font, std::u16string_view text, POINTL origin, GLYPHPOS* positions, char16_t* copy,
    bool givePositions, ULONG batch, FLONG accel, ULONG charInc = 0);

// Counts an allocation of the kind; false when the control surface made this
// one fail.
bool allocationAllowed(AllocKind kind);

// Throws the fault the control surface armed for this service, once.
void serviceEntered(const char* service);

// Notes an engine drawing call on a bitmap for the control surface's log and
// its band capture.
void recordDrawing(const std::string& line, SURFOBJ* target);

// Writes the bitmaps painted since the last capture as PNG files when band
// capture is on, and forgets them; `origin` is where the band lies on the
// page.
void captureDrawnBitmaps(POINTL origin = {0, 0});
// The device context sent a page: captures from here on are the next page's.
void notePageSent();
void forgetDrawnSurface(SURFOBJ* surface);
// An erased bitmap is captured with the drawn ones: a band the driver
// prepared and sent shows even when nothing was drawn on it.
void noteErasedSurface(SURFOBJ* surface);
bool engineAbortAnswer();

ULONG getPixel(const SURFOBJ* surface, LONG x, LONG y);
void setPixel(SURFOBJ* surface, LONG x, LONG y, ULONG value);

// The pixels a fill of an engine path covers on a surface, with the fill
// rule of the options, as rectangles that do not overlap: runs of a row,
// those with the same ends on the rows below taken into one.
std::vector<RECTL> fillRectangles(PATHOBJ* ppo, const SURFOBJ* target, FLONG flOptions);

// The outline a geometric line of the attributes covers along an engine
// path, in device coordinates scaled by `scale`, as polygons that all turn
// the same way: filled with the winding rule they paint the line. None for
// a path that is not the engine's, a cosmetic line, or a styled line of more
// dashes than a page could show.
std::optional<std::vector<std::vector<POINTFIX>>> widenedOutline(PATHOBJ* ppo, const LINEATTRS& line, double scale);

// The engine's side of a device, which a surface names by its HDEV.
void setDevicePdev(HDEV device, DHPDEV pdev);
DHPDEV devicePdev(HDEV device);
// Forgets the device and its names, once its PDEV is disabled.
void forgetDevice(HDEV device);
// What EngGetPrinterDataFileName and EngGetDriverName answer for the device.
void setDeviceNames(HDEV device, std::u16string dataFile, std::u16string driverPath);
void forgetDeviceNames(HDEV device);

// The built-in native image (NativeImage.cpp): whether a name is its
// "ntdll.dll", whether the control surface left it in place, a function of it
// by name (null when absent or taken away) and back to the defaults.
bool isNativeImageName(std::u16string_view name);
bool nativeImagePresent();
void* nativeImageProc(const char* name);
void resetNativeImage();
// Whether the journal of module and file calls is on; a caller makes its
// line only then. Adds a line while it is on.
bool fileJournalOn();
void journalFileCall(const std::string& line);
std::string hexText(uint32_t value);

// The device default palette, as the driver's DEVINFO named it.
void setDevicePalette(HDEV device, HPALETTE palette);
HPALETTE devicePalette(HDEV device);

// A coordinate worked out in 64 bits, held at the ends of the LONG range
// rather than wrapped round.
inline LONG saturatedLong(int64_t value)
{
    return LONG(std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The part of two rectangles both cover; empty (right <= left or bottom <=
// top) when they do not meet.
inline RECTL intersect(const RECTL& a, const RECTL& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace kv::gdi
