// Engine objects: the registry, palettes, surfaces, clips, paths, brushes,
// colour translations, transforms and float objects.
#include "platform/gdi/EngineObjects.h"

#include "platform/bytes/AddressTable.h"
#include "platform/threads/SpinLock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace kv::gdi {
namespace {

// Every drawing call registers and forgets a few objects and the driver asks
// after each a few times. The table is constant-initialised and its slots
// are never given back: objects that static objects of a driver or of the
// engine hold are still forgotten at the process's exit, in any order with
// this library's own. Objects are 8 bytes apart at least. Under
// g_objectsLock.
constinit kv::platform::SpinLock g_objectsLock;
// Maps an object's address to its kind. The object classes below enter themselves when constructed
// and leave when destroyed, so a pointer from a driver can be checked here before it is taken for
// an engine object.
constinit kv::platform::AddressTable<ObjectKind, 3> g_objects;

// Handles of surfaces and palettes are numbers issued here, never addresses.
template <class T>
struct HandleTable {
    std::mutex mutex;
    std::map<uintptr_t, std::unique_ptr<T>> entries;
    // Raised by four before use, so the first handle is 0x1004. Numbers are not given out again,
    // so a stale handle finds nothing rather than a newer object.
    uintptr_t next = 0x1000;

    // Takes ownership; from here on the object lives until erase is called with the returned
    // handle.
    void* insert(std::unique_ptr<T> object)
    {
        std::lock_guard lock(mutex);
        next += 4;
        entries[next] = std::move(object);
        return reinterpret_cast<void*>(next);
    }
    // The pointer is borrowed. The lock ends with this call, so the pointer is good only until the
    // handle is erased.
    T* find(void* handle)
    {
        std::lock_guard lock(mutex);
        auto it = entries.find(reinterpret_cast<uintptr_t>(handle));
        return it == entries.end() ? nullptr : it->second.get();
    }
    bool erase(void* handle)
    {
        // Declared before the lock, so it is destroyed after the lock is released. The object's
        // destructor thus runs without the table's mutex and may use the table itself.
        std::unique_ptr<T> doomed;
        std::lock_guard lock(mutex);
        auto it = entries.find(reinterpret_cast<uintptr_t>(handle));
        if (it == entries.end()) return false;
        doomed = std::move(it->second);
        entries.erase(it);
        return true;
    }
    // Searches all entries, since the table is ordered by handle. An object that is not in the
    // table gives null.
    void* handleOf(const T* object)
    {
        std::lock_guard lock(mutex);
        for (auto& [value, entry] : entries)
            if (entry.get() == object) return reinterpret_cast<void*>(value);
        return nullptr;
    }
};

HandleTable<Surface>& surfaces()
{
    static HandleTable<Surface> table;
    return table;
}
HandleTable<Palette>& palettes()
{
    static HandleTable<Palette> table;
    return table;
}

// One counter for surfaces, clips and translations. Each use takes the next number, so a changed
// iUniq marks an object as new or altered; the count starts at 1.
std::atomic<ULONG> g_uniq {1};

// Both fields are optional. Setting either one creates the record and leaves the other null.
struct DeviceRecord {
    DHPDEV pdev = nullptr;
    HPALETTE palette = nullptr;
};
std::mutex g_devicesMutex;
std::map<HDEV, DeviceRecord>& devices()
{
    static std::map<HDEV, DeviceRecord> map;
    return map;
}

// The palette used where a bitmap has none fitting: black and white, the sixteen VGA colours or a
// grey ramp, by depth. Other formats get a BGR palette without entries. The references are to
// statics, so they stay valid after the call.
const Palette& defaultPalette(ULONG format)
{
    static const Palette mono {PAL_INDEXED, {0x000000, 0xFFFFFF}};
    static const Palette vga {PAL_INDEXED,
        {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00,
            0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}};
    static const Palette grey = [] {
        Palette p {PAL_INDEXED, {}};
        for (ULONG i = 0; i < 256; ++i)
            p.colours.push_back(i * 0x010101);
        return p;
    }();
    static const Palette direct {PAL_BGR, {}};
    switch (format) {
    case BMF_1BPP:
        return mono;
    case BMF_4BPP:
    case BMF_4RLE:
        return vga;
    case BMF_8BPP:
    case BMF_8RLE:
        return grey;
    default:
        return direct;
    }
}

// The right and bottom edges are exclusive, so equal edges hold no pixel. Inverted rectangles
// count as empty too.
bool isEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Computes in double and rounds to the nearest 1/16 unit, halves away from zero. At t of 0 and 1
// it gives the end points exactly.
POINTFIX lerp(POINTFIX a, POINTFIX b, double t)
{
    return {static_cast<FIX>(std::lround(a.x + (b.x - a.x) * t)), static_cast<FIX>(std::lround(a.y + (b.y - a.y) * t))};
}

// The engine keeps a double in the bytes of a FLOATOBJ. Copying them avoids aliasing and alignment
// trouble; only setFloat and floatOf know the layout, and the pointer must not be null.
double floatOf(const FLOATOBJ* f)
{
    double d;
    std::memcpy(&d, f, sizeof d);
    return d;
}
void setFloat(FLOATOBJ* f, double d) { std::memcpy(f, &d, sizeof d); }

}  // namespace

void registerObject(const void* object, ObjectKind kind)
{
    std::lock_guard lock(g_objectsLock);
    // Throwing here makes the constructor that called fail, so no object exists that the registry
    // does not know.
    if (!g_objects.insert(object, kind)) throw std::bad_alloc();
}
void unregisterObject(const void* object)
{
    std::lock_guard lock(g_objectsLock);
    (void)g_objects.erase(object);
}
// Compares the address and never reads through it, so it can be asked about a pointer of unknown
// origin. The address has to be registered under this very kind.
bool isObject(const void* object, ObjectKind kind)
{
    std::lock_guard lock(g_objectsLock);
    const ObjectKind* kept = g_objects.find(object);
    return kept != nullptr && *kept == kind;
}

Palette* paletteOf(HPALETTE palette) { return palettes().find(palette); }

