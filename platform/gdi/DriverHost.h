#pragma once
// The engine's side of the call order: it loads a printer graphics driver
// through DrvEnableDriver, and per device context enables and completes a
// device, enables its surface, starts a document, draws pages (replaying a
// page's drawing once per band when the driver marked its surface as a
// banding surface), ends the document and disables everything again, with
// resets, escapes and font destruction in their places. Calls for one device
// context are serialised; two device contexts may be used from two threads.
// Every driver entry runs inside a guard that turns an exception into the
// entry's failure answer. What each entry was handed for one call is
// destroyed when the entry returns (see EngineControl::setPoisoning).
#include "platform/gdi/EngineObjects.h"
#include "platform/gdi/Winddi.h"
#include "platform/modules/Modules.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv::gdi {

// Memory for the engine objects of one driver call. endCall destroys them;
// with poisoning on their memory is then filled with 0xDD and, under
// AddressSanitizer, poisoned, and held: the last kHeldBlocks blocks until
// the arena itself ends, older ones freed as newer ones come, so that an
// arena that lives for many calls holds a bounded amount of memory. With
// poisoning off, objects of up to kChunkBytes share chunks that the next
// call uses again.
class CallArena {
public:
    CallArena() = default;
    CallArena(const CallArena&) = delete;
    CallArena& operator=(const CallArena&) = delete;
    ~CallArena();

    template <class T, class... Args>
    T* make(Args&&... args)
    {
        void* memory = allocate(sizeof(T), [](void* p) { static_cast<T*>(p)->~T(); });
        return new (memory) T(std::forward<Args>(args)...);
    }
    template <class T>
    T* array(size_t count)
    {
        return static_cast<T*>(allocate(sizeof(T) * std::max<size_t>(count, 1), nullptr));
    }
    // An array of `count` plain records that the caller writes whole before
    // any is read: not zeroed first (the one record of an empty array is).
    template <class T>
    T* arrayToFill(size_t count)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return static_cast<T*>(allocate(sizeof(T) * std::max<size_t>(count, 1), nullptr, count == 0));
    }
    void onEnd(std::function<void()> cleanup) { m_cleanups.push_back(std::move(cleanup)); }
    void endCall();

private:
    struct Block {
        void* memory;
        size_t size;
        void (*destroy)(void*);
        bool chunked;  // in one of the kept chunks, not a heap block of its own
    };
    void* allocate(size_t size, void (*destroy)(void*), bool zeroed = true);
    void hold(const Block& block);

    // Enough for the objects of many calls.
    static constexpr size_t kHeldBlocks = 512;
    std::vector<Block> m_live;
    std::vector<Block> m_held;  // a ring once full: m_nextHeld is the oldest
    size_t m_nextHeld = 0;
    std::vector<std::function<void()>> m_cleanups;
    // Chunks the objects of a call are laid in while poisoning is off,
    // reused by every call: the chunk in use and the bytes taken from it.
    static constexpr size_t kChunkBytes = 16384;
    std::vector<void*> m_chunks;
    size_t m_chunk = 0;
    size_t m_chunkUsed = 0;
};

// A loaded driver library and the function table its DrvEnableDriver gave.
class DriverLibrary {
public:
    // Loads the library by module name (from the driver directory or the
    // program's own) and enables it; none with the reason in `error`.
    static std::unique_ptr<DriverLibrary> load(const std::string& name, std::string& error);
    ~DriverLibrary();  // DrvDisableDriver, then the library is freed

    template <class F>
    F entry(ULONG index) const
    {
        // Every drawing call asks for its entry: the engine's own indices
        // are found at their place in an array.
        if (index < m_byIndex.size()) return reinterpret_cast<F>(m_byIndex[index]);
        auto it = m_table.find(index);
        return it == m_table.end() ? nullptr : reinterpret_cast<F>(it->second);
    }
    HMODULE module() const { return m_module; }
    const std::vector<ULONG>& indices() const { return m_indices; }  // in the table's order
    ULONG driverVersion() const { return m_version; }

private:
    DriverLibrary() = default;
    HMODULE m_module = nullptr;
    std::map<ULONG, void (*)()> m_table;
    std::array<void (*)(), INDEX_LAST + 1> m_byIndex {};  // the table's entries of indices up to INDEX_LAST
    std::vector<ULONG> m_indices;
    ULONG m_version = 0;
};

