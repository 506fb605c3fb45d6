#pragma once
// The run-time of the rendering driver's image. In a shared library the
// loader constructs the static objects of the image (the engine's among
// them) when it maps the library and ends them when it unmaps it. What
// remains for start-up is the image's own table of initialisers, run in
// order, and an exit list, run last registered first at stop.
//
// Every C++ allocation of the image goes through the debug heap below: the
// library carries its own copy of the C++ run-time and its own operator new
// and delete (KMOperatorNew.cpp, linked into the library only, never into a
// program), and exports neither. So the run-time's own allocations are
// debug blocks too, and a debug block never reaches the host's delete: no C++
// object crosses the driver's entries, which take the graphics engine's C
// records. A block of the host's heap that reaches the library's delete (an
// object a library of the host process made and handed over) is told apart
// by the registry of live debug blocks and goes back to the host's operator
// delete, never to KMDebugFree or EngFreeMem. Each debug block is an engine
// allocation (EngAllocMem, tag "Dgby") with guard words, kept in a list of
// live blocks, with counters reported at stop and again at unload.
#include <cstddef>
#include <cstdint>

// One initialiser or exit handler.
using KMRoutine = void (*)();

// KMRuntimeInit, then the image's initialisers; answers 1.
int KMRuntimeStart();
// Empties the exit list and makes its semaphore.
void KMRuntimeInit();
// Calls each entry from `first` up to, not including, `end`; null entries
// are skipped.
void KMCallInitTable(const KMRoutine* first, const KMRoutine* end);
// Runs the exit handlers; answers 1.
int KMRuntimeStop();
// Runs the exit handlers last registered first (while holding the exit
// list, so a handler must not register another), frees the list, writes
// the heap report and the leak report, forgets the live-block list and
// deletes the exit list's semaphore.
void KMRunExitHandlers();
// Registers a handler for the next stop: 0, or -1 when the list cannot grow
// or the run-time was not started.
int KMAtExit(KMRoutine handler);

// A new block's user area (16-byte aligned, at least 4 bytes), or null when
// the engine has no memory or the size with its overhead passes 32 bits.
void* KMDebugMalloc(size_t size);
// Releases a block of KMDebugMalloc; null does nothing. Guard damage and a
// size above what is allocated are counted and traced; the block is freed.
void KMDebugFree(void* user);
// Whether the pointer is the user area of a live block of this heap.
bool KMIsDebugBlock(const void* user);
// KMDebugFree of a live block of this heap, found and taken out under one
// hold of the heap's lock; false (nothing done) for any other pointer.
bool KMFreeIfDebugBlock(void* user);
// The caller the block records (operator new records its own caller).
void KMSetBlockCaller(void* user, const void* caller);

// The debug text of the run-time: to EngDebugPrint with an empty prefix,
// which the engine shows when KV_GDI_DEBUG is set. Lines are cut at 511
// characters.
void KMTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The counters in the report's words and the live-block list's leaks.
void MallocDebugReport();
void KMReportLeaks();
// At unload, after every other static object of the image: the heap
// report and the leaks, then the registry of live blocks goes (a block freed
// later is no longer known as the heap's).
void KMHeapUnload();
// Forgets the live-block list (the blocks stay allocated).
void KMHeapTerm();

// The heap's counters, for reports and tests.
struct KMHeapCounts {
    static constexpr size_t kSizeClasses = 18;
    uint32_t mallocs = 0;
    uint32_t frees = 0;
    uint32_t current = 0;  // sticks at 0xFFFFFFFF once an addition overflowed
    uint32_t highWatermark = 0;
    uint32_t largest = 0;
    uint32_t total = 0;
    uint32_t totalWraps = 0;
    uint32_t totalFreed = 0;
    uint32_t frontErrors = 0;
    uint32_t rearErrors = 0;
    // Live blocks: below 16 bytes, one class per power of two from 16 to
    // 512K, then 1 MB and more.
    uint32_t sizeClasses[kSizeClasses] = {};
};
KMHeapCounts KMHeapCounters();
// The class of a requested size (0 to 17).
size_t KMSizeClass(uint32_t size);
// The engine bytes a request takes: the header, the user area (at least 4
// bytes) and the rear guard; 0 when that passes 32 bits.
uint32_t KMBlockBytes(size_t size);
// Back to zero counters and an empty list, for a test that starts afresh.
void KMResetHeapCounters();