ULONG bitsPerPixel(ULONG format) { return BitsOfBitmapFormat(format); }

// Turns a pixel value into 0x00RRGGBB. An index outside the given palette is looked up in the
// default one for the format, and one outside that as well gives black.
ULONG colourOf(const Palette& palette, ULONG format, ULONG pixel)
{
    // Spreads 5, 6 and 5 bits over the full range of 0 to 255, rounding down. 0x8410 holds 16, 32
    // and 16 and gives 131, 129 and 131.
    if (format == BMF_16BPP)
        return ((pixel >> 11 & 0x1F) * 255 / 31) << 16 | ((pixel >> 5 & 0x3F) * 255 / 63) << 8 |
            (pixel & 0x1F) * 255 / 31;
    // Deeper formats already hold the colour in the pixel; only the top byte is dropped.
    if (bitsPerPixel(format) > 8) return pixel & 0xFFFFFF;
    if (palette.mode & PAL_INDEXED && pixel < palette.colours.size()) return palette.colours[pixel] & 0xFFFFFF;
    const Palette& fallback = defaultPalette(format);
    return pixel < fallback.colours.size() ? fallback.colours[pixel] : 0;
}

// The reverse of colourOf: packs the colour for direct formats and picks the nearest palette entry
// for indexed ones. An indexed palette without entries gives 0.
ULONG pixelOf(const Palette& palette, ULONG format, ULONG colour)
{
    // Keeps the upper bits of each component: 0xFF8040 gives 31, 32 and 8, which pack to 0xFC08.
    if (format == BMF_16BPP) return ((colour >> 19 & 0x1F) << 11) | ((colour >> 10 & 0x3F) << 5) | (colour >> 3 & 0x1F);
    if (bitsPerPixel(format) > 8) return colour & 0xFFFFFF;
    const auto& colours = palette.mode & PAL_INDEXED ? palette.colours : defaultPalette(format).colours;
    ULONG best = 0;
    long bestDistance = -1;
    // Stops at the number of values a pixel can hold, so a 1-bit format chooses between the first
    // two entries even when the palette has more.
    for (ULONG i = 0; i < colours.size() && i < (1u << bitsPerPixel(format)); ++i) {
        long dr = long(colours[i] >> 16 & 0xFF) - long(colour >> 16 & 0xFF);
        long dg = long(colours[i] >> 8 & 0xFF) - long(colour >> 8 & 0xFF);
        long db = long(colours[i] & 0xFF) - long(colour & 0xFF);
        long distance = dr * dr + dg * dg + db * db;
        // Squared distance over the three components. For 0x808080 against black and white the
        // distances are 49152 and 48387, so white wins. The strict comparison keeps the lowest
        // index when two are equally near.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void setDevicePdev(HDEV device, DHPDEV pdev)
{
    std::lock_guard lock(g_devicesMutex);
    devices()[device].pdev = pdev;
}
// Null means either an unknown device or one whose pdev has not been set.
DHPDEV devicePdev(HDEV device)
{
    std::lock_guard lock(g_devicesMutex);
    auto it = devices().find(device);
    return it == devices().end() ? nullptr : it->second.pdev;
}
void setDevicePalette(HDEV device, HPALETTE palette)
{
    std::lock_guard lock(g_devicesMutex);
    devices()[device].palette = palette;
}
HPALETTE devicePalette(HDEV device)
{
    std::lock_guard lock(g_devicesMutex);
    auto it = devices().find(device);
    return it == devices().end() ? nullptr : it->second.palette;
}
void forgetDevice(HDEV device)
{
    {
        // The inner block ends the lock before forgetDeviceNames is called, so that call does not
        // run under the device mutex.
        std::lock_guard lock(g_devicesMutex);
        devices().erase(device);
    }
    forgetDeviceNames(device);
}

// Surfaces.

Surface::Surface() : SURFOBJ {}
{
    // A new surface gets its own number at once, so it cannot be confused with an earlier one at
    // the same address.
    iUniq = g_uniq++;
    registerObject(this, kKind);
}
Surface::~Surface()
{
    forgetDrawnSurface(this);
    unregisterObject(this);
}
// To be called after the pixels were altered: a copy kept under the old iUniq no longer matches.
void Surface::changed() { iUniq = g_uniq++; }
// pvScan0 is the top row and lDelta the step to the row below, negative in a bottom-up bitmap. The
// product is widened before multiplying. y is not checked, so the caller must keep it within the
// bitmap.
uint8_t* Surface::row(LONG y) const { return static_cast<uint8_t*>(pvScan0) + ptrdiff_t(y) * lDelta; }

Surface* surfaceOf(HSURF handle) { return surfaces().find(handle); }
HSURF handleOf(const Surface* surface) { return surfaces().handleOf(surface); }

// Looks for the surface's own palette first, then for the device's if the format has at most 8
// bits, then for the default. Handles that no longer resolve are passed over. The result is a
// copy, so it outlasts a deleted palette.
Palette surfacePalette(const SURFOBJ* surface)
{
    if (auto* own = engineObject<Surface>(const_cast<SURFOBJ*>(surface)); own && own->palette)
        if (auto* p = paletteOf(own->palette)) return *p;
    ULONG bits = bitsPerPixel(surface->iBitmapFormat);
    // A device palette counts only when it is indexed, since these pixels are indices.
    if (bits && bits <= 8)
        if (auto* p = paletteOf(devicePalette(surface->hdev)); p && p->mode & PAL_INDEXED) return *p;
    return defaultPalette(surface->iBitmapFormat);
}

// Regions.

std::vector<RECTL> makeRegion(const std::vector<RECTL>& rects)
{
    // Cuts the area into horizontal bands at each distinct top and bottom, and keeps the covered
    // spans per band. {0,0,10,10} with {5,5,15,15} gives the edges 0, 5, 10 and 15 and the
    // rectangles {0,0,10,5}, {0,5,15,10} and {5,10,15,15}. The result does not overlap and runs
    // from top to bottom, then left to right, which the clip enumeration relies on.
    std::vector<LONG> edges;
    for (const auto& r : rects)
        if (!isEmpty(r)) {
            edges.push_back(r.top);
            edges.push_back(r.bottom);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<RECTL> result;
    std::vector<std::pair<LONG, LONG>> previous;
    size_t previousStart = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        LONG top = edges[i], bottom = edges[i + 1];
        std::vector<std::pair<LONG, LONG>> spans;
        // No top or bottom lies inside a band, so a rectangle covers a band fully or not at all.
        for (const auto& r : rects)
            if (!isEmpty(r) && r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<LONG, LONG>> merged;
        for (auto s : spans) {
            // Spans that only touch are joined as well: 0 to 5 and 5 to 9 become 0 to 9. This
            // needs the spans sorted by their left edge.
            if (!merged.empty() && s.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        // A band with the same spans as the one right above it lengthens those rectangles instead
        // of adding new ones. {0,0,10,5} over {0,5,10,10} thus ends as the single {0,0,10,10}.
        if (!merged.empty() && merged == previous && result.size() > previousStart && result.back().bottom == top) {
            for (size_t k = previousStart; k < result.size(); ++k)
                result[k].bottom = bottom;
            continue;
        }
        // Marks where this band's rectangles begin, so that a matching next band can find and
        // lengthen them. An empty band leaves previous empty, which prevents a join across a gap.
        previousStart = result.size();
        for (auto s : merged)
            result.push_back({s.first, top, s.second, bottom});
        previous = std::move(merged);
    }
    return result;
}

static std::atomic<int64_t> g_liveClips {0};

Clip::Clip() : CLIPOBJ {}
{
    registerObject(this, kKind);
    // Counted after registration: if that throws, the destructor does not run, and the count would
    // stay one too high.
    ++g_liveClips;
}
Clip::~Clip()
{
    --g_liveClips;
    unregisterObject(this);
}

size_t EngineControl::liveSurfaces()
{
    auto& table = surfaces();
    std::lock_guard lock(table.mutex);
    return table.entries.size();
}

int64_t EngineControl::liveClips() { return g_liveClips.load(); }

// Gives a clip a new region and brings its public fields in line with it. The new iUniq tells a
// holder of the old number that the clip has changed.
void setClipRegion(Clip& clip, const std::vector<RECTL>& rects)
{
    clip.region = makeRegion(rects);
    clip.iUniq = g_uniq++;
    clip.iMode = TC_RECTANGLES;
    clip.fjOptions = 0;
    // No rectangle is treated like one: the clip is a DC_RECT with empty bounds and so lets
    // nothing through. It is not made trivial, which would mean no clipping.
    if (clip.region.size() <= 1) {
        clip.iDComplexity = DC_RECT;
        clip.iFComplexity = FC_RECT;
        clip.rclBounds = clip.region.empty() ? RECTL {} : clip.region.front();
        return;
    }
    clip.iDComplexity = DC_COMPLEX;
    clip.iFComplexity = FC_COMPLEX;
    RECTL bounds = clip.region.front();
    for (const auto& r : clip.region) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    clip.rclBounds = bounds;
}

// Lists the visible rectangles within bounds, leaving out empty pieces. An empty list means that
// nothing is to be drawn.
std::vector<RECTL> clipRectangles(const CLIPOBJ* clip, const RECTL& bounds)
{
    std::vector<RECTL> result;
    auto add = [&](const RECTL& r) {
        RECTL piece = intersect(r, bounds);
        if (!isEmpty(piece)) result.push_back(piece);
    };
    // No clip and a trivial clip both leave the whole of bounds visible.
    if (!clip || clip->iDComplexity == DC_TRIVIAL) {
        add(bounds);
    } else if (auto* own = engineObject<Clip>(const_cast<CLIPOBJ*>(clip));
               own && clip->iDComplexity == DC_COMPLEX && !own->region.empty()) {
        // rclBounds still limits each rectangle, so a clip whose bounds are narrower than its
        // region shows the smaller area.
        for (const auto& r : own->region)
            add(intersect(r, clip->rclBounds));
    } else {
        // Covers simple rectangles and also clips that are not the engine's own, for which only
        // the bounds are known.
        add(clip->rclBounds);
    }
    return result;
}

// Paths.

Path::Path() : PATHOBJ {} { registerObject(this, kKind); }
Path::~Path() { unregisterObject(this); }

// Appends lines or curves to the current figure. count must be at least 1, which the callers
// check, because the last point becomes the current one.
void Path::addRecord(FLONG flags, const POINTFIX* points, ULONG count)
{
    // After a closed figure, drawing goes on in a new one that starts at the current point, which
    // PATHOBJ_bCloseFigure set to the start of the closed figure.
    if (!figureOpen) {
        figureOpen = true;
        figureEmpty = true;
    }
    Record record;
    // The first record of a figure also carries its start point. A move followed by two line
    // points gives a record of three points; a further call in the same figure stores just its
    // own.
    if (figureEmpty) {
        record.flags = PD_BEGINSUBPATH;
        record.points.push_back(current);
    } else {
        // An enumeration may have marked the last record as the end of the figure; as the figure
        // grows, the mark has to go.
        records.back().flags &= ~PD_ENDSUBPATH;
    }
    record.flags |= flags;
    record.points.reserve(record.points.size() + count);
    for (ULONG i = 0; i < count; ++i)
        record.points.push_back(points[i]);
    current = points[count - 1];
    records.push_back(std::move(record));
    figureEmpty = false;
    cCurves += count;
}

// Turns the records into one list of points per figure, with curves as short lines. A figure
// begins under the same condition as in closedFigures, so the two results match by index.
std::vector<std::vector<POINTFIX>> Path::flattened() const
{
    std::vector<std::vector<POINTFIX>> figures;
    for (const auto& record : records) {
        if (record.flags & PD_BEGINSUBPATH || figures.empty()) figures.emplace_back();
        auto& figure = figures.back();
        size_t i = 0;
        // The start point is not part of a curve, so it is taken before the points are read in
        // threes.
        if (record.flags & PD_BEGINSUBPATH) figure.push_back(record.points[i++]);
        if (record.flags & PD_BEZIERS) {
            // Requires a full set of three points; the start of each curve is the last point
            // already in the figure.
            for (; i + 2 < record.points.size(); i += 3) {
                POINTFIX p0 = figure.empty() ? record.points[i] : figure.back();
                POINTFIX p1 = record.points[i], p2 = record.points[i + 1], p3 = record.points[i + 2];
                // Sixteen steps of repeated interpolation between the control points. The last
                // step has t equal to 1 and lands exactly on p3, so the next curve joins without a
                // gap.
                for (int s = 1; s <= 16; ++s) {
                    double t = s / 16.0;
                    POINTFIX a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
                    POINTFIX d = lerp(a, b, t), e = lerp(b, c, t);
                    figure.push_back(lerp(d, e, t));
                }
            }
        } else {
            figure.insert(figure.end(), record.points.begin() + ptrdiff_t(i), record.points.end());
        }
        // Repeats the first point, so that the closing edge is a segment like the others.
        if (record.flags & PD_CLOSEFIGURE && !figure.empty()) figure.push_back(figure.front());
    }
    return figures;
}

std::vector<bool> Path::closedFigures() const
{
    std::vector<bool> closed;
    for (const auto& record : records) {
        if (record.flags & PD_BEGINSUBPATH || closed.empty()) closed.push_back(false);
        if (record.flags & PD_CLOSEFIGURE) closed.back() = true;
    }
    return closed;
}

// Colour translations, transforms, brushes.

Xlate::Xlate() : XLATEOBJ {} { registerObject(this, kKind); }
Xlate::~Xlate() { unregisterObject(this); }

// Builds a translation between two palettes. An indexed source gets a table with one result per
// entry. A direct source with an indexed target gets neither a table nor a flag, and
// XLATEOBJ_iXlate then works out each colour when asked.
std::unique_ptr<Xlate> makeXlate(const Palette& source, const Palette& target)
{
    auto xlate = std::make_unique<Xlate>();
    xlate->source = source;
    xlate->target = target;
    xlate->iSrcType = static_cast<USHORT>(source.mode);
    xlate->iDstType = static_cast<USHORT>(target.mode);
    xlate->iUniq = g_uniq++;
    // Colours are 0x00RRGGBB here; a target of blue, green and red takes
    // them with red in the low byte.
    const auto inTarget = [&target](ULONG colour) -> ULONG {
        // Searches up to 256 entries of the target for the nearest colour.
        if (target.mode & PAL_INDEXED) return pixelOf(target, BMF_8BPP, colour);
        // Swaps red and blue: 0x112233 becomes 0x332211.
        if (target.mode & PAL_BGR) return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
        return colour;
    };
    if (source.mode & PAL_INDEXED) {
        for (ULONG colour : source.colours)
            xlate->table.push_back(inTarget(colour));
        xlate->flXlate = XO_TABLE;
        xlate->cEntries = static_cast<ULONG>(xlate->table.size());
        // Points into the translation's own vector, so the table must not grow after this line.
        xlate->pulXlate = xlate->table.data();
    } else if (!(target.mode & PAL_INDEXED)) {
        xlate->flXlate = XO_TRIVIAL;
    }
    return xlate;
}

Xform::Xform() : XFORMOBJ {} { registerObject(this, kKind); }
Xform::~Xform() { unregisterObject(this); }

Brush::Brush() : BRUSHOBJ {} { registerObject(this, kKind); }
Brush::~Brush() { unregisterObject(this); }

}  // namespace kv::gdi

using namespace kv::gdi;

// Surfaces.

namespace {

// Creates a bitmap on the caller's memory or on its own zeroed memory, and returns its handle.
// Sides run from 1 to 32768. Each refusal gives null, and the unique_ptr destroys a surface that
// was already begun.
HSURF createBitmapSurface(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits)
{
    if (sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > 0x8000 || sizl.cy > 0x8000) return nullptr;
    ULONG bits = bitsPerPixel(iFormat);
    bool rle = iFormat == BMF_4RLE || iFormat == BMF_8RLE;
    if (!bits && !rle) return nullptr;
    if (!allocationAllowed(AllocKind::eBitmap)) return nullptr;
    auto surface = std::make_unique<Surface>();
    surface->sizlBitmap = sizl;
    surface->iBitmapFormat = iFormat;
    surface->iType = STYPE_BITMAP;
    // Only these two flags are kept; others in fl are dropped.
    surface->fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_USERMEM));
    if (rle) {
        // A run-length bitmap is its data, lWidth bytes of it.
        if (!pvBits || lWidth <= 0) return nullptr;
        // Rows of run-length data have no fixed size, so lDelta stays zero and the rows cannot be
        // addressed by row().
        surface->pvBits = surface->pvScan0 = pvBits;
        surface->cjBits = static_cast<ULONG>(lWidth);
        return surfaces().insert(std::move(surface));
    }
    // Rounds a row up to whole 32-bit units: 33 pixels of 1 bit take 8 bytes, 3 pixels of 24 bits
    // take 12. The product is formed in 64 bits.
    LONG rowBytes = static_cast<LONG>((uint64_t(sizl.cx) * bits + 31) / 32 * 4);
    // lWidth can make the rows longer but not shorter than the pixels need.
    if (lWidth > rowBytes) rowBytes = lWidth;
    surface->cjBits = static_cast<ULONG>(rowBytes) * static_cast<ULONG>(sizl.cy);
    if (pvBits) {
        // The memory stays the caller's. It has to hold cjBits bytes and outlive the surface,
        // which does not free it.
        surface->pvBits = pvBits;
    } else {
        surface->storage.reset(new (std::nothrow) uint8_t[surface->cjBits]);
        if (!surface->storage) return nullptr;
        std::memset(surface->storage.get(), 0, surface->cjBits);
        surface->pvBits = surface->storage.get();
    }
    auto* base = static_cast<uint8_t*>(surface->pvBits);
    if (fl & BMF_TOPDOWN) {
        surface->pvScan0 = base;
        surface->lDelta = rowBytes;
    } else {
        // In a bottom-up bitmap the top row lies last in memory. Three rows of 8 bytes put pvScan0
        // at base + 16 with an lDelta of -8, so row 2 is at base.
        surface->pvScan0 = base + ptrdiff_t(sizl.cy - 1) * rowBytes;
        surface->lDelta = -rowBytes;
    }
    return surfaces().insert(std::move(surface));
}

}  // namespace

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits)
{
    return static_cast<HBITMAP>(createBitmapSurface(sizl, lWidth, iFormat, fl, pvBits));
}

// A device surface has no bits here: pvScan0 stays null, and EngEraseSurface, for one, refuses it.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat)
{
    serviceEntered("EngCreateDeviceSurface");
    if (sizl.cx <= 0 || sizl.cy <= 0 || !allocationAllowed(AllocKind::eBitmap)) return nullptr;
    auto surface = std::make_unique<Surface>();
    surface->dhsurf = dhsurf;
    surface->sizlBitmap = sizl;
    surface->iBitmapFormat = iFormatCompat;
    surface->iType = STYPE_DEVICE;
    return surfaces().insert(std::move(surface));
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks)
{
    serviceEntered("EngAssociateSurface");
    Surface* surface = surfaceOf(hsurf);
    if (!surface) return FALSE;
    surface->hdev = hdev;
    // Copied at this moment; a pdev set for the device later does not reach surfaces already
    // associated.
    surface->dhpdev = devicePdev(hdev);
    surface->hooks = flHooks;
    return TRUE;
}

// The surface is destroyed with its handle, so pointers from EngLockSurface must no longer be used
// after this.
BOOL EngDeleteSurface(HSURF hsurf) { return surfaces().erase(hsurf) ? TRUE : FALSE; }

// Returns the surface itself, not a copy, and null for an unknown handle. The count is given back
// by EngUnlockSurface.
SURFOBJ* EngLockSurface(HSURF hsurf)
{
    Surface* surface = surfaceOf(hsurf);
    if (surface) ++surface->locks;
    return surface;
}

void EngUnlockSurface(SURFOBJ* pso)
{
    // A pointer that is not one of the engine's surfaces is ignored, and an extra unlock does not
    // take the count below zero.
    if (auto* surface = engineObject<Surface>(pso); surface && surface->locks > 0) --surface->locks;
}

BOOL EngMarkBandingSurface(HSURF hsurf)
{
    Surface* surface = surfaceOf(hsurf);
    if (!surface) return FALSE;
    surface->banding = true;
    return TRUE;
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor)
{
    if (!pso || !prcl || !pso->pvScan0 || !bitsPerPixel(pso->iBitmapFormat)) return FALSE;
    // Cut to the bitmap, so a rectangle that reaches outside writes no pixel beyond the edges.
    RECTL area = intersect(*prcl, {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy});
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            setPixel(pso, x, y, iColor);
    // The pixels were written directly, so the surface needs a new iUniq.
    if (auto* surface = engineObject<Surface>(pso)) surface->changed();
    noteErasedSurface(pso);
    return TRUE;
}

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG, FLONG, FLONG)
{
    serviceEntered("EngCreatePalette");
    if (!allocationAllowed(AllocKind::ePalette)) return nullptr;
    // An indexed palette needs between 1 and 65536 colours and an array to take them from. A
    // direct one needs neither, and its three masks are not used.
    if (iMode & PAL_INDEXED && (cColors == 0 || cColors > 65536 || !pulColors)) return nullptr;
    auto palette = std::make_unique<Palette>();
    palette->mode = iMode;
    // The colours are copied, so the caller's array may go after the call.
    if (iMode & PAL_INDEXED) palette->colours.assign(pulColors, pulColors + cColors);
    return palettes().insert(std::move(palette));
}

