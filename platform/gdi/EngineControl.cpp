/*
 * Holds one process-wide set of test switches and records for the graphics engine. Setters on
 * EngineControl arm refused allocations, a thrown service failure or an abort answer, and the free
 * functions allocationAllowed, serviceEntered and engineAbortAnswer consult them. In the other
 * direction, drawing and erasing mark surfaces as touched, and captureDrawnBitmaps turns the
 * marked ones into numbered PNG files once a directory is set. Allocation counters and the
 * poisoning flag are atomics; everything else sits behind a single mutex. Since all of it outlives
 * any one run, reset puts every value back to its default.
 */
#include "platform/gdi/EngineControl.h"

#include "platform/dc/DeviceContext.h"

#include "platform/gdi/EngineObjects.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>

namespace kv::gdi {
namespace {

// Read at every allocation and every object a call is handed, without the
// mutex; the mutex orders the changes of the planted failures. Constant-
// initialised, so that no reader first checks whether it was made.
struct CountedState {
    // Refused requests are counted as well as granted ones.
    std::array<std::atomic<uint32_t>, size_t(AllocKind::eCount)> counts {};
    std::array<std::atomic<uint32_t>, size_t(AllocKind::eCount)> failAt {};
    std::array<std::atomic<uint32_t>, size_t(AllocKind::eCount)> failCount {};
    std::atomic<bool> poisoning {true};
};
constinit CountedState g_counted;

// The mutex guards every other member and is not recursive, so a function holding it must not call
// another one here that locks it.
struct ControlState {
    std::mutex mutex;
    ULONG engineVersion = ENGINE_VERSION_NT5;
    ULONG enableRecordSize = sizeof(DRVENABLEDATA);
    std::string throwIn;
    bool abort = false;
    uint32_t answersBeforeAbort = 0;  // FALSE answers left before abort turns on; 0: none pending
    std::filesystem::path fontDirectory = "/usr/share/fonts/truetype/dejavu";
    std::vector<std::string> drawingCalls;
    std::filesystem::path bandDirectory;
    std::vector<std::filesystem::path> bands;
    std::vector<EngineControl::BandPlace> places;
    size_t pagesSent = 0;
    // Raw pointers, not owned: a surface has to leave the set through forgetDrawnSurface before it
    // is destroyed, or the next capture would look at a dangling address.
    std::set<SURFOBJ*> drawn;
};

// Built on the first call, which the language makes thread-safe, so code running during static
// initialisation can already use it.
ControlState& state()
{
    static ControlState s;
    return s;
}

}  // namespace

// The local time lives with the services that use it; these reach it.
void resetServiceFaults();
void setLocalTimeOverride(const std::optional<ENG_TIME_FIELDS>& time);

void EngineControl::reset()
{
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        for (size_t kind = 0; kind < g_counted.counts.size(); ++kind) {
            g_counted.counts[kind] = 0;
            g_counted.failAt[kind] = 0;
            g_counted.failCount[kind] = 0;
        }
        s.engineVersion = ENGINE_VERSION_NT5;
        s.enableRecordSize = sizeof(DRVENABLEDATA);
        s.throwIn.clear();
        s.abort = false;
        s.answersBeforeAbort = 0;
        g_counted.poisoning = true;
        s.fontDirectory = "/usr/share/fonts/truetype/dejavu";
        s.drawingCalls.clear();
        s.bandDirectory.clear();
        s.bands.clear();
        s.places.clear();
        s.pagesSent = 0;
        s.drawn.clear();
    }
    // Called after the block has released the mutex, so neither reset runs while this state is
    // locked.
    resetServiceFaults();
    resetNativeImage();
}

void EngineControl::failAllocation(AllocKind kind, uint32_t nth, uint32_t count)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The caller's `nth` is relative to now, while the stored number is absolute. With 10 requests
    // counted, nth 3 and count 2 store 13 and 2: requests 11 and 12 pass, 13 and 14 are refused,
    // 15 passes again. An nth of 0 disarms the failure.
    g_counted.failAt[size_t(kind)] = nth ? g_counted.counts[size_t(kind)] + nth : 0;
    g_counted.failCount[size_t(kind)] = nth ? count : 0;
}

uint32_t EngineControl::allocations(AllocKind kind) { return g_counted.counts[size_t(kind)].load(); }

bool allocationAllowed(AllocKind kind)
{
    // fetch_add gives each request its own number even when threads race, so no two of them can
    // both be the nth.
    const uint32_t n = g_counted.counts[size_t(kind)].fetch_add(1) + 1;
    const uint32_t from = g_counted.failAt[size_t(kind)].load();
    // The test n < from must come before the subtraction, which is unsigned and would wrap for
    // earlier requests.
    return from == 0 || n < from || n - from >= g_counted.failCount[size_t(kind)].load();
}

void EngineControl::setLocalTime(const std::optional<ENG_TIME_FIELDS>& time) { setLocalTimeOverride(time); }

void EngineControl::setEngineVersion(ULONG version)
{
    std::lock_guard lock(state().mutex);
    state().engineVersion = version;
}
ULONG EngineControl::engineVersion()
{
    std::lock_guard lock(state().mutex);
    return state().engineVersion;
}

void EngineControl::setEnableRecordSize(ULONG size)
{
    std::lock_guard lock(state().mutex);
    state().enableRecordSize = size;
}
ULONG EngineControl::enableRecordSize()
{
    std::lock_guard lock(state().mutex);
    return state().enableRecordSize;
}

void EngineControl::throwInService(const std::string& service)
{
    std::lock_guard lock(state().mutex);
    state().throwIn = service;
}

