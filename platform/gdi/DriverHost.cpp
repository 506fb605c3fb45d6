/*
 * Hosts a Windows-style printer driver: loads its library and entry table, then takes a device
 * context through enabling, documents, pages and drawing. m_state moves from eNew through eEnabled
 * and eInDocument to eInPage and back, and the calls that depend on it lock m_mutex first. A
 * drawing call goes to execute, which builds the clip, brushes, paths and sources, calls the
 * hooked driver entry or the engine's own routine, and then ends the arena. On a banding surface
 * draw stores the calls in m_journal, and sendPage replays them for each band.
 */
#include "platform/gdi/DriverHost.h"

#include "platform/files/PrintableName.h"
#include "platform/files/ReadScope.h"
#include "platform/gdi/Halftone.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>
#include <unordered_map>

#ifdef KV_SANITIZED
#include <sanitizer/asan_interface.h>
#endif

namespace kv::gdi {
namespace {

constexpr uint8_t kPoison = 0xDD;
constexpr size_t kAlignment = 16;
// The largest pixel coordinate a 28.4 fixed-point number holds.
constexpr LONG kMaxFixPixels = (1 << 27) - 1;

// The fill comes before the mark, because writing to memory already marked would itself be
// reported by the address sanitizer. Without the sanitizer the fill bytes alone show that a stale
// pointer was read.
void poison(void* memory, size_t size)
{
    std::memset(memory, kPoison, size);
#ifdef KV_SANITIZED
    ASAN_POISON_MEMORY_REGION(memory, size);
#endif
}

// Lifts the mark that poison set. The fill bytes stay, and in a build without the sanitizer
// nothing happens at all.
void unpoison([[maybe_unused]] void* memory, [[maybe_unused]] size_t size)
{
#ifdef KV_SANITIZED
    ASAN_UNPOISON_MEMORY_REGION(memory, size);
#endif
}

// Gives out HDEV values, which are plain numbers and not addresses: 0x100, then 0x104 and so on.
// It is atomic because two contexts enabling at once hold different mutexes.
std::atomic<uintptr_t> g_nextDevice {0x100};

// One line of the call trace.
std::string entryLine(const char* name, const std::string& detail, long long result)
{
    // Made without a format: an entry is noted on every call, pages too.
    constexpr size_t kMostChars = 159;
    // The longest value, -9223372036854775808, has 20 characters, so the conversion always fits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, result).ptr;
    std::string line;
    // The 6 counts the opening bracket and the five characters of ") -> ", so the line is built
    // with one allocation.
    line.reserve(std::strlen(name) + detail.size() + 6 + static_cast<size_t>(end - digits));
    // Passing c_str() ends the detail at its first NUL, so an embedded one cannot reach the trace.
    line.append(name).append(1, '(').append(detail.c_str()).append(") -> ").append(digits, end);
    if (line.size() > kMostChars) line.resize(kMostChars);
    return line;
}

// A page's drawing call as the driver sees it in a band: every coordinate
// moved so that the band's origin is (0, 0); coordinates at the ends of the
// LONG range stay there rather than wrap.
DrawCall inBand(const DrawCall& call, POINTL origin)
{
    DrawCall moved = call;
    // Subtracted in 64 bits and then clamped: for a band starting at y 500, a point at y 620
    // becomes 120.
    const auto less = [](LONG& v, LONG by) { v = saturatedLong(int64_t(v) - by); };
    auto shift = [&](POINTL& p) {
        less(p.x, origin.x);
        less(p.y, origin.y);
    };
    auto shiftRect = [&](RECTL& r) {
        less(r.left, origin.x);
        less(r.right, origin.x);
        less(r.top, origin.y);
        less(r.bottom, origin.y);
    };
    for (auto& figure : moved.figures)
        for (auto& p : figure)
            shift(p);
    // An empty clip list stays empty, which makeClip reads as the whole surface, so the replay is
    // then bounded by the band itself.
    for (auto& r : moved.clip)
        shiftRect(r);
    // Only coordinates on the page move. The source rectangle picks pixels inside the source
    // picture and is left as it was.
    shiftRect(moved.rect);
    shift(moved.origin);
    return moved;
}

std::string fontProblem(const std::string& font, const std::string& problem)
{
    return "text: cannot open the font " + kv::platform::printableName(font) + ": " + problem;
}

// The four corners of a line along a turned run, from its first pen to the
// pen after its last glyph: `offset` pixels below the baseline as the glyphs
// stand (above for a negative one), `thickness` pixels deep.
std::vector<POINTL> turnedLine(const Font& font, const String& run, LONG offset, LONG thickness)
{
    if (run.cGlyphs == 0) return {};
    // A vertical run counts as turned by 270 degrees whatever its angle: the cosine is 0 and the
    // sine -1, so alongY is 1 and the line runs down the page, where y grows downward.
    const double radians = font.style.vertical ? 1.5 * std::numbers::pi : font.style.angle * std::numbers::pi / 180;
    const double mirror = font.style.mirror ? -1 : 1;
    // Along the baseline, and down from it towards the glyphs' feet.
    const double alongX = std::cos(radians) * mirror, alongY = -std::sin(radians);
    const double downX = std::sin(radians), downY = std::cos(radians);
    const POINTL first = run.positions[0].ptl;
    double endX = first.x, endY = first.y;
    // With a fixed character increment the end follows from the first position alone: the
    // increment times the glyph count along the baseline. Otherwise it is the last glyph's pen
    // plus its advance.
    if (run.ulCharInc != 0) {
        endX += alongX * double(run.ulCharInc) * double(run.cGlyphs);
        endY += alongY * double(run.ulCharInc) * double(run.cGlyphs);
    } else {
        const GLYPHPOS& last = run.positions[run.cGlyphs - 1];
        const POINTL step = font.advanceVector(last.hg);
        // The advance is in 1/64 pixel and is rounded to the nearest whole one: 100 becomes (100 +
        // 32) >> 6 = 2.
        endX = double(last.ptl.x) + double((int64_t(step.x) + 32) >> 6);
        endY = double(last.ptl.y) + double((int64_t(step.y) + 32) >> 6);
    }
    const auto at = [&](double x, double y, double depth) {
        return POINTL {LONG(std::lround(x + downX * depth)), LONG(std::lround(y + downY * depth))};
    };
    const double top = double(offset), bottom = double(offset) + double(thickness);
    // The corners go round the line, along its upper edge and back along its lower one, so they
    // form a simple four-sided figure.
    return {at(first.x, first.y, top), at(endX, endY, top), at(endX, endY, bottom), at(first.x, first.y, bottom)};
}

std::string rectText(const RECTL& r)
{
    // Four 32-bit numbers take at most 11 characters each, which with three commas and the NUL
    // makes 48.
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return text;
}

}  // namespace

// The arena.

CallArena::~CallArena()
{
    // Comes first because it destroys the objects still living in the chunks and may add blocks to
    // m_held, both of which are released below.
    endCall();
    for (auto& block : m_held) {
        unpoison(block.memory, block.size);
        ::operator delete(block.memory, std::align_val_t(kAlignment));
    }
    for (void* chunk : m_chunks)
        ::operator delete(chunk, std::align_val_t(kAlignment));
}

// Keeps the newest kHeldBlocks dead blocks, so that a pointer the driver kept past its call finds
// fill bytes and not a new object. While there is room blocks are appended; after that m_nextHeld
// names the oldest one, which is freed and replaced. The first replacement takes slot 0, the next
// slot 1, and so on round the ring.
void CallArena::hold(const Block& block)
{
    if (m_held.size() < kHeldBlocks) {
        m_held.push_back(block);
        return;
    }
    Block& oldest = m_held[m_nextHeld];
    unpoison(oldest.memory, oldest.size);
    ::operator delete(oldest.memory, std::align_val_t(kAlignment));
    oldest = block;
    m_nextHeld = (m_nextHeld + 1) % kHeldBlocks;
}

// Gives memory that lives until endCall and notes it in m_live together with its destroy function.
// Without `zeroed` the contents are undefined and the caller has to fill them.
void* CallArena::allocate(size_t size, void (*destroy)(void*), bool zeroed)
{
    // Memory that is not held poisoned after the call is taken from chunks
    // kept from call to call instead of the heap, one block an object.
    const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    // While poisoning is on, each object gets a heap block of its own, which can be marked and
    // held separately. Requests larger than a chunk go to the heap as well.
    if (!EngineControl::poisoning() && rounded <= kChunkBytes) {
        // An object does not straddle two chunks; what is left of the current one stays unused
        // until the next call.
        if (m_chunkUsed + rounded > kChunkBytes) {
            ++m_chunk;
            m_chunkUsed = 0;
        }
        // A chunk is allocated when the index first reaches it. Later calls find it already there,
        // so the number of chunks settles at what the largest call needed.
        if (m_chunk == m_chunks.size()) m_chunks.push_back(::operator new(kChunkBytes, std::align_val_t(kAlignment)));
        void* memory = static_cast<uint8_t*>(m_chunks[m_chunk]) + m_chunkUsed;
        m_chunkUsed += rounded;
        if (zeroed) std::memset(memory, 0, size);
        m_live.push_back({memory, size, destroy, true});
        return memory;
    }
    void* memory = ::operator new(size, std::align_val_t(kAlignment));
    if (zeroed) std::memset(memory, 0, size);
    m_live.push_back({memory, size, destroy, false});
    return memory;
}

// Ends the lifetime of everything made for one driver call: the cleanups run first, then the
// objects are destroyed, newest first in both lists. A pointer from this arena must not be used
// afterwards.
void CallArena::endCall()
{
    // The reverse order matters: for a kept picture makeSource registers the palette before the
    // surface, so the surface is deleted before the palette it refers to.
    for (auto it = m_cleanups.rbegin(); it != m_cleanups.rend(); ++it)
        (*it)();
    m_cleanups.clear();
    const bool poisoning = EngineControl::poisoning();
    for (auto it = m_live.rbegin(); it != m_live.rend(); ++it) {
        if (it->destroy) it->destroy(it->memory);
        // The flag dates from the allocation, so a block inside a chunk is not passed to delete or
        // held even when poisoning was switched on in between.
        if (it->chunked) continue;
        if (poisoning) {
            poison(it->memory, it->size);
            hold(*it);
        } else {
            ::operator delete(it->memory, std::align_val_t(kAlignment));
        }
    }
    m_live.clear();
    // Rewinds to the first chunk and keeps the chunks themselves for the next call.
    m_chunk = 0;
    m_chunkUsed = 0;
}

// The driver library.

std::unique_ptr<DriverLibrary> DriverLibrary::load(const std::string& name, std::string& error)
{
    std::unique_ptr<DriverLibrary> library(new DriverLibrary);
    library->m_module = LoadLibraryA(name.c_str());
    if (!library->m_module) {
        error = "cannot load the driver " + name + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(library->m_module, "DrvEnableDriver"));
    if (!enable) {
        FreeLibrary(library->m_module);
        error = name + " has no DrvEnableDriver";
        return nullptr;
    }
    DRVENABLEDATA data {};
    BOOL ok = FALSE;
    try {
        ok = enable(EngineControl::engineVersion(), EngineControl::enableRecordSize(), &data);
    } catch (...) {
        ok = FALSE;
    }
    if (!ok || !data.pdrvfn) {
        if (auto disable =
                reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(library->m_module, "DrvDisableDriver")))
            try {
                disable();
            } catch (...) { }
        FreeLibrary(library->m_module);
        error = name + " refused DrvEnableDriver";
        return nullptr;
    }
    library->m_version = data.iDriverVersion;
    // m_table takes every index the driver lists, while m_byIndex holds just those below its size
    // for direct access. When an index is listed twice the later function wins in both, and
    // m_indices keeps both mentions in the driver's order.
    for (ULONG i = 0; i < data.c; ++i) {
        library->m_table[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
        if (data.pdrvfn[i].iFunc < library->m_byIndex.size())
            library->m_byIndex[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
        library->m_indices.push_back(data.pdrvfn[i].iFunc);
    }
    return library;
}

DriverLibrary::~DriverLibrary()
{
    // DrvDisableDriver is code inside the module, so it has to run before FreeLibrary. An
    // exception is swallowed because one leaving a destructor would end the process.
    if (auto disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(m_module, "DrvDisableDriver"))) try {
            disable();
        } catch (...) { }
    FreeLibrary(m_module);
}

// The device context.

DeviceContext::DeviceContext(DriverLibrary& driver, std::u16string printerName, std::vector<std::string>* trace)
    : m_driver(driver), m_printerName(std::move(printerName)), m_trace(trace)
{ }

DeviceContext::~DeviceContext()
{
    std::lock_guard lock(m_mutex);
    // Ends an open document and releases the driver's fonts, surface and device. The source
    // picture kept between calls is released after that, when no driver entry can be using it any
    // more.
    disableAll();
    dropLastSource();
}

// Stores the reason, replacing an earlier one, and answers false so that a caller can return the
// result directly.
bool DeviceContext::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

void DeviceContext::note(const std::string& line)
{
    if (!m_trace) return;
    // The module and file calls the entry made come just before it.
    for (std::string& call : EngineControl::takeFileCalls())
        m_trace->push_back("file: " + std::move(call));
    m_trace->push_back(line);
}

void DeviceContext::noteEntry(const char* name, const std::string& detail, long long result)
{
    // Tested here as well as in note, so that without a trace no line is put together.
    if (m_trace) note(entryLine(name, detail, result));
}

// Runs one driver entry and turns an exception into `failure`, so that it does not travel on
// through the host. m_threw tells a crash from a plain refusal: the path entries fall back to
// simpler drawing after a refusal but not after an exception. It describes the latest guarded
// call, so it has to be read before the next one.
template <class R, class F>
R DeviceContext::guarded(const char* name, R failure, F call)
{
    m_threw = false;
    // An entry is one operation: the spooler state and printer data it reads
    // again are the bytes it read first, unless it wrote them.
    kv::platform::ReadScope scope;
    try {
        if (!m_timing) return call();
        const auto start = std::chrono::steady_clock::now();
        R answer = call();
        // A page calls one entry many times in a row: its literal name finds
        // the entry's times again without a search.
        if (name != m_lastTimedName) {
            // The names are compared by address, so the same text at another address merely costs
            // one more look-up in m_entryTimes.
            m_lastTimed = &m_entryTimes[name];
            m_lastTimedName = name;
        }
        // A call that throws leaves before this point and is therefore neither counted nor timed.
        EntryTime& time = *m_lastTimed;
        ++time.calls;
        time.spent += std::chrono::steady_clock::now() - start;
        return answer;
    } catch (const std::exception& e) {
        // This line stands before the entry's own line in the trace, since callers note the entry
        // after guarded has returned.
        note(std::string(name) + " threw: " + e.what());
    } catch (...) {
        note(std::string(name) + " threw");
    }
    m_threw = true;
    return failure;
}

// Calls an entry that answers nothing. A missing entry is skipped without a trace line; the 0 from
// the lambda just gives guarded a result type, so the trace shows 0 whether or not the entry
// threw.
template <class F, class... Args>
void DeviceContext::callVoid(const char* name, const std::string& detail, F entry, Args... args)
{
    if (!entry) return;
    guarded(name, 0, [&] {
        entry(args...);
        return 0;
    });
    noteEntry(name, detail, 0);
}

void DeviceContext::disablePdev(const Pdev& pdev, const std::string& detail)
{
    // The driver's entry runs while the engine still knows the HDEV, whose record is dropped
    // afterwards.
    callVoid("DrvDisablePDEV", detail, m_driver.entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV), pdev.pdev);
    forgetDevice(pdev.hdev);
}