// Surfaces and devices refer to a palette by handle. Once it is deleted the handle finds nothing,
// and surfacePalette goes on to its next choice.
BOOL EngDeletePalette(HPALETTE hpal) { return palettes().erase(hpal) ? TRUE : FALSE; }

// Clips.

CLIPOBJ* EngCreateClip()
{
    if (!allocationAllowed(AllocKind::eClip)) return nullptr;
    auto* clip = new (std::nothrow) Clip();
    return clip;
}

void EngDeleteClip(CLIPOBJ* pco)
{
    Clip* clip = engineObject<Clip>(pco);
    // A clip marked callOwned belongs to a call in progress and is not the caller's to delete;
    // such a request is ignored.
    if (clip && !clip->callOwned) delete clip;
}

// Prepares the list that CLIPOBJ_bEnum hands out, and starts it from the beginning. With bAll the
// rectangles come whole; without it they are cut to rclBounds, and those left empty are dropped.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG, ULONG iDirection, ULONG cLimit)
{
    Clip* clip = engineObject<Clip>(pco);
    if (!clip) return 0;
    clip->pending.clear();
    clip->next = 0;
    if (pco->iDComplexity == DC_COMPLEX && !clip->region.empty()) {
        for (const auto& r : clip->region) {
            RECTL piece = bAll ? r : intersect(r, pco->rclBounds);
            if (!isEmpty(piece)) clip->pending.push_back(piece);
        }
    } else if (!isEmpty(pco->rclBounds)) {
        clip->pending.push_back(pco->rclBounds);
    }
    auto& list = clip->pending;
    // The region is already ordered from top to bottom and left to right, so that direction needs
    // no sort. This one reverses the bands; being stable, it keeps left to right within a band.
    if (iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP) {
        std::stable_sort(list.begin(), list.end(), [](const RECTL& a, const RECTL& b) { return a.top > b.top; });
    }
    if (iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP) {
        // Orders each band from right to left, and the bands by the vertical direction asked for.
        // For CD_LEFTDOWN, lefts of 0 and 20 in the top band come as 20, then 0, before any lower
        // band.
        std::stable_sort(list.begin(), list.end(), [&](const RECTL& a, const RECTL& b) {
            return a.top == b.top ? a.left > b.left : (iDirection == CD_LEFTUP ? a.top > b.top : a.top < b.top);
        });
    }
    ULONG count = static_cast<ULONG>(list.size());
    // More rectangles than the limit are reported as 0xFFFFFFFF. The list stays complete, so the
    // enumeration works all the same.
    return cLimit && count > cLimit ? 0xFFFFFFFFu : count;
}