// One drawing call of a page, in page pixels. Colours are 0x00RRGGBB.
struct DrawCall {
    enum class Kind : uint8_t {
        eFill,
        eStroke,
        eStrokeAndFill,
        ePaint,
        eBitBlt,
        eStretchBlt,
        eCopyBits,
        eText
    };
    Kind kind = Kind::eFill;
    std::vector<std::vector<POINTL>> figures;  // closed polygons (fill) or polylines (stroke)
    bool closed = true;
    std::vector<RECTL> clip;        // none: the whole page
    BYTE clipMode = TC_RECTANGLES;  // how a complex clip wants to be enumerated (TC_PATHOBJ: as a path)
    ULONG colour = 0;
    ULONG fillColour = 0;
    std::optional<ULONG> hatch;  // the brush of `colour` is a hatch of this style (HS_HORIZONTAL to HS_DIAGCROSS)
    ULONG mix = 0x0D0D;
    FLONG fillOptions = FP_ALTERNATEMODE;
    float width = 0;           // 0: a cosmetic line one pixel wide
    bool bezier = false;       // each figure's points after the first are Bezier triplets
    bool ellipse = false;      // the path is marked as an ellipse (PO_ELLIPSE)
    std::vector<float> style;  // dashes: device units for wide lines, style units for cosmetic ones
    FLONG lineFlags = 0;       // LA_ALTERNATE, LA_STARTGAP beside what the width and style give
    ULONG join = JOIN_MITER;
    ULONG cap = ENDCAP_BUTT;
    float miterLimit = 10;
    // The brush of `colour` is an 8 x 8 checker pattern of this format
    // (BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP) with white.
    std::optional<ULONG> patternFormat;
    bool patternTopDown = true;
    // The pattern's own picture instead of the checker, row by row from the
    // top (0xRRGGBB), of this size.
    std::vector<uint32_t> patternPixels;
    SIZEL patternSize {8, 8};
    RECTL rect {};  // block transfers: the target; paint: unused
    ULONG rop4 = 0xCCCC;
    SIZEL sourceSize {};                 // block transfers: a source of these pixels
    ULONG sourceFormat = BMF_24BPP;      // its format: BMF_1BPP to BMF_32BPP (indexed ones grey)
    std::vector<uint32_t> sourcePixels;  // row by row from the top
    std::vector<ULONG> sourcePalette;    // an indexed source's own colours (0xRRGGBB); none: its format's
    bool vectorOnly = false;             // the translation offers its table through XLATEOBJ_piVector only
    RECTL sourceRect {};                 // stretch: the source rectangle; blt: its top-left is the source point
    bool sameSource = false;             // the source surface of the last transfer once more, unchanged
    ULONG stretchMode = COLORONCOLOR;
    std::u16string text;
    std::string font = "DejaVuSans.ttf";
    LONG fontSize = 16;  // em height in pixels
    POINTL origin {};
    bool givePositions = true;
    std::optional<ULONG> opaqueColour;  // the text's opaque box, behind the run's background rectangle
    bool underline = false;             // the run's extra rectangles: an underline below the baseline,
    bool strikeOut = false;             // a strike-out through the lower case
    DWORD codePage = 1252;              // what STROBJ_dwGetCodePage answers for the run
    FontStyle fontStyle;                // the font object's transform, simulations and kind
    ULONG charInc = 0;                  // a fixed increment between glyphs, in pixels
    bool glyphIndices = false;          // the text holds glyph indices (SO_GLYPHINDEX_TEXTOUT)
};

class DeviceContext {
public:
    // `trace` receives one line per driver entry called, when given, each
    // after the lines "file: ..." of the module and file calls taken from the
    // engine's file journal (EngineControl::setFileJournal) before it.
    DeviceContext(DriverLibrary& driver, std::u16string printerName, std::vector<std::string>* trace = nullptr);
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;
    ~DeviceContext();  // ends a document (aborted) and disables what is still enabled

    // Each answers false when the call is out of order (reason in error()) or
    // the driver refused it.
    bool enable(const std::vector<uint8_t>& devmode);
    bool startDoc(const std::u16string& name);
    bool startPage();
    bool draw(const DrawCall& call);
    bool sendPage();
    bool endDoc(bool abort = false);
    bool reset(const std::vector<uint8_t>& devmode);  // between pages or outside a document
    void disable();
    ULONG escape(ULONG number, const std::vector<uint8_t>& in, std::vector<uint8_t>* out = nullptr);
    ULONG drawEscape(ULONG number, const std::vector<uint8_t>& in);
    // DrvFontManagement for a font of the device (the file and em height of a text call).
    ULONG fontManagement(const std::string& font, LONG size, ULONG mode, const std::vector<uint8_t>& in,
        std::vector<uint8_t>* out = nullptr);

    // With forwarding on, a document, page or drawing call the engine's own
    // order would refuse is passed to the driver all the same (the spooler
    // is left alone and the engine's state changes only with an answer the
    // order allows), so that a script can probe the driver's own checks.
    void forwardEveryCall(bool on) { m_forwardAll = on; }

    // While on, the time spent inside each driver entry is added up by the
    // entry's name (DrvBitBlt, DrvNextBand, ...); on again starts afresh.
    struct EntryTime {
        uint64_t calls = 0;
        std::chrono::nanoseconds spent {};
    };
    void timeEntries(bool on);
    const std::map<std::string_view, EntryTime>& entryTimes() const { return m_entryTimes; }