// Creates one driver device and fills `out` with its handle, capabilities and driver pointer. The
// members m_surface and m_current are not touched, so reset can build a second device beside the
// live one. On failure the new HDEV is forgotten again.
bool DeviceContext::enablePdev(const std::vector<uint8_t>& devmode, Pdev& out)
{
    auto enable = m_driver.entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    auto complete = m_driver.entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
    if (!enable || !complete) return fail("the driver has no DrvEnablePDEV or DrvCompletePDEV");
    out.hdev = reinterpret_cast<HDEV>(g_nextDevice.fetch_add(4));
    std::u16string dataFile = kv::platform::utf8ToUtf16(kv::platform::driverDataFile(m_printerName).string());
    WCHAR driverPath[MAX_PATH] = {};
    GetModuleFileNameW(m_driver.module(), driverPath, MAX_PATH);
    // Set before DrvEnablePDEV, because that entry already receives the HDEV and may ask the
    // engine for the names behind it.
    setDeviceNames(out.hdev, dataFile, driverPath);
    // The DEVMODE is handed over in memory of its own, aligned as the record wants.
    std::vector<uint64_t> devmodeCopy((devmode.size() + 7) / 8);
    // The copy is counted in 64-bit words, rounded up: 220 bytes take (220 + 7) / 8 = 27 words and
    // a remainder cut off, that is 28 * 8 = 224 bytes at most.
    if (!devmode.empty()) std::memcpy(devmodeCopy.data(), devmode.data(), devmode.size());
    auto* pdm = devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmodeCopy.data());
    HSURF patterns[HS_DDI_MAX] = {};
    // The entry takes writable strings, so it gets copies and cannot change the context's own
    // names.
    std::u16string port = m_port, device = m_printerName;
    out.pdev = guarded("DrvEnablePDEV", DHPDEV(nullptr), [&] {
        return enable(pdm, port.data(), HS_DDI_MAX, patterns, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&out.gdiInfo),
            sizeof(DEVINFO), &out.devInfo, out.hdev, device.data(), m_printer);
    });
    noteEntry("DrvEnablePDEV", devmode.empty() ? "no devmode" : "devmode", out.pdev != nullptr);
    if (!out.pdev) {
        forgetDevice(out.hdev);
        return fail("DrvEnablePDEV failed");
    }
    // The engine's record gets the driver's pointer and default palette before DrvCompletePDEV, so
    // engine calls made from inside that entry already find both.
    setDevicePdev(out.hdev, out.pdev);
    setDevicePalette(out.hdev, out.devInfo.hpalDefault);
    callVoid("DrvCompletePDEV", "", complete, out.pdev, out.hdev);
    return true;
}