// Fills the buffer with as many rectangles as fit and goes on from there at the next call. The
// result says whether more remain, so the last batch comes with FALSE and still has to be used.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul)
{
    Clip* clip = engineObject<Clip>(pco);
    auto* out = reinterpret_cast<ENUMRECTS*>(pul);
    if (!out || cj < sizeof(ULONG)) return FALSE;
    out->c = 0;
    if (!clip) return FALSE;
    size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    while (out->c < room && clip->next < clip->pending.size())
        out->arcl[out->c++] = clip->pending[clip->next++];
    return clip->next < clip->pending.size() ? TRUE : FALSE;
}

// Returns a new path with one closed figure per visible rectangle; the caller deletes it with
// EngDeletePath.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco)
{
    if (!pco) return nullptr;
    PATHOBJ* path = EngCreatePath();
    if (!path) return nullptr;
    // The largest whole coordinate that still fits 32 bits after the shift to sixteenths below:
    // 0x7FFFFFF times 16 is 2147483632.
    RECTL everything {-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
    for (const auto& r : clipRectangles(pco, everything)) {
        // Three corners are enough: the move supplies the top left one and closing the figure
        // draws the last edge.
        POINTFIX corners[3] = {{r.right << 4, r.top << 4}, {r.right << 4, r.bottom << 4}, {r.left << 4, r.bottom << 4}};
        PATHOBJ_bMoveTo(path, {r.left << 4, r.top << 4});
        PATHOBJ_bPolyLineTo(path, corners, 3);
        PATHOBJ_bCloseFigure(path);
    }
    return path;
}

// Paths.

PATHOBJ* EngCreatePath()
{
    if (!allocationAllowed(AllocKind::ePath)) return nullptr;
    return new (std::nothrow) Path();
}

void EngDeletePath(PATHOBJ* ppo)
{
    Path* path = engineObject<Path>(ppo);
    if (path && !path->callOwned) delete path;
}

void PATHOBJ_vEnumStart(PATHOBJ* ppo)
{
    if (Path* path = engineObject<Path>(ppo)) {
        path->next = 0;
        // Marks the end of a figure still being drawn, so that the reader sees it finished.
        // addRecord takes the mark away if the figure grows later.
        if (path->figureOpen && !path->figureEmpty) path->records.back().flags |= PD_ENDSUBPATH;
    }
}

// Hands out one record per call. The points are the path's own storage, valid until the path is
// changed or deleted. FALSE accompanies the last record as well, so the caller has to look at
// count before stopping; with nothing left count is 0.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd)
{
    Path* path = engineObject<Path>(ppo);
    if (!ppd) return FALSE;
    *ppd = {};
    if (!path || path->next >= path->records.size()) return FALSE;
    auto& record = path->records[path->next++];
    ppd->flags = record.flags;
    ppd->count = static_cast<ULONG>(record.points.size());
    ppd->pptfx = record.points.data();
    return path->next < path->records.size() ? TRUE : FALSE;
}

// Takes the bounds of all stored points, including control points, so a curve's box can be larger
// than the curve. The edges lie on the outermost points, and an empty path gives zeros.
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx)
{
    if (!prectfx) return;
    *prectfx = {};
    Path* path = engineObject<Path>(ppo);
    if (!path) return;
    bool first = true;
    for (const auto& record : path->records)
        for (auto p : record.points) {
            if (first) {
                *prectfx = {p.x, p.y, p.x, p.y};
                first = false;
            }
            prectfx->xLeft = std::min(prectfx->xLeft, p.x);
            prectfx->yTop = std::min(prectfx->yTop, p.y);
            prectfx->xRight = std::max(prectfx->xRight, p.x);
            prectfx->yBottom = std::max(prectfx->yBottom, p.y);
        }
}