    const GDIINFO& gdiInfo() const { return m_current.gdiInfo; }
    const DEVINFO& devInfo() const { return m_current.devInfo; }
    SURFOBJ* surface() const { return m_surface; }
    HANDLE printer() const { return m_printer; }
    DWORD jobId() const { return m_jobId; }
    const std::string& error() const { return m_error; }

private:
    enum class State : uint8_t {
        eNew,
        eEnabled,
        eInDocument,
        eInPage
    };
    struct Pdev {
        HDEV hdev = nullptr;
        DHPDEV pdev = nullptr;
        GDIINFO gdiInfo {};
        DEVINFO devInfo {};
    };

    bool fail(std::string reason);
    bool enablePdev(const std::vector<uint8_t>& devmode, Pdev& out);
    bool enableSurface();
    void disableAll();
    bool execute(const DrawCall& call);
    Font* fontFor(const std::string& file, LONG size, std::string* problem = nullptr, const FontStyle& style = {});
    Clip* makeClip(const std::vector<RECTL>& rects);
    Brush* makeBrush(ULONG colour, std::optional<ULONG> hatch = std::nullopt);
    Path* makePath(const std::vector<std::vector<POINTL>>& figures, bool closed, bool bezier = false);
    Brush* makePatternBrush(const DrawCall& call);
    // A solid colour that a palette surface does not hold, as the driver's
    // DrvDitherColor answers for it: the driver's 8 x 8 indices or the
    // engine's halftone as the brush's pattern; false leaves the brush solid.
    bool ditherBrush(Brush* brush, ULONG colour);
    SURFOBJ* makePattern(SIZEL size, ULONG format, FLONG flags);
    void usePattern(Brush* brush, SURFOBJ* pattern);
    SURFOBJ* makeSource(const DrawCall& call);
    void dropLastSource();
    void note(const std::string& line);
    // The entry's line "NAME(DETAIL) -> RESULT", made only when calls are
    // recorded.
    void noteEntry(const char* name, const std::string& detail, long long result);

    // A path's fill, line, or both, through the driver's entry when the
    // surface hooks it and on a bitmap by the engine otherwise; each notes
    // the entries it calls. An entry that answers FALSE is not the end: a
    // fill is drawn as rectangles of the brush through the block transfer, a
    // geometric line is widened into its outline and filled, and a line and
    // fill together are drawn as the fill and then the line. A fallback that
    // fails answers FALSE; an entry that threw is not retried.
    struct PathDrawing {
        Path* path;
        Clip* clip;
        XFORMOBJ* xform;
        LINEATTRS* line;
        POINTL* origin;
        ULONG mix;
        FLONG options;
        std::string detail;
    };
    BOOL fillPath(const PathDrawing& drawing, Brush* brush);
    BOOL strokePath(const PathDrawing& drawing, Brush* brush);
    BOOL strokeAndFillPath(const PathDrawing& drawing, Brush* stroke, Brush* fill);
    BOOL fillByRectangles(const PathDrawing& drawing, Brush* brush);
    FLONG surfaceHooks() const;

    template <class R, class F>
    R guarded(const char* name, R failure, F call);
    template <class F, class... Args>
    void callVoid(const char* name, const std::string& detail, F entry, Args... args);
    void disablePdev(const Pdev& pdev, const std::string& detail);

    DriverLibrary& m_driver;
    std::u16string m_printerName;
    std::vector<std::string>* m_trace;
    std::mutex m_mutex;
    State m_state = State::eNew;
    HANDLE m_printer = nullptr;
    std::u16string m_port;
    Pdev m_current;
    HSURF m_hsurf = nullptr;
    SURFOBJ* m_surface = nullptr;
    DWORD m_jobId = 0;
    std::u16string m_document;
    std::vector<DrawCall> m_journal;  // the page's calls, replayed per band
    std::vector<std::pair<std::string, std::unique_ptr<Font>>> m_fonts;
    // The font of the last text call, with its file and size: found again
    // without making its key.
    Font* m_lastFont = nullptr;
    std::string m_lastFontFile;
    LONG m_lastFontSize = 0;
    CallArena m_arena;
    // The source of the last transfer, kept for a call that asks for it
    // again (its unique value and bits stay the same).
    HSURF m_lastSourceHandle = nullptr;
    SURFOBJ* m_lastSource = nullptr;
    std::shared_ptr<std::vector<uint8_t>> m_lastSourceData;
    std::string m_error;
    bool m_forwardAll = false;
    bool m_timing = false;
    bool m_threw = false;                                // the last guarded entry threw
    std::map<std::string_view, EntryTime> m_entryTimes;  // keyed by the entries' literal names
    const char* m_lastTimedName = nullptr;               // the entry timed last, and its times
    EntryTime* m_lastTimed = nullptr;
    // The rows of the last source bitmaps drawn, by the call's pixels, format
    // and palette: a program draws the same picture again and again, and a
    // call of one gets a bitmap of its own over the kept rows instead of
    // drawing them anew. The oldest goes first.
    struct KeptSource {
        ULONG format;
        SIZEL size;
        std::vector<ULONG> pixels;
        std::vector<ULONG> palette;
        LONG delta;
        std::shared_ptr<std::vector<uint8_t>> rows;
    };
    std::vector<KeptSource> m_keptSources;
};

}  // namespace kv::gdi