bool DeviceContext::enableSurface()
{
    auto enable = m_driver.entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
    m_hsurf = enable ? guarded("DrvEnableSurface", HSURF(nullptr), [&] { return enable(m_current.pdev); }) : nullptr;
    noteEntry("DrvEnableSurface", "", m_hsurf != nullptr);
    m_surface = m_hsurf ? surfaceOf(m_hsurf) : nullptr;
    // m_surface is null after a failure, which makes disableAll leave out DrvDisableSurface.
    if (!m_surface) return fail("DrvEnableSurface gave no engine surface");
    // Ties the surface to the device for later engine calls. An HDEV the driver has set on it
    // already is kept.
    m_surface->dhpdev = m_current.pdev;
    if (!m_surface->hdev) m_surface->hdev = m_current.hdev;
    return true;
}

// Opens the printer, then the device, then its surface. A failure on the way undoes the steps
// before it and leaves the state at eNew, so the call can be repeated.
bool DeviceContext::enable(const std::vector<uint8_t>& devmode)
{
    kv::platform::ReadScope scope;  // the spooler reads of one engine call
    std::lock_guard lock(m_mutex);
    if (m_state != State::eNew) return fail("enable: the device context is already enabled");
    std::u16string name = m_printerName;
    // The driver keeps its settings in the printer data, so the device may change them.
    PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &m_printer, &defaults)) return fail("enable: no printer of that name");
    DWORD needed = 0;
    // The first call has no buffer and just reports the size in `needed`; the second one fills the
    // record.
    GetPrinterW(m_printer, 2, nullptr, 0, &needed);
    // Words of 64 bits align the pointers inside the record, and the extra word keeps the vector
    // from being empty.
    std::vector<uint64_t> info((needed + 7) / 8 + 1);
    if (needed && GetPrinterW(m_printer, 2, reinterpret_cast<LPBYTE>(info.data()), needed, &needed)) {
        auto* record = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
        // Copied into a string, because the record and the text it points to go away with `info`.
        if (record->pPortName) m_port = record->pPortName;
    }
    if (!enablePdev(devmode, m_current)) {
        ClosePrinter(m_printer);
        m_printer = nullptr;
        return false;
    }
    if (!enableSurface()) {
        // The device exists by now, so disableAll has to release it along with the printer. The
        // state is still eNew, so no DrvEndDoc is sent.
        disableAll();
        return false;
    }
    m_state = State::eEnabled;
    return true;
}

bool DeviceContext::startDoc(const std::u16string& name)
{
    kv::platform::ReadScope scope;  // the spooler reads of one engine call
    std::lock_guard lock(m_mutex);
    // With m_forwardAll set, a call out of order still reaches the driver's entry, but the spooler
    // job and m_state are left alone. startPage, sendPage and endDoc follow the same rule.
    const bool inOrder = m_state == State::eEnabled;
    if (!inOrder && !m_forwardAll) return fail("startdoc: not enabled, or already in a document");
    m_document = name;
    if (inOrder) {
        std::u16string datatype = u"RAW";
        DOC_INFO_1W info {m_document.data(), nullptr, datatype.data()};
        // The spooler's job comes first because DrvStartDoc is given its number.
        m_jobId = StartDocPrinterW(m_printer, 1, reinterpret_cast<LPBYTE>(&info));
        if (!m_jobId) return fail("startdoc: the spooler refused the job");
    }
    auto start = m_driver.entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    BOOL ok =
        start ? guarded("DrvStartDoc", FALSE, [&] { return start(m_surface, m_document.data(), m_jobId); }) : FALSE;
    noteEntry("DrvStartDoc", kv::platform::utf16ToUtf8(name), ok);
    if (!inOrder) return ok ? true : fail("DrvStartDoc failed");
    if (!ok) {
        // The job was opened before the driver refused, so it is aborted here. The state stays
        // eEnabled and another document can be started.
        AbortPrinter(m_printer);
        m_jobId = 0;
        return fail("DrvStartDoc failed");
    }
    m_state = State::eInDocument;
    return true;
}

bool DeviceContext::startPage()
{
    std::lock_guard lock(m_mutex);
    const bool inOrder = m_state == State::eInDocument;
    if (!inOrder && !m_forwardAll) return fail("startpage: not in a document, or a page is open");
    if (inOrder) StartPagePrinter(m_printer);
    auto start = m_driver.entry<PFN_DrvStartPage>(INDEX_DrvStartPage);
    BOOL ok = start ? guarded("DrvStartPage", FALSE, [&] { return start(m_surface); }) : FALSE;
    noteEntry("DrvStartPage", "", ok);
    if (!ok) return fail("DrvStartPage failed");
    if (!inOrder) return true;
    // The calls of the previous page are still in the journal, since sendPage reads them without
    // removing them.
    m_journal.clear();
    m_state = State::eInPage;
    return true;
}

bool DeviceContext::draw(const DrawCall& call)
{
    std::lock_guard lock(m_mutex);
    // Outside a page a call is drawn at once under m_forwardAll, even on a banding surface, and
    // does not enter the journal.
    if (m_state != State::eInPage) return m_forwardAll && m_surface ? execute(call) : fail("drawing outside a page");
    if (auto* surface = engineObject<Surface>(m_surface); surface && surface->banding) {
        // A band's replay has no caller to tell, so a font that cannot be
        // opened is told now.
        std::string problem;
        if (call.kind == DrawCall::Kind::eText && !fontFor(call.font, call.fontSize, &problem, call.fontStyle))
            return fail(fontProblem(call.font, problem));
        // The whole call is copied, pixels included, because it is read again for each band after
        // the caller has gone on.
        m_journal.push_back(call);
        return true;
    }
    return execute(call);
}

// Finishes the open page. A banding surface has the journal replayed band by band between
// DrvStartBanding and DrvNextBand; on other surfaces the drawing is already done and DrvSendPage
// remains.
bool DeviceContext::sendPage()
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::eInPage) {
        if (!m_forwardAll) return fail("sendpage: no page is open");
        auto send = m_driver.entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
        BOOL ok = send ? guarded("DrvSendPage", FALSE, [&] { return send(m_surface); }) : FALSE;
        noteEntry("DrvSendPage", "", ok);
        return ok ? true : fail("DrvSendPage failed");
    }
    // Changed before the driver is called, so that a failure below leaves the page closed and
    // endDoc can still end or abort the document.
    m_state = State::eInDocument;
    auto* surface = engineObject<Surface>(m_surface);
    if (surface && surface->banding) {
        auto start = m_driver.entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
        auto next = m_driver.entry<PFN_DrvNextBand>(INDEX_DrvNextBand);
        if (!start || !next) return fail("the driver marked a banding surface but has no banding entries");
        POINTL origin {};
        // The driver writes the first band's origin here, and DrvNextBand later writes the next
        // one.
        BOOL ok = guarded("DrvStartBanding", FALSE, [&] { return start(m_surface, &origin); });
        noteEntry("DrvStartBanding", std::to_string(origin.x) + "," + std::to_string(origin.y), ok);
        if (!ok) return fail("DrvStartBanding failed");
        // A driver that never ends its band loop is stopped after this many bands.
        constexpr int kMaxBands = 100000;
        for (int band = 0; band < kMaxBands; ++band) {
            // The whole page is replayed for each band and the surface cuts off what lies outside
            // it. With the origin at (0, 512), a point at y 600 is drawn at y 88. A call that
            // fails does not stop the rest of the band.
            for (const auto& call : m_journal)
                execute(inBand(call, origin));
            // Taken before DrvNextBand, after which the driver may reuse the bitmap for the next
            // band.
            captureDrawnBitmaps(origin);
            ok = guarded("DrvNextBand", FALSE, [&] { return next(m_surface, &origin); });
            noteEntry("DrvNextBand", std::to_string(origin.x) + "," + std::to_string(origin.y), ok);
            if (!ok) return fail("DrvNextBand failed");
            // The driver reports the end of the page with the origin (-1, -1), which is no band
            // and is not drawn.
            if (origin.x == -1 && origin.y == -1) break;
        }
        notePageSent();
        EndPagePrinter(m_printer);
        return true;
    }
    // Taken before DrvSendPage, while the bitmap still holds the page as drawn.
    captureDrawnBitmaps();
    auto send = m_driver.entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
    BOOL ok = send ? guarded("DrvSendPage", FALSE, [&] { return send(m_surface); }) : FALSE;
    noteEntry("DrvSendPage", "", ok);
    notePageSent();
    EndPagePrinter(m_printer);
    return ok ? true : fail("DrvSendPage failed");
}