// Ends the former figure without closing it and begins a new one. No record is made until
// something is drawn, so two moves in a row leave no trace of the first.
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx)
{
    Path* path = engineObject<Path>(ppo);
    if (!path) return FALSE;
    if (path->figureOpen && !path->figureEmpty) path->records.back().flags |= PD_ENDSUBPATH;
    path->current = ptfx;
    path->figureOpen = true;
    path->figureEmpty = true;
    return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx)
{
    Path* path = engineObject<Path>(ppo);
    if (!path || !pptfx || cptfx == 0) return FALSE;
    path->addRecord(0, pptfx, cptfx);
    return TRUE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx)
{
    Path* path = engineObject<Path>(ppo);
    // Each curve takes two control points and an end point, hence a multiple of three.
    if (!path || !pptfx || cptfx == 0 || cptfx % 3) return FALSE;
    path->addRecord(PD_BEZIERS, pptfx, cptfx);
    path->fl |= PO_BEZIERS;
    return TRUE;
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo)
{
    Path* path = engineObject<Path>(ppo);
    // A figure without a line or curve cannot be closed, nor can one be closed twice.
    if (!path || !path->figureOpen || path->figureEmpty) return FALSE;
    auto& record = path->records.back();
    record.flags |= PD_ENDSUBPATH | PD_CLOSEFIGURE;
    size_t start = path->records.size() - 1;
    // The first record of each figure carries PD_BEGINSUBPATH, so this search stops at the latest
    // at record 0.
    while (!(path->records[start].flags & PD_BEGINSUBPATH))
        --start;
    path->current = path->records[start].points.front();
    path->figureOpen = false;
    return TRUE;
}