void serviceEntered(const char* service)
{
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (s.throwIn.empty() || s.throwIn != service) return;
        // Disarmed before throwing, so the failure happens once and a retry of the same service
        // goes through.
        s.throwIn.clear();
    }
    throw std::runtime_error(std::string("a fault injected into ") + service);
}

void EngineControl::setAbort(bool abort)
{
    std::lock_guard lock(state().mutex);
    state().abort = abort;
    // Drops a pending countdown, which would otherwise overwrite the flag at the next answer.
    state().answersBeforeAbort = 0;
}

void EngineControl::setAbortAfter(uint32_t answers)
{
    std::lock_guard lock(state().mutex);
    state().abort = answers == 0;
    state().answersBeforeAbort = answers;
}

void EngineControl::setFontDirectory(std::filesystem::path directory)
{
    std::lock_guard lock(state().mutex);
    state().fontDirectory = std::move(directory);
}
std::filesystem::path EngineControl::fontDirectory()
{
    std::lock_guard lock(state().mutex);
    // Returned as a copy made under the lock; a reference would be read after the lock is gone.
    return state().fontDirectory;
}

FLONG EngineControl::surfaceHooks(const SURFOBJ* surface)
{
    const Surface* own = engineObject<Surface>(const_cast<SURFOBJ*>(surface));
    return own ? own->hooks : 0;
}

bool EngineControl::bandingSurface(const SURFOBJ* surface)
{
    const Surface* own = engineObject<Surface>(const_cast<SURFOBJ*>(surface));
    return own && own->banding;
}

std::vector<std::string> EngineControl::drawingCalls()
{
    std::lock_guard lock(state().mutex);
    return state().drawingCalls;
}

void EngineControl::setBandCaptureDirectory(std::filesystem::path directory)
{
    std::lock_guard lock(state().mutex);
    state().bandDirectory = std::move(directory);
}
std::vector<std::filesystem::path> EngineControl::capturedBands()
{
    std::lock_guard lock(state().mutex);
    return state().bands;
}
std::vector<EngineControl::BandPlace> EngineControl::capturedBandPlaces()
{
    std::lock_guard lock(state().mutex);
    return state().places;
}

void EngineControl::setPoisoning(bool on) { g_counted.poisoning = on; }
bool EngineControl::poisoning() { return g_counted.poisoning.load(); }

bool engineAbortAnswer()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.answersBeforeAbort == 0) return s.abort;
    // The call that uses up the countdown still answers false. After setAbortAfter(2) two calls
    // answer false, the second one turning the flag on, and the third answers true.
    s.abort = --s.answersBeforeAbort == 0;
    return false;
}

void recordDrawing(const std::string& line, SURFOBJ* target)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.drawingCalls.push_back(line);
    if (target && engineObject<Surface>(target)) s.drawn.insert(target);
}

void forgetDrawnSurface(SURFOBJ* surface)
{
    std::lock_guard lock(state().mutex);
    state().drawn.erase(surface);
}

// Marks the surface without adding a line to the drawing calls, so a band that was only erased is
// still captured.
void noteErasedSurface(SURFOBJ* surface)
{
    std::lock_guard lock(state().mutex);
    if (engineObject<Surface>(surface)) state().drawn.insert(surface);
}

void notePageSent()
{
    std::lock_guard lock(state().mutex);
    ++state().pagesSent;
}

void captureDrawnBitmaps(POINTL origin)
{
    auto& s = state();
    std::set<SURFOBJ*> drawn;
    std::filesystem::path directory;
    {
        std::lock_guard lock(s.mutex);
        // Taken out even when no directory is set, so that marks from one capture never reach the
        // next. The set is ordered by address, hence files of one capture are not numbered in
        // drawing order.
        drawn.swap(s.drawn);
        directory = s.bandDirectory;
    }
    if (directory.empty()) return;
    for (SURFOBJ* surface : drawn) {
        if (!engineObject<Surface>(surface)) continue;
        char name[32];
        std::lock_guard lock(s.mutex);
        // The number comes from the bands already saved, so a surface that could not be written
        // leaves no gap: the next one takes its name.
        std::snprintf(name, sizeof name, "band%04zu.png", s.bands.size() + 1);
        auto file = directory / name;
        if (writeSurfacePng(surface, file)) {
            s.bands.push_back(file);
            // The page value is the count of pages sent before this capture, 0 until the first
            // notePageSent.
            s.places.push_back({file, s.pagesSent, origin});
        }
    }
}

std::vector<uint32_t> surfaceRgb(const SURFOBJ* surface)
{
    std::vector<uint32_t> pixels;
    // An empty result stands for no surface, no bits in memory or a format without a pixel size.
    if (!surface || !surface->pvScan0 || !bitsPerPixel(surface->iBitmapFormat)) return pixels;
    Palette palette = surfacePalette(surface);
    pixels.reserve(size_t(surface->sizlBitmap.cx) * size_t(surface->sizlBitmap.cy));
    for (LONG y = 0; y < surface->sizlBitmap.cy; ++y)
        for (LONG x = 0; x < surface->sizlBitmap.cx; ++x)
            pixels.push_back(colourOf(palette, surface->iBitmapFormat, getPixel(surface, x, y)));
    return pixels;
}

bool writeSurfacePng(const SURFOBJ* surface, const std::filesystem::path& file)
{
    std::vector<uint32_t> pixels = surfaceRgb(surface);
    // Also covers a null surface, which is dereferenced below for its size.
    if (pixels.empty()) return false;
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint32_t pixel : pixels)
        rgb.insert(rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
    return kv::dc::saveRgbPng(uint32_t(surface->sizlBitmap.cx), uint32_t(surface->sizlBitmap.cy), rgb, file);
}

}  // namespace kv::gdi