bool DeviceContext::endDoc(bool abort)
{
    kv::platform::ReadScope scope;  // the spooler reads of one engine call
    std::lock_guard lock(m_mutex);
    // Aborting is allowed with a page open and gives that page up; a normal end in the same state
    // is refused below.
    if (m_state == State::eInPage && abort) m_state = State::eInDocument;
    const bool inOrder = m_state == State::eInDocument;
    if (!inOrder && !m_forwardAll) return fail("enddoc: not in a document, or a page is open");
    auto end = m_driver.entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
    BOOL ok = end ? guarded("DrvEndDoc", FALSE, [&] { return end(m_surface, abort ? ED_ABORTDOC : 0); }) : FALSE;
    noteEntry("DrvEndDoc", abort ? "abort" : "", ok);
    if (!inOrder) return ok ? true : fail("DrvEndDoc failed");
    if (abort)
        AbortPrinter(m_printer);
    else
        EndDocPrinter(m_printer);
    // The spooler's job is over whatever the driver answered, so the state goes back even when
    // DrvEndDoc failed.
    m_state = State::eEnabled;
    return ok ? true : fail("DrvEndDoc failed");
}

// Replaces the device with one made from another DEVMODE, inside a document too. The old and new
// devices exist side by side while DrvResetPDEV lets the driver carry its state over; then the old
// surface and device go, and the new surface is made.
bool DeviceContext::reset(const std::vector<uint8_t>& devmode)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::eEnabled && m_state != State::eInDocument)
        return fail("reset: not enabled, or a page is open");
    auto resetEntry = m_driver.entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    if (!resetEntry) return fail("the driver has no DrvResetPDEV");
    Pdev fresh;
    if (!enablePdev(devmode, fresh)) return false;
    BOOL ok = guarded("DrvResetPDEV", FALSE, [&] { return resetEntry(m_current.pdev, fresh.pdev); });
    noteEntry("DrvResetPDEV", "", ok);
    Pdev old = m_current;
    if (!ok) {
        // The new device is dropped and the old one goes on.
        disablePdev(fresh, "new");
        return fail("DrvResetPDEV failed");
    }
    callVoid("DrvDisableSurface", "old", m_driver.entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface), old.pdev);
    disablePdev(old, "old");
    // Set before enableSurface, which makes the surface for m_current.
    m_current = fresh;
    if (!enableSurface()) {
        // Makes disableAll leave out its abort step, which would call DrvEndDoc with the null
        // surface.
        m_state = State::eEnabled;
        disableAll();
        return false;
    }
    if (m_state == State::eInDocument) {
        // Needs no null test: eInDocument is reached only after startDoc has called this entry
        // with success. The spooler's job goes on under the same number, and the driver alone is
        // told of the document again.
        auto start = m_driver.entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
        BOOL restarted = guarded("DrvStartDoc", FALSE, [&] { return start(m_surface, m_document.data(), m_jobId); });
        noteEntry("DrvStartDoc", "after reset", restarted);
    }
    return true;
}

ULONG DeviceContext::escape(ULONG number, const std::vector<uint8_t>& in, std::vector<uint8_t>* out)
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::eNew) {
        fail("escape: not enabled");
        return 0;
    }
    auto entry = m_driver.entry<PFN_DrvEscape>(INDEX_DrvEscape);
    if (!entry) return 0;
    // The entry takes a writable pointer, so it works on a copy and the caller's bytes stay
    // unchanged.
    std::vector<uint8_t> input = in;
    // The output vector is filled in place and not resized: its size on entry is the room the
    // driver is told of. Empty vectors are passed as null with size 0.
    ULONG result = guarded("DrvEscape", ULONG(0), [&] {
        return entry(m_surface, number, ULONG(input.size()), input.empty() ? nullptr : input.data(),
            out ? ULONG(out->size()) : 0, out && !out->empty() ? out->data() : nullptr);
    });
    noteEntry("DrvEscape", std::to_string(number), result);
    return result;
}

ULONG DeviceContext::drawEscape(ULONG number, const std::vector<uint8_t>& in)
{
    std::lock_guard lock(m_mutex);
    auto entry = m_driver.entry<PFN_DrvDrawEscape>(INDEX_DrvDrawEscape);
    if (m_state == State::eNew || !entry) return 0;
    std::vector<uint8_t> input = in;
    // An empty list gives a clip over the whole surface, and its bounds serve as the target
    // rectangle too.
    Clip* clip = makeClip({});
    RECTL* rect = m_arena.make<RECTL>(clip->rclBounds);
    ULONG result = guarded("DrvDrawEscape", ULONG(0), [&] {
        return entry(m_surface, number, clip, rect, ULONG(input.size()), input.empty() ? nullptr : input.data());
    });
    noteEntry("DrvDrawEscape", std::to_string(number), result);
    m_arena.endCall();
    return result;
}

ULONG DeviceContext::fontManagement(
    const std::string& font, LONG size, ULONG mode, const std::vector<uint8_t>& in, std::vector<uint8_t>* out)
{
    std::lock_guard lock(m_mutex);
    auto entry = m_driver.entry<PFN_DrvFontManagement>(INDEX_DrvFontManagement);
    // The state is tested before fontFor, so no font is opened for a context without a device.
    Font* fontObject = m_state == State::eNew ? nullptr : fontFor(font, size);
    if (!entry || !fontObject) return 0;
    std::vector<uint8_t> input = in;
    ULONG result = guarded("DrvFontManagement", ULONG(0), [&] {
        return entry(m_surface, fontObject, mode, ULONG(input.size()), input.empty() ? nullptr : input.data(),
            out ? ULONG(out->size()) : 0, out && !out->empty() ? out->data() : nullptr);
    });
    noteEntry("DrvFontManagement", std::to_string(mode), result);
    return result;
}

void DeviceContext::timeEntries(bool on)
{
    std::lock_guard lock(m_mutex);
    m_timing = on;
    if (on) {
        m_entryTimes.clear();
        // Clearing the map destroys the record that m_lastTimed points to; without its name reset,
        // the next call of that entry would write through the old pointer. Switching the timing
        // off keeps the times for reading.
        m_lastTimedName = nullptr;
    }
}

void DeviceContext::disable()
{
    kv::platform::ReadScope scope;  // the spooler reads of one engine call
    std::lock_guard lock(m_mutex);
    disableAll();
}

// Takes everything down in the order the driver needs: document, fonts, surface, device, printer.
// The caller holds m_mutex. On a context that is not enabled each step finds nothing to do, so a
// repeated call and the destructor need no test of their own.
void DeviceContext::disableAll()
{
    if (m_state == State::eInPage || m_state == State::eInDocument) {
        auto end = m_driver.entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
        BOOL ok = end ? guarded("DrvEndDoc", FALSE, [&] { return end(m_surface, ED_ABORTDOC); }) : FALSE;
        noteEntry("DrvEndDoc", "abort", ok);
        AbortPrinter(m_printer);
    }
    // The driver may keep data of its own with a font, so it is told of each one while its device
    // still exists.
    for (auto& [key, font] : m_fonts)
        callVoid("DrvDestroyFont", key, m_driver.entry<PFN_DrvDestroyFont>(INDEX_DrvDestroyFont),
            static_cast<FONTOBJ*>(font.get()));
    m_fonts.clear();
    // Points into m_fonts and has to be cleared with it, or fontFor would answer a destroyed font.
    m_lastFont = nullptr;
    if (m_current.pdev) {
        if (m_surface)
            callVoid("DrvDisableSurface", "", m_driver.entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface),
                m_current.pdev);
        disablePdev(m_current, "");
    }
    m_current = {};
    m_surface = nullptr;
    m_hsurf = nullptr;
    if (m_printer) ClosePrinter(m_printer);
    m_printer = nullptr;
    m_state = State::eNew;
}

// Drawing.

Font* DeviceContext::fontFor(const std::string& file, LONG size, std::string* problem, const FontStyle& style)
{
    // One font object per file, size and style, as the engine keeps one per
    // logical font and transform. A document's runs mostly ask for the font
    // of the run before.
    if (m_lastFont && m_lastFontSize == size && m_lastFont->style == style && m_lastFontFile == file) return m_lastFont;
    // Size 40 of face 2 in a.ttc gives "a.ttc@40#2", which is also the detail shown for
    // DrvDestroyFont. The other style values are not in the key, which is why the search below
    // compares the style as well.
    std::string key = file + "@" + std::to_string(size);
    if (style.faceIndex != 0) key += "#" + std::to_string(style.faceIndex);
    Font* found = nullptr;
    for (auto& [name, font] : m_fonts)
        if (name == key && font->style == style) {
            found = font.get();
            break;
        }
    if (!found) {
        // The font is opened for the device's vertical resolution, or for 96 when the driver left
        // that value at 0.
        auto font = openFont(
            file, size, LONG(m_current.gdiInfo.ulLogPixelsY ? m_current.gdiInfo.ulLogPixelsY : 96), problem, style);
        // A failure is not remembered, so the next request tries the file again.
        if (!font) return nullptr;
        m_fonts.emplace_back(key, std::move(font));
        // The list holds owning pointers, so the font itself stays where it is when the list
        // grows.
        found = m_fonts.back().second.get();
    }
    m_lastFont = found;
    m_lastFontFile = file;
    m_lastFontSize = size;
    return found;
}