// Works out the visible parts of each line in advance, for PATHOBJ_bEnumClipLines to hand out. It
// walks each segment pixel by pixel along its longer axis and collects the positions inside the
// clip as runs, counted from the segment's start.
void PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ* pso, LINEATTRS*)
{
    Path* path = engineObject<Path>(ppo);
    if (!path) return;
    path->clipLines.clear();
    path->nextLine = path->nextRun = 0;
    RECTL bounds = pso ? RECTL {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy}
                       : RECTL {-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
    std::vector<RECTL> visible = clipRectangles(pco, bounds);
    auto inside = [&](LONG x, LONG y) {
        for (const auto& r : visible)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    for (const auto& figure : path->flattened())
        for (size_t i = 0; i + 1 < figure.size(); ++i) {
            POINTFIX a = figure[i], b = figure[i + 1];
            int64_t dx = b.x - a.x, dy = b.y - a.y;
            int64_t major = std::max(std::llabs(dx), std::llabs(dy));
            // A segment of no length has no direction, and major is divided by below.
            if (major == 0) continue;
            Path::ClipLine line {a, b, {}};
            // Coordinates are in sixteenths of a pixel: a length of 80 is 5 pixels, and with both
            // ends included k goes from 0 to 5.
            LONG pixels = static_cast<LONG>(major / 16);
            for (LONG k = 0; k <= pixels; ++k) {
                // Moves k pixels along the longer axis and the matching share along the other,
                // then drops the fraction. From 0 to 80 with k at 3, 80 * 48 / 80 is 48, which is
                // pixel 3.
                LONG x = static_cast<LONG>((a.x + dx * k * 16 / major) >> 4);
                LONG y = static_cast<LONG>((a.y + dy * k * 16 / major) >> 4);
                if (!inside(x, y)) continue;
                // Neighbouring positions lengthen the run; a gap starts a new one. Visible
                // positions 2, 3, 4 and 7 give the runs 2 to 4 and 7 to 7.
                if (!line.runs.empty() && line.runs.back().iStop == k - 1)
                    line.runs.back().iStop = k;
                else
                    line.runs.push_back({k, k});
            }
            if (!line.runs.empty()) path->clipLines.push_back(std::move(line));
        }
}

// Returns one line per call with as many of its runs as fit in cb. If some are left, the next call
// gives the same end points with the following runs. As in the other enumerations, the last piece
// comes with FALSE.
BOOL PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cb, CLIPLINE* pcl)
{
    Path* path = engineObject<Path>(ppo);
    if (!pcl || cb < sizeof(CLIPLINE)) return FALSE;
    pcl->c = 0;
    if (!path || path->nextLine >= path->clipLines.size()) return FALSE;
    const auto& line = path->clipLines[path->nextLine];
    pcl->ptfxA = line.a;
    pcl->ptfxB = line.b;
    pcl->lStyleState = 0;
    size_t room = (cb - offsetof(CLIPLINE, arun)) / sizeof(RUN);
    while (pcl->c < room && path->nextRun < line.runs.size())
        pcl->arun[pcl->c++] = line.runs[path->nextRun++];
    if (path->nextRun >= line.runs.size()) {
        ++path->nextLine;
        path->nextRun = 0;
    }
    return path->nextLine < path->clipLines.size() ? TRUE : FALSE;
}

// Brushes.

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj)
{
    Brush* brush = engineObject<Brush>(pbo);
    if (!brush || cj == 0 || !allocationAllowed(AllocKind::eBrush)) return nullptr;
    // Frees the brush's earlier realisation, so pointers to it end here. The new memory is zeroed
    // and belongs to the brush; if it cannot be had, pvRbrush becomes null.
    brush->realised.reset(new (std::nothrow) uint8_t[cj]());
    brush->pvRbrush = brush->realised.get();
    return brush->pvRbrush;
}

