#pragma once
// The control surface of the simulated graphics engine, for tests and for
// gdisim: faults to inject, answers to give, and what to capture. Settings
// are process-wide and last until reset(). Short and failing spooler writes
// (EngWritePrinter) are the spooler's own faults, kv::platform::SpoolerFaults.
#include "platform/gdi/Winddi.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::gdi {

// The allocations that can be made to fail, each counted on its own.
enum class AllocKind : uint8_t {
    eMemory,     // EngAllocMem, EngAllocUserMem
    eBitmap,     // EngCreateBitmap, EngCreateDeviceSurface
    ePath,       // EngCreatePath
    eClip,       // EngCreateClip
    eBrush,      // BRUSHOBJ_pvAllocRbrush
    ePalette,    // EngCreatePalette
    eSemaphore,  // EngCreateSemaphore
    eCount,
};

struct EngineControl {
    // Back to the defaults: no faults, engine version 0x30000 (NT 5.0), the
    // enable record's own size, no abort, the host's local time, nothing
    // captured.
    static void reset();

    // The n-th allocation of the kind from now on (1 is the next one) fails,
    // and with it the count - 1 after it; 0 clears the fault.
    static void failAllocation(AllocKind kind, uint32_t nth, uint32_t count = 1);
    static uint32_t allocations(AllocKind kind);  // made since reset, failed ones included
    static int64_t liveMemoryBlocks();            // EngAllocMem blocks not yet freed
    static size_t liveSemaphores();               // made by EngCreateSemaphore, not yet deleted
    static size_t liveSurfaces();                 // bitmaps and device surfaces not yet deleted
    static int64_t liveClips();                   // clip objects not yet destroyed

    static void setLocalTime(const std::optional<ENG_TIME_FIELDS>& time);  // none: the host's clock
    static void setEngineVersion(ULONG version);
    static ULONG engineVersion();
    // The size DrvEnableDriver is told its enable record has; a smaller one
    // probes the driver's check (the record itself stays whole).
    static void setEnableRecordSize(ULONG size);
    static ULONG enableRecordSize();
    // The next call of the named engine service throws a std::runtime_error
    // instead of answering, once: a fault in the middle of a driver entry.
    // The printer, printer-data, form, spooler-output, abort, time, surface
    // and palette services check for it; an empty name clears it.
    static void throwInService(const std::string& service);
    static void setAbort(bool abort);  // EngCheckAbort's answer
    // EngCheckAbort answers FALSE this many more times, then TRUE: a job
    // cancelled while it prints.
    static void setAbortAfter(uint32_t answers);

    // Font files are found by name in this directory, or by full path.
    static void setFontDirectory(std::filesystem::path directory);
    static std::filesystem::path fontDirectory();

    // The hooks a driver asked for on a surface (EngAssociateSurface), and
    // whether it marked the surface for banding; 0 and false for a surface
    // the engine did not make.
    static FLONG surfaceHooks(const SURFOBJ* surface);
    static bool bandingSurface(const SURFOBJ* surface);

    // Every engine drawing call made on an engine-managed bitmap, one line each
    // ("EngBitBlt rop4=0x8888 trg=(0,0)-(64,16) ...").
    static std::vector<std::string> drawingCalls();

    // Bitmaps that engine drawing calls painted are written as PNG into this
    // directory at every band and page end (band0001.png, ...); empty: off.
    static void setBandCaptureDirectory(std::filesystem::path directory);
    static std::vector<std::filesystem::path> capturedBands();
    // Where each captured file lies: the page it was drawn for (0 for the
    // first page the device context sent) and the origin of the band on
    // that page, in device pixels (0, 0 for a page drawn in one piece).
    struct BandPlace {
        std::filesystem::path file;
        size_t page = 0;
        POINTL origin {};
    };
    static std::vector<BandPlace> capturedBandPlaces();

    // After every driver entry returns, the engine objects it was handed for
    // that call are destroyed and their memory filled with 0xDD and held back
    // (poisoned for AddressSanitizer) until the device is closed. On by default.
    static void setPoisoning(bool on);
    static bool poisoning();

    // The built-in native image "ntdll.dll" (platform/gdi/NativeImage.h):
    // taken away, EngLoadImage finds it no more; a function taken away is not
    // found in it (false for a name it has not).
    static void removeNativeImage();
    static bool removeNativeFunction(const std::string& name);
    // The n-th native read or write from now on (1 is the next one) fails
    // with a device error; 0 clears the fault.
    static void failNativeRead(uint32_t nth);
    static void failNativeWrite(uint32_t nth);
    static size_t openNativeFiles();  // native file handles not yet closed

    // While on, the module calls, native file opens and closes and the
    // engine's debug text are kept one line each ("EngMapModule
    // /path size=5000") until taken. Off clears them.
    static void setFileJournal(bool on);
    static std::vector<std::string> takeFileCalls();
};

// Writes a surface as an 8-bit RGB PNG; false when it cannot.
[[nodiscard]] bool writeSurfacePng(const SURFOBJ* surface, const std::filesystem::path& file);

// The surface's pixels as 0x00RRGGBB, row by row from the top.
std::vector<uint32_t> surfaceRgb(const SURFOBJ* surface);

}  // namespace kv::gdi