Clip* DeviceContext::makeClip(const std::vector<RECTL>& rects)
{
    Clip* clip = m_arena.make<Clip>();
    clip->callOwned = true;
    if (rects.empty()) {
        // Even a trivial clip carries the surface's rectangle, since drawEscape and the drawing
        // entries may read its bounds.
        clip->iDComplexity = DC_TRIVIAL;
        clip->rclBounds = {0, 0, m_surface->sizlBitmap.cx, m_surface->sizlBitmap.cy};
    } else {
        setClipRegion(*clip, rects);
    }
    return clip;
}

Brush* DeviceContext::makeBrush(ULONG colour, std::optional<ULONG> hatch)
{
    Brush* brush = m_arena.make<Brush>();
    // A direct format keeps the colour itself: no palette to look it up in.
    const ULONG format = m_surface->iBitmapFormat;
    brush->iSolidColor = format == BMF_16BPP || bitsPerPixel(format) > 8
        ? pixelOf(Palette {}, format, colour)
        : pixelOf(surfacePalette(m_surface), format, colour);
    // A hatched brush has no solid colour, which 0xFFFFFFFF in iSolidColor tells the driver. The
    // pixel value moves to hatchColour first.
    if (hatch && *hatch < HS_DDI_MAX) {
        brush->hatch = *hatch;
        brush->hatchColour = brush->iSolidColor;
        brush->iSolidColor = 0xFFFFFFFF;
    }
    // The surface and the driver's realising entry travel with the brush, so that it can be
    // realised later, when the driver asks for it.
    brush->target = m_surface;
    brush->realize = m_driver.entry<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
    // Runs after iSolidColor is set, because ditherBrush compares that pixel's colour with the
    // wanted one and replaces the brush only if they differ.
    if (!hatch || *hatch >= HS_DDI_MAX) {
        brush->solidColour = colour & 0xFFFFFF;
        (void)ditherBrush(brush, colour & 0xFFFFFF);
    }
    return brush;
}

// Turns a solid brush into an 8 by 8 pattern when an indexed surface of at most 8 bits lacks the
// exact colour and the driver offers dithering. Where it answers false the brush stays solid with
// the pixel it already has.
bool DeviceContext::ditherBrush(Brush* brush, ULONG colour)
{
    const ULONG format = m_surface->iBitmapFormat;
    const ULONG bits = bitsPerPixel(format);
    if (bits == 0 || bits > 8) return false;
    const Palette palette = surfacePalette(m_surface);
    if (!(palette.mode & PAL_INDEXED)) return false;
    if (colourOf(palette, format, brush->iSolidColor) == colour) return false;
    // The driver is asked only when its capabilities say it dithers.
    const FLONG asked = bits == 1 ? GCAPS_MONO_DITHER : GCAPS_COLOR_DITHER;
    const auto dither = m_driver.entry<PFN_DrvDitherColor>(INDEX_DrvDitherColor);
    if (!dither || !(m_current.devInfo.flGraphicsCaps & asked)) return false;
    ULONG cell[64] = {};
    const ULONG answer = dither(m_current.pdev, bits == 1 ? DM_MONOCHROME : DM_DEFAULT, colour, cell);
    // DCR_DRIVER means that the driver filled the cell with indices, and DCR_HALFTONE that the
    // engine's own halftone has to make the pattern. Other answers keep the solid colour.
    if (answer != DCR_DRIVER && answer != DCR_HALFTONE) return false;
    SURFOBJ* pattern = makePattern({8, 8}, format, BMF_TOPDOWN);
    if (!pattern) return false;
    if (auto* own = engineObject<Surface>(m_surface)) static_cast<Surface*>(pattern)->palette = own->palette;
    pattern->hdev = m_surface->hdev;
    // Indices are reduced to what the format can hold: at 1 bit there are 2 entries, so a cell
    // value of 3 becomes 1.
    const ULONG entries = ULONG(1) << bits;
    Halftone halftone(palette, format);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x)
            setPixel(pattern, x, y, answer == DCR_DRIVER ? cell[y * 8 + x] % entries : halftone.pixel(colour, x, y));
    usePattern(brush, pattern);
    return true;
}

SURFOBJ* DeviceContext::makePattern(SIZEL size, ULONG format, FLONG flags)
{
    HSURF handle = EngCreateBitmap(size, 0, format, flags, nullptr);
    SURFOBJ* pattern = handle ? EngLockSurface(handle) : nullptr;
    if (!pattern) {
        if (handle) EngDeleteSurface(handle);
        return nullptr;
    }
    // The pattern lives until the arena's endCall. The lock is given back before the surface is
    // deleted.
    m_arena.onEnd([pattern, handle] {
        EngUnlockSurface(pattern);
        EngDeleteSurface(handle);
    });
    return pattern;
}

// The pattern's indices translate to the colours they stand for.
void DeviceContext::usePattern(Brush* brush, SURFOBJ* pattern)
{
    Xlate* xlate = m_arena.make<Xlate>();
    auto made = makeXlate(surfacePalette(pattern), Palette {PAL_RGB, {}});
    xlate->table = made->table;
    xlate->flXlate = made->flXlate;
    xlate->iSrcType = made->iSrcType;
    xlate->iDstType = PAL_RGB;
    xlate->cEntries = made->cEntries;
    // Has to point at this object's own copy of the table, because `made` and its table end with
    // this function while the brush is used by the coming driver call.
    xlate->pulXlate = xlate->table.empty() ? nullptr : xlate->table.data();
    brush->iSolidColor = 0xFFFFFFFF;
    brush->pattern = static_cast<Surface*>(pattern);
    brush->patternXlate = xlate;
}

Brush* DeviceContext::makePatternBrush(const DrawCall& call)
{
    Brush* brush = makeBrush(call.colour, call.hatch);
    if (call.hatch) {
        // The hatch's lines and its white ground, as the driver realises them.
        Xlate* xlate = m_arena.make<Xlate>();
        // Index 0 stands for the hatch's lines and index 1 for its ground.
        xlate->table = {call.colour & 0xFFFFFF, 0xFFFFFF};
        xlate->flXlate = XO_TABLE;
        xlate->iSrcType = PAL_INDEXED;
        xlate->iDstType = PAL_RGB;
        xlate->cEntries = 2;
        xlate->pulXlate = xlate->table.data();
        brush->patternXlate = xlate;
    }
    if (!call.patternFormat) return brush;
    brush->solidColour = 0xFFFFFFFF;
    // The pixels are used when their count matches the size exactly. Anything else gives the 8 by
    // 8 checkerboard below.
    const bool picture = !call.patternPixels.empty() &&
        call.patternPixels.size() == size_t(call.patternSize.cx) * size_t(call.patternSize.cy);
    const SIZEL size = picture ? call.patternSize : SIZEL {8, 8};
    SURFOBJ* pattern = makePattern(size, *call.patternFormat, call.patternTopDown ? BMF_TOPDOWN : 0);
    if (!pattern) return brush;
    const Palette patternPalette = surfacePalette(pattern);
    for (LONG y = 0; y < size.cy; ++y)
        for (LONG x = 0; x < size.cx; ++x) {
            // The checkerboard has squares of 2 pixels: at y 0, x 0 and 1 are white and x 2 and 3
            // take the call's colour.
            const ULONG colour = picture     ? call.patternPixels[size_t(y) * size_t(size.cx) + size_t(x)]
                : ((x / 2 + y / 2) % 2) != 0 ? call.colour
                                             : 0xFFFFFF;
            setPixel(pattern, x, y, pixelOf(patternPalette, pattern->iBitmapFormat, colour));
        }
    usePattern(brush, pattern);
    return brush;
}