// Returns the realisation the brush has, or calls the realize callback to make one. The callback
// has to leave it in pvRbrush, as BRUSHOBJ_pvAllocRbrush does; reporting success without that
// still gives null.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo)
{
    if (!pbo) return nullptr;
    if (pbo->pvRbrush) return pbo->pvRbrush;
    Brush* brush = engineObject<Brush>(pbo);
    if (!brush || !brush->realize) return nullptr;
    // An exception from the callback counts as a failed realisation and does not pass into the
    // caller.
    try {
        if (!brush->realize(pbo, brush->target, brush->pattern, nullptr, brush->patternXlate, brush->hatch))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return pbo->pvRbrush;
}

// A solid brush of the engine's answers the colour it was made of, also when
// it is drawn dithered (its index then none); any other brush its index.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo)
{
    // 0xFFFFFFFF stands for no solid colour, here and in solidColour.
    if (pbo == nullptr) return 0xFFFFFFFFu;
    const Brush* brush = engineObject<Brush>(pbo);
    return brush != nullptr && brush->solidColour != 0xFFFFFFFFu ? brush->solidColour : pbo->iSolidColor;
}

// Colour translations.

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor)
{
    if (!pxlo || pxlo->flXlate & XO_TRIVIAL) return iColor;
    // An index past the end of the table gives 0 rather than a read beyond it.
    if (const ULONG* table = XLATEOBJ_piVector(pxlo)) return iColor < pxlo->cEntries ? table[iColor] : 0;
    // Reached without a table, as when the source is direct. The colour is cut to 24 bits and
    // matched to the nearest entry of the target.
    if (Xlate* xlate = engineObject<Xlate>(pxlo))
        return pixelOf(xlate->target, BMF_8BPP, colourOf(xlate->source, BMF_24BPP, iColor));
    return iColor;
}

// The translation's table: the caller's own, or the one the engine made for
// a translation that offers none.
ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo)
{
    if (!pxlo || !(pxlo->flXlate & XO_TABLE)) return nullptr;
    if (pxlo->pulXlate) return pxlo->pulXlate;
    Xlate* xlate = engineObject<Xlate>(pxlo);
    return xlate && !xlate->table.empty() ? xlate->table.data() : nullptr;
}

ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal)
{
    Xlate* xlate = engineObject<Xlate>(pxlo);
    if (!xlate) return 0;
    const auto& colours = iPal == XO_SRCPALETTE ? xlate->source.colours : xlate->target.colours;
    // Without a buffer the call answers how many colours there are, so a caller can ask first and
    // then fetch. A direct palette has none and gives 0.
    if (!pPal) return static_cast<ULONG>(colours.size());
    ULONG n = std::min<ULONG>(cPal, static_cast<ULONG>(colours.size()));
    std::copy_n(colours.begin(), n, pPal);
    return n;
}