namespace {

// The pixels of a 4- or 8-bit bitmap as run-length data: runs of one index
// at most 255 long, rows from the bottom, each ended by 0 0, the bitmap by
// 0 1, as a run-length bitmap's data holds them.
std::vector<uint8_t> runLengthData(const SURFOBJ* bitmap)
{
    const bool four = bitmap->iBitmapFormat == BMF_4BPP;
    std::vector<uint8_t> data;
    for (LONG y = bitmap->sizlBitmap.cy - 1; y >= 0; --y) {
        for (LONG x = 0; x < bitmap->sizlBitmap.cx;) {
            const ULONG index = getPixel(bitmap, x, y);
            LONG run = 1;
            // A count has to fit one byte, so 300 equal pixels of index 5 become the pairs 255 5
            // and 45 5.
            while (run < 255 && x + run < bitmap->sizlBitmap.cx && getPixel(bitmap, x + run, y) == index)
                ++run;
            data.push_back(uint8_t(run));
            // At 4 bits the byte names two alternating pixels, so the index fills both halves: 3
            // becomes 0x33.
            data.push_back(uint8_t(four ? (index << 4) | index : index));
            x += run;
        }
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return data;
}

}  // namespace

void DeviceContext::dropLastSource()
{
    // Unlocked, then deleted, and the run-length data released last, because the bitmap lies
    // directly over it.
    if (m_lastSource != nullptr) EngUnlockSurface(m_lastSource);
    if (m_lastSourceHandle != nullptr) EngDeleteSurface(m_lastSourceHandle);
    m_lastSource = nullptr;
    m_lastSourceHandle = nullptr;
    m_lastSourceData.reset();
}

// Builds the source bitmap of a transfer from the call's colours, or answers null when there is
// none or the pixel count does not match the size. A picture found in m_keptSources reuses its
// finished rows and is released with the arena; a newly built one becomes m_lastSource and is
// released by dropLastSource.
SURFOBJ* DeviceContext::makeSource(const DrawCall& call)
{
    if (call.sameSource && m_lastSource != nullptr) return m_lastSource;
    if (call.sourcePixels.empty() || call.sourceSize.cx <= 0 || call.sourceSize.cy <= 0 ||
        call.sourcePixels.size() != size_t(call.sourceSize.cx) * size_t(call.sourceSize.cy))
        return nullptr;
    // A run-length source is drawn at its depth first and then encoded.
    const bool runLength = call.sourceFormat == BMF_4RLE || call.sourceFormat == BMF_8RLE;
    const ULONG drawnFormat = !runLength ? call.sourceFormat : call.sourceFormat == BMF_4RLE ? BMF_4BPP : BMF_8BPP;
    std::shared_ptr<std::vector<uint8_t>> keptRows;
    LONG keptDelta = 0;
    if (!runLength)
        for (const KeptSource& kept : m_keptSources)
            if (kept.format == drawnFormat && kept.size.cx == call.sourceSize.cx &&
                kept.size.cy == call.sourceSize.cy && kept.palette == call.sourcePalette &&
                kept.pixels == call.sourcePixels) {
                // Format, size, palette and pixels all have to agree, as the same colours give
                // other rows under another palette. Sharing the pointer keeps the rows alive even
                // if the list drops its entry.
                keptRows = kept.rows;
                keptDelta = kept.delta;
                break;
            }
    // With kept rows the bitmap is made over them, using their row step; otherwise a null pointer
    // and a step of 0 leave the memory to the engine.
    HSURF handle =
        EngCreateBitmap(call.sourceSize, keptDelta, drawnFormat, BMF_TOPDOWN, keptRows ? keptRows->data() : nullptr);
    SURFOBJ* source = handle ? EngLockSurface(handle) : nullptr;
    if (!source) {
        if (handle) EngDeleteSurface(handle);
        return nullptr;
    }
    // An indexed source of its own colours: the pixels take the nearest of
    // them, and the translation is made from them.
    HPALETTE ownPalette = nullptr;
    if (!call.sourcePalette.empty() && bitsPerPixel(drawnFormat) <= 8) {
        std::vector<ULONG> colours = call.sourcePalette;
        ownPalette = EngCreatePalette(PAL_INDEXED, ULONG(colours.size()), colours.data(), 0, 0, 0);
        if (!ownPalette) {
            EngUnlockSurface(source);
            EngDeleteSurface(handle);
            return nullptr;
        }
        m_arena.onEnd([ownPalette] { EngDeletePalette(ownPalette); });
        // Set before the pixels are looked up, because surfacePalette below reads the palette from
        // the surface.
        engineObject<Surface>(source)->palette = ownPalette;
    }
    // A picture drawn before is its kept rows.
    if (keptRows) {
        // The captured pointer holds the rows until the surface made over them has been deleted.
        m_arena.onEnd([source, handle, keptRows] {
            EngUnlockSurface(source);
            EngDeleteSurface(handle);
        });
        return source;
    }
    // Direct formats keep the colour as the pixel; indexed ones take the
    // nearest entry, looked up once a colour.
    // The rows are written whole; neighbouring pixels mostly share their
    // colour, so the last one's pixel is kept before the look-up.
    const Palette palette = surfacePalette(source);
    const ULONG format = source->iBitmapFormat;
    std::unordered_map<ULONG, ULONG> nearest;
    ULONG lastColour = 0;
    ULONG lastPixel = 0;
    bool haveLast = false;
    for (LONG y = 0; y < call.sourceSize.cy; ++y) {
        const ULONG* colours = call.sourcePixels.data() + size_t(y) * size_t(call.sourceSize.cx);
        uint8_t* row = static_cast<uint8_t*>(source->pvScan0) + ptrdiff_t(y) * source->lDelta;
        if (format == BMF_24BPP || format == BMF_32BPP) {
            const size_t step = format == BMF_24BPP ? 3 : 4;
            for (LONG x = 0; x < call.sourceSize.cx; ++x, row += step) {
                // Stored lowest byte first: the colour 0x332211 becomes the bytes 11 22 33, with a
                // zero fourth byte at 32 bits.
                row[0] = uint8_t(colours[x]);
                row[1] = uint8_t(colours[x] >> 8);
                row[2] = uint8_t(colours[x] >> 16);
                if (step == 4) row[3] = 0;
            }
            continue;
        }
        for (LONG x = 0; x < call.sourceSize.cx; ++x) {
            // haveLast is needed for the first pixel, because the starting value 0 of lastColour
            // is a real colour whose pixel has not been looked up yet.
            if (!haveLast || colours[x] != lastColour) {
                auto found = nearest.find(colours[x]);
                if (found == nearest.end())
                    found = nearest.emplace(colours[x], pixelOf(palette, format, colours[x])).first;
                lastColour = colours[x];
                lastPixel = found->second;
                haveLast = true;
            }
            if (format == BMF_8BPP)
                row[x] = uint8_t(lastPixel);
            else
                setPixel(source, x, y, lastPixel);
        }
    }
    if (!runLength) {
        constexpr size_t kKeptSources = 8;
        // The list holds eight pictures and drops the oldest to make room.
        if (m_keptSources.size() == kKeptSources) m_keptSources.erase(m_keptSources.begin());
        const auto* bits = static_cast<const uint8_t*>(source->pvBits);
        // The rows are copied out with their step, since the surface's own memory goes away with
        // the surface. Run-length sources are not kept.
        m_keptSources.push_back({drawnFormat, call.sourceSize, call.sourcePixels, call.sourcePalette, source->lDelta,
            std::make_shared<std::vector<uint8_t>>(bits, bits + source->cjBits)});
    }
    // The run-length data lives as long as the bitmap made over it.
    std::shared_ptr<std::vector<uint8_t>> data;
    if (runLength) {
        // The plain bitmap was just a stage: it is encoded and deleted, and a second bitmap is
        // made over the encoded data. For this one the second argument carries the length of the
        // data in bytes, where the plain bitmap above passes a row step.
        data = std::make_shared<std::vector<uint8_t>>(runLengthData(source));
        EngUnlockSurface(source);
        EngDeleteSurface(handle);
        handle = EngCreateBitmap(call.sourceSize, LONG(data->size()), call.sourceFormat, 0, data->data());
        source = handle ? EngLockSurface(handle) : nullptr;
        if (!source) {
            if (handle) EngDeleteSurface(handle);
            return nullptr;
        }
        // The palette was set on the plain bitmap, which is gone, so the encoded one needs it too.
        if (ownPalette) engineObject<Surface>(source)->palette = ownPalette;
    }
    // The former source is released when the new one is complete, so an early return above leaves
    // it in place.
    dropLastSource();
    m_lastSource = source;
    m_lastSourceHandle = handle;
    m_lastSourceData = std::move(data);
    return source;
}

Path* DeviceContext::makePath(const std::vector<std::vector<POINTL>>& figures, bool closed, bool bezier)
{
    Path* path = m_arena.make<Path>();
    path->callOwned = true;
    // A 28.4 fixed-point coordinate holds 2^27 pixels either way; points
    // beyond are held at the edge rather than wrapped round.
    const auto fix = [](LONG v) { return FIX(std::clamp<LONG>(v, -kMaxFixPixels, kMaxFixPixels) * 16); };
    for (const auto& figure : figures) {
        // A figure needs a start and at least one further point; a shorter one is left out without
        // an error.
        if (figure.size() < 2) continue;
        // fix multiplies by 16: pixel 10 becomes 160, and the limit 134217727 becomes 2147483632,
        // which still fits a 32-bit number.
        PATHOBJ_bMoveTo(path, {fix(figure[0].x), fix(figure[0].y)});
        std::vector<POINTFIX> points;
        for (size_t i = 1; i < figure.size(); ++i)
            points.push_back({fix(figure[i].x), fix(figure[i].y)});
        // A Bezier figure's points come in triplets; a short tail is a line.
        const size_t curves = bezier ? points.size() / 3 * 3 : 0;
        // Eight points after the start give 8 / 3 * 3 = 6 points for two curves, and the last two
        // are joined by lines.
        if (curves > 0) PATHOBJ_bPolyBezierTo(path, points.data(), ULONG(curves));
        if (curves < points.size()) PATHOBJ_bPolyLineTo(path, points.data() + curves, ULONG(points.size() - curves));
        if (closed) PATHOBJ_bCloseFigure(path);
    }
    return path;
}

FLONG DeviceContext::surfaceHooks() const
{
    // A surface that is not the engine's own object counts as having no hooks, so its path drawing
    // goes to the engine's routines.
    auto* surface = engineObject<Surface>(m_surface);
    return surface ? surface->hooks : 0;
}

BOOL DeviceContext::fillPath(const PathDrawing& d, Brush* brush)
{
    auto entry = m_driver.entry<PFN_DrvFillPath>(INDEX_DrvFillPath);
    // The driver draws when its surface hooks the call and it has the entry. Otherwise the engine
    // draws, which it can do just on a bitmap surface; a device surface gives FALSE.
    if (!(surfaceHooks() & HOOK_FILLPATH) || !entry) {
        const BOOL ok = m_surface->iType == STYPE_BITMAP &&
            EngFillPath(m_surface, d.path, d.clip, brush, d.origin, d.mix, d.options);
        noteEntry("DrvFillPath", d.detail, ok);
        return ok;
    }
    const BOOL ok = guarded(
        "DrvFillPath", FALSE, [&] { return entry(m_surface, d.path, d.clip, brush, d.origin, d.mix, d.options); });
    noteEntry("DrvFillPath", d.detail, ok);
    // A plain refusal leads on to the rectangles. After an exception the driver is not asked again
    // for the same fill.
    if (ok || m_threw) return ok;
    return fillByRectangles(d, brush);
}

// The fill's pixels inside the clip, as rectangles painted with the brush
// through the block transfer, each with a clip of its own rectangle.
BOOL DeviceContext::fillByRectangles(const PathDrawing& d, Brush* brush)
{
    // Works for a driver that can transfer blocks but refuses a path. The path is broken into
    // pixel rectangles, these are cut by the clip, and each piece goes out as one pattern
    // transfer. The objects of all pieces stay in the arena until execute ends the call.
    auto entry = m_driver.entry<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
    const bool hooked = surfaceHooks() & HOOK_BITBLT && entry;
    if (!hooked && m_surface->iType != STYPE_BITMAP) return FALSE;
    // The foreground mix as the raster operation on pattern and destination.
    static constexpr BYTE kRops[16] = {
        0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    const ULONG mix = d.mix & 0xFF;
    // The low byte of the mix is the foreground mode, from 1 to 16. Mode 13, a plain copy, reads
    // kRops[12] = 0xF0, the pattern itself; mode 7, exclusive or, reads 0x5A. A value outside the
    // range is painted as a plain copy.
    const ULONG rop3 = mix >= 1 && mix <= 16 ? kRops[mix - 1] : 0xF0;
    // Foreground and background use the same operation, so a plain copy becomes 0xF0F0.
    const ULONG rop4 = rop3 << 8 | rop3;
    for (const RECTL& area : fillRectangles(d.path, m_surface, d.options))
        for (const RECTL& piece : clipRectangles(d.clip, area)) {
            if (piece.right <= piece.left || piece.bottom <= piece.top) continue;
            RECTL* target = m_arena.make<RECTL>(piece);
            Clip* clip = makeClip({piece});
            const BOOL ok = hooked ? guarded("DrvBitBlt", FALSE,
                                         [&] {
                                             return entry(m_surface, nullptr, nullptr, clip, nullptr, target, nullptr,
                                                 nullptr, brush, d.origin, rop4);
                                         })
                                   : EngBitBlt(m_surface, nullptr, nullptr, clip, nullptr, target, nullptr, nullptr,
                                         brush, d.origin, rop4);
            noteEntry("DrvBitBlt", rectText(piece), ok);
            // The first failing piece ends the fill, and the pieces before it stay drawn.
            if (!ok) return FALSE;
        }
    return TRUE;
}

BOOL DeviceContext::strokePath(const PathDrawing& d, Brush* brush)
{
    auto entry = m_driver.entry<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
    if (!(surfaceHooks() & HOOK_STROKEPATH) || !entry) {
        const BOOL ok = m_surface->iType == STYPE_BITMAP &&
            EngStrokePath(m_surface, d.path, d.clip, d.xform, brush, d.origin, d.line, d.mix);
        noteEntry("DrvStrokePath", d.detail, ok);
        return ok;
    }
    const BOOL ok = guarded("DrvStrokePath", FALSE,
        [&] { return entry(m_surface, d.path, d.clip, d.xform, brush, d.origin, d.line, d.mix); });
    noteEntry("DrvStrokePath", d.detail, ok);
    // Only a geometric line has a width that can be turned into an outline. For a cosmetic line,
    // or after an exception, the driver's answer stands.
    if (ok || m_threw || !d.line || !(d.line->fl & LA_GEOMETRIC)) return ok;
    double scale = 1;
    // The scale is the square root of the transform's area factor: with m11 and m22 at 2 and the
    // others 0 it is the root of 4, which is 2. Without a transform of the engine's own it stays
    // 1.
    if (Xform* x = engineObject<Xform>(d.xform)) scale = std::sqrt(std::fabs(x->m11 * x->m22 - x->m12 * x->m21));
    auto outline = widenedOutline(d.path, *d.line, scale);
    if (!outline) return FALSE;
    Path* widened = m_arena.make<Path>();
    widened->callOwned = true;
    for (auto& figure : *outline) {
        PATHOBJ_bMoveTo(widened, figure[0]);
        PATHOBJ_bPolyLineTo(widened, figure.data() + 1, ULONG(figure.size() - 1));
        PATHOBJ_bCloseFigure(widened);
    }
    PathDrawing fill = d;
    fill.path = widened;
    // The outline's figures can overlap, at joins for instance. Winding mode keeps such places
    // filled where the alternate mode would leave holes.
    fill.options = FP_WINDINGMODE;
    fill.detail = std::to_string(outline->size()) + " figures";
    // Goes through fillPath, so a driver that refuses the widened outline too still gets it as
    // rectangles.
    return fillPath(fill, brush);
}

BOOL DeviceContext::strokeAndFillPath(const PathDrawing& d, Brush* stroke, Brush* fill)
{
    auto entry = m_driver.entry<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath);
    if (!(surfaceHooks() & HOOK_STROKEANDFILLPATH) || !entry) {
        const BOOL ok = m_surface->iType == STYPE_BITMAP &&
            EngStrokeAndFillPath(m_surface, d.path, d.clip, d.xform, stroke, d.line, fill, d.origin, d.mix, d.options);
        noteEntry("DrvStrokeAndFillPath", d.detail, ok);
        return ok;
    }
    const BOOL ok = guarded("DrvStrokeAndFillPath", FALSE,
        [&] { return entry(m_surface, d.path, d.clip, d.xform, stroke, d.line, fill, d.origin, d.mix, d.options); });
    noteEntry("DrvStrokeAndFillPath", d.detail, ok);
    if (ok || m_threw) return ok;
    // The inside is painted first so that the line lies on top of it. Each half has its own
    // fallback, and a failed fill leaves out the stroke.
    return fillPath(d, fill) && strokePath(d, stroke);
}

// Draws one call on the surface. Each kind builds its objects in the arena and picks between the
// driver's entry, when hooked and present, and the engine's routine on a bitmap surface. The
// caller holds m_mutex, and the arena is ended on each way out.
bool DeviceContext::execute(const DrawCall& call)
{
    bool bitmap = m_surface->iType == STYPE_BITMAP;
    FLONG hooks = engineObject<Surface>(m_surface) ? static_cast<Surface*>(m_surface)->hooks : 0;
    Clip* clip = makeClip(call.clip);
    // The mode tells how to walk a region of several rectangles, so it is set for a complex clip
    // alone.
    if (clip->iDComplexity == DC_COMPLEX) clip->iMode = call.clipMode;
    POINTL origin {};
    BOOL ok = FALSE;
    const char* name = "";
    std::string detail;
    std::vector<std::vector<POINTL>> turnedLines;  // a turned run's underline and strike-out
    bool noted = false;                            // the path entries note their own lines
    switch (call.kind) {
    case DrawCall::Kind::eFill:
    case DrawCall::Kind::eStroke:
    case DrawCall::Kind::eStrokeAndFill: {
        // Only the filling kinds close their figures. A plain stroke keeps its ends open whatever
        // call.closed says.
        Path* path = makePath(call.figures, call.kind != DrawCall::Kind::eStroke && call.closed, call.bezier);
        if (call.ellipse) path->fl |= PO_ELLIPSE;
        LINEATTRS* line = m_arena.make<LINEATTRS>();
        // A width above 0 makes a geometric line measured in floating point; otherwise the line is
        // cosmetic and 1 pixel wide.
        line->fl = (call.width > 0 ? LA_GEOMETRIC : 0) | call.lineFlags;
        line->iJoin = call.join;
        line->iEndCap = call.cap;
        if (call.width > 0)
            line->elWidth.e = call.width;
        else
            line->elWidth.l = 1;
        line->eMiterLimit = call.miterLimit;
        if (!call.style.empty()) {
            auto* entries = m_arena.array<FLOAT_LONG>(call.style.size());
            for (size_t i = 0; i < call.style.size(); ++i) {
                // Width and style entries are unions of a float and an integer, so the member
                // written has to match the kind of line: `e` for a geometric one, `l` for a
                // cosmetic one.
                if (call.width > 0)
                    entries[i].e = call.style[i];
                else
                    entries[i].l = LONG(call.style[i]);
            }
            line->fl |= LA_STYLED;
            line->cstyle = ULONG(call.style.size());
            line->pstyle = entries;
        }
        Xform* xform = m_arena.make<Xform>();
        Brush* brush = makePatternBrush(call);
        const PathDrawing drawing {path, clip, xform, line, &origin, call.mix, call.fillOptions,
            std::to_string(call.figures.size()) + " figures"};
        if (call.kind == DrawCall::Kind::eFill) {
            name = "DrvFillPath";
            ok = fillPath(drawing, brush);
        } else if (call.kind == DrawCall::Kind::eStroke) {
            name = "DrvStrokePath";
            ok = strokePath(drawing, brush);
        } else {
            name = "DrvStrokeAndFillPath";
            // The line uses the pattern brush made from the call's colour, and the inside a plain
            // brush of fillColour.
            ok = strokeAndFillPath(drawing, brush, makeBrush(call.fillColour));
        }
        // fillPath and its relatives write their own trace lines, including those of a fallback,
        // so the common line below is left out.
        noted = true;
        detail = std::to_string(call.figures.size()) + " figures";
        break;
    }
    case DrawCall::Kind::ePaint: {
        name = "DrvPaint";
        Brush* brush = makePatternBrush(call);
        auto entry = m_driver.entry<PFN_DrvPaint>(INDEX_DrvPaint);
        ok = hooks & HOOK_PAINT && entry
            ? guarded(name, FALSE, [&] { return entry(m_surface, clip, brush, &origin, call.mix); })
            : bitmap && EngPaint(m_surface, clip, brush, &origin, call.mix);
        break;
    }
    case DrawCall::Kind::eBitBlt:
    case DrawCall::Kind::eStretchBlt:
    case DrawCall::Kind::eCopyBits: {
        // A null source is allowed for DrvBitBlt, which can paint with the brush alone. The copy
        // and stretch cases test for it and fail.
        SURFOBJ* source = makeSource(call);
        XLATEOBJ* xlate = nullptr;
        if (source) {
            Xlate* x = m_arena.make<Xlate>();
            auto made = makeXlate(surfacePalette(source), surfacePalette(m_surface));
            x->source = made->source;
            x->target = made->target;
            x->table = made->table;
            x->flXlate = made->flXlate;
            x->iSrcType = made->iSrcType;
            x->iDstType = made->iDstType;
            x->cEntries = made->cEntries;
            // With vectorOnly the table is there but pulXlate stays null, so a driver cannot read
            // it directly and has to ask for the entries through the engine.
            x->pulXlate = x->table.empty() || call.vectorOnly ? nullptr : x->table.data();
            xlate = x;
        }
        RECTL* target = m_arena.make<RECTL>(call.rect);
        // A transfer without a source has no source origin either.
        POINTL* sourcePoint =
            source ? m_arena.make<POINTL>(POINTL {call.sourceRect.left, call.sourceRect.top}) : nullptr;
        detail = rectText(call.rect);
        if (call.kind == DrawCall::Kind::eBitBlt) {
            name = "DrvBitBlt";
            Brush* brush = makeBrush(call.colour);
            auto entry = m_driver.entry<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
            ok = hooks & HOOK_BITBLT && entry ? guarded(name, FALSE,
                                                    [&] {
                                                        return entry(m_surface, source, nullptr, clip, xlate, target,
                                                            sourcePoint, nullptr, brush, &origin, call.rop4);
                                                    })
                                              : bitmap &&
                    EngBitBlt(m_surface, source, nullptr, clip, xlate, target, sourcePoint, nullptr, brush, &origin,
                        call.rop4);
        } else if (call.kind == DrawCall::Kind::eCopyBits) {
            name = "DrvCopyBits";
            auto entry = m_driver.entry<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
            ok = source && hooks & HOOK_COPYBITS && entry
                ? guarded(name, FALSE, [&] { return entry(m_surface, source, clip, xlate, target, sourcePoint); })
                : source && bitmap && EngCopyBits(m_surface, source, clip, xlate, target, sourcePoint);
        } else {
            name = "DrvStretchBlt";
            RECTL* sourceRect = m_arena.make<RECTL>(call.sourceRect);
            POINTL* htOrigin = m_arena.make<POINTL>();
            auto entry = m_driver.entry<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt);
            ok = source && hooks & HOOK_STRETCHBLT && entry
                ? guarded(name, FALSE,
                      [&] {
                          return entry(m_surface, source, nullptr, clip, xlate, nullptr, htOrigin, target, sourceRect,
                              nullptr, call.stretchMode);
                      })
                : source && bitmap &&
                    EngStretchBlt(m_surface, source, nullptr, clip, xlate, nullptr, htOrigin, target, sourceRect,
                        nullptr, call.stretchMode);
        }
        break;
    }
    case DrawCall::Kind::eText: {
        name = "DrvTextOut";
        std::string problem;
        Font* font = fontFor(call.font, call.fontSize, &problem, call.fontStyle);
        if (!font) {
            // The clip is already in the arena, and this return does not pass the common end
            // below, so the arena is ended here.
            m_arena.endCall();
            return fail(fontProblem(call.font, problem));
        }
        // The run, its positions and its text live in the call's memory,
        // which is poisoned when the entry returns.
        String* run = m_arena.make<String>();
        layOutString(*run, *font, call.text, call.origin, m_arena.arrayToFill<GLYPHPOS>(call.text.size()),
            m_arena.arrayToFill<char16_t>(call.text.size() + 1), call.givePositions, 0,
            call.glyphIndices ? SO_GLYPHINDEX_TEXTOUT : 0, call.charInc);
        run->codePage = call.codePage;
        Brush* fore = makeBrush(call.colour);
        Brush* opaqueBrush = call.opaqueColour ? makeBrush(*call.opaqueColour) : nullptr;
        RECTL* opaque = call.opaqueColour ? m_arena.make<RECTL>(run->rclBkGround) : nullptr;
        // Underline and strike-out as the engine gives them: rectangles of the
        // run's width, then an all-zero terminator, for a run along the page;
        // a turned run's lines are filled paths turned with it, drawn after it.
        RECTL* extra = nullptr;
        if ((call.underline || call.strikeOut) && (font->style.angle != 0 || font->style.vertical)) {
            // A fourteenth of the font size, at least 1 pixel: size 42 gives 3, size 10 gives 1.
            const LONG thickness = std::max<LONG>(1, call.fontSize / 14);
            if (call.underline)
                turnedLines.push_back(turnedLine(*font, *run, std::max<LONG>(1, font->descent() / 2), thickness));
            // A negative offset lies above the baseline; a third of the ascent puts the line
            // through the small letters.
            if (call.strikeOut) turnedLines.push_back(turnedLine(*font, *run, -font->ascent() / 3, thickness));
        } else if (call.underline || call.strikeOut) {
            // Room for both lines and the terminator, which is written after whichever lines are
            // present.
            extra = m_arena.array<RECTL>(3);
            const LONG thickness = std::max<LONG>(1, call.fontSize / 14);
            const LONG left = run->rclBkGround.left, right = run->rclBkGround.right;
            RECTL* next = extra;
            if (call.underline) {
                // With the baseline at y 100, a descent of 8 and a thickness of 3, the underline
                // runs from y 104 to 107. For the strike-out, an ascent of 30 puts the top at y
                // 90.
                const LONG top = call.origin.y + std::max<LONG>(1, font->descent() / 2);
                *next++ = {left, top, right, top + thickness};
            }
            if (call.strikeOut) {
                const LONG top = call.origin.y - font->ascent() / 3;
                *next++ = {left, top, right, top + thickness};
            }
            *next = {0, 0, 0, 0};
        }
        auto entry = m_driver.entry<PFN_DrvTextOut>(INDEX_DrvTextOut);
        ok = hooks & HOOK_TEXTOUT && entry
            ? guarded(name, FALSE,
                  [&] {
                      return entry(m_surface, run, font, clip, extra, opaque, fore, opaqueBrush, &origin, call.mix);
                  })
            : bitmap && EngTextOut(m_surface, run, font, clip, extra, opaque, fore, opaqueBrush, &origin, call.mix);
        if (m_trace) detail = std::to_string(run->cGlyphs) + " glyphs";
        break;
    }
    }
    if (!noted) noteEntry(name, detail, ok);
    // Has to happen before the turned lines are drawn, because the nested execute uses the same
    // arena and ends it too. turnedLines holds its points in ordinary vectors and so outlives
    // this.
    m_arena.endCall();
    if (!ok) return fail(std::string(name) + " failed");
    for (auto& line : turnedLines) {
        // The lines take the text's colour, clip and mix. They are fills and add no lines of their
        // own, so the recursion goes one level deep.
        DrawCall fill;
        fill.kind = DrawCall::Kind::eFill;
        fill.figures = {std::move(line)};
        fill.colour = call.colour;
        fill.clip = call.clip;
        fill.clipMode = call.clipMode;
        fill.mix = call.mix;
        if (!execute(fill)) return false;
    }
    return true;
}

}  // namespace kv::gdi