// Transforms and real numbers.

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform)
{
    Xform* x = engineObject<Xform>(pxo);
    if (!x) return GX_IDENTITY;
    // Filled in before the kind is decided, so the caller gets the matrix for an identity too.
    if (pxform) *pxform = {float(x->m11), float(x->m12), float(x->m21), float(x->m22), float(x->dx), float(x->dy)};
    // Tests from the most general kind down and names the first that applies: a matrix that
    // doubles and also shifts is GX_SCALE, not GX_OFFSET.
    if (x->m12 != 0 || x->m21 != 0) return GX_GENERAL;
    if (x->m11 != 1 || x->m22 != 1) return GX_SCALE;
    return x->dx != 0 || x->dy != 0 ? GX_OFFSET : GX_IDENTITY;
}

ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pfxo)
{
    Xform* x = engineObject<Xform>(pxo);
    if (x && pfxo) {
        setFloat(&pfxo->eM11, x->m11);
        setFloat(&pfxo->eM12, x->m12);
        setFloat(&pfxo->eM21, x->m21);
        setFloat(&pfxo->eM22, x->m22);
        setFloat(&pfxo->eDx, x->dx);
        setFloat(&pfxo->eDy, x->dy);
    }
    // The kind is returned even when no record was asked for; the null keeps the other call from
    // writing a matrix.
    return XFORMOBJ_iGetXform(pxo, nullptr);
}

// Applies the matrix or its inverse to an array of points, with fixed-point input or output where
// the mode asks for it. With m11 and m22 at 2 and dx at 10, an x of 5 becomes 20, or 320 for
// XF_LTOFX; the inverse takes 20 back to 5.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut)
{
    Xform* x = engineObject<Xform>(pxo);
    if (!x || !pvIn || !pvOut || iMode > XF_INV_FXTOL) return FALSE;
    bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
    double det = x->m11 * x->m22 - x->m12 * x->m21;
    // A matrix with a zero determinant has no inverse, and det is a divisor below.
    if (inverse && det == 0) return FALSE;
    double inScale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
    double outScale = iMode == XF_LTOFX ? 16.0 : 1.0;
    auto* in = static_cast<const POINTL*>(pvIn);
    auto* out = static_cast<POINTL*>(pvOut);
    for (ULONG i = 0; i < cPoints; ++i) {
        // Both coordinates are read before the result is written, so pvIn and pvOut may be the
        // same array.
        double px = in[i].x * inScale, py = in[i].y * inScale, rx, ry;
        if (inverse) {
            // The shift was added last going forward, so it has to come off first going back.
            px -= x->dx;
            py -= x->dy;
            rx = (px * x->m22 - py * x->m21) / det;
            ry = (py * x->m11 - px * x->m12) / det;
        } else {
            rx = px * x->m11 + py * x->m21 + x->dx;
            ry = px * x->m12 + py * x->m22 + x->dy;
        }
        out[i] = {static_cast<LONG>(std::lround(rx * outScale)), static_cast<LONG>(std::lround(ry * outScale))};
    }
    return TRUE;
}

void FLOATOBJ_SetFloat(FLOATOBJ* pf, FLOATL f) { setFloat(pf, f); }
void FLOATOBJ_SetLong(FLOATOBJ* pf, LONG l) { setFloat(pf, l); }
FLOATL FLOATOBJ_GetFloat(FLOATOBJ* pf) { return static_cast<FLOATL>(floatOf(pf)); }
LONG FLOATOBJ_GetLong(FLOATOBJ* pf)
{
    // Cuts toward zero, so -2.7 gives -2.
    double d = std::trunc(floatOf(pf));
    // Written as a negation so that a NaN, for which each comparison is false, ends here and is
    // never cast. Values out of range stop at the nearest limit.
    if (!(d > -2147483648.0)) return INT32_MIN;
    return d < 2147483647.0 ? static_cast<LONG>(d) : INT32_MAX;
}
// Both operands are read before the result is stored, so pf and pf1 may be the same object, which
// then doubles.
void FLOATOBJ_Add(FLOATOBJ* pf, FLOATOBJ* pf1) { setFloat(pf, floatOf(pf) + floatOf(pf1)); }
void FLOATOBJ_AddFloat(FLOATOBJ* pf, FLOATL f) { setFloat(pf, floatOf(pf) + f); }
void FLOATOBJ_AddLong(FLOATOBJ* pf, LONG l) { setFloat(pf, floatOf(pf) + l); }
void FLOATOBJ_Sub(FLOATOBJ* pf, FLOATOBJ* pf1) { setFloat(pf, floatOf(pf) - floatOf(pf1)); }
void FLOATOBJ_Mul(FLOATOBJ* pf, FLOATOBJ* pf1) { setFloat(pf, floatOf(pf) * floatOf(pf1)); }
void FLOATOBJ_MulFloat(FLOATOBJ* pf, FLOATL f) { setFloat(pf, floatOf(pf) * f); }
void FLOATOBJ_MulLong(FLOATOBJ* pf, LONG l) { setFloat(pf, floatOf(pf) * l); }
// A zero divisor is not refused: IEEE arithmetic gives an infinity or a NaN, which
// FLOATOBJ_GetLong later turns into one of its limits.
void FLOATOBJ_Div(FLOATOBJ* pf, FLOATOBJ* pf1) { setFloat(pf, floatOf(pf) / floatOf(pf1)); }
void FLOATOBJ_DivLong(FLOATOBJ* pf, LONG l) { setFloat(pf, floatOf(pf) / l); }
void FLOATOBJ_Neg(FLOATOBJ* pf) { setFloat(pf, -floatOf(pf)); }
// An exact comparison without tolerance. A NaN is equal to nothing, itself included, and
// FLOATOBJ_LessThan is false for it as well.
BOOL FLOATOBJ_Equal(FLOATOBJ* pf, FLOATOBJ* pf1) { return floatOf(pf) == floatOf(pf1); }
BOOL FLOATOBJ_LessThan(FLOATOBJ* pf, FLOATOBJ* pf1) { return floatOf(pf) < floatOf(pf1); }
