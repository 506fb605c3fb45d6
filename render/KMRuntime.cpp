#include "render/KMRuntime.h"

#include "platform/bytes/AddressTable.h"
#include "platform/gdi/Winddi.h"
#include "platform/threads/SpinLock.h"
#include "render/KMFileServices.h"
#include "render/KMNtdll.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <new>

namespace {

// The pool tag of every block: the bytes "Dgby".
constexpr ULONG kPoolTag = 'D' | 'g' << 8 | 'b' << 16 | 'y' << 24;
constexpr uint32_t kFrontGuard = 0xAAAAAAAA;
constexpr uint32_t kRearGuard = 0x55555555;
constexpr uint32_t kStuck = 0xFFFFFFFF;
// The user area is at least this large, so that the rear guard never
// overlaps the header.
constexpr size_t kLeastUserBytes = 4;
constexpr size_t kExitListGrowth = 32;
constexpr size_t kLeaksListed = 1000;
// The longest debug line passed on.
constexpr size_t kDebugLineChars = 512;

// The header before every user area. Pointer-sized links keep the user area
// at a multiple of 16 bytes from the engine's (16-byte aligned) block, as
// operator new must.
struct KMBlock {
    uint32_t frontGuard;
    uint32_t size;
    const void* caller;
    KMBlock* next;      // older
    KMBlock* previous;  // newer
};
static_assert(sizeof(KMBlock) % 16 == 0);

KMBlock* blockOf(void* user) { return reinterpret_cast<KMBlock*>(static_cast<uint8_t*>(user) - sizeof(KMBlock)); }
void* userOf(KMBlock* block) { return reinterpret_cast<uint8_t*>(block) + sizeof(KMBlock); }
uint8_t* rearGuardOf(KMBlock* block)
{
    return static_cast<uint8_t*>(userOf(block)) + std::max<size_t>(block->size, kLeastUserBytes);
}

// The heap's lock, held for a few dozen instructions per block.
// Constant-initialised, so that operator new may run before any static
// object of the image is made.
constinit kv::platform::SpinLock gHeapLock;
using HeapGuard = std::lock_guard<kv::platform::SpinLock>;

// The counters change under the heap's lock, each with a plain load and
// store (no locked instruction); they are atomic so that a reader without
// the lock (the new handler's retry, a report) sees whole values. The guard
// errors are counted outside the lock and add atomically.
struct Counters {
    std::atomic<uint32_t> mallocs {0};
    std::atomic<uint32_t> frees {0};
    std::atomic<uint32_t> current {0};
    std::atomic<uint32_t> highWatermark {0};
    std::atomic<uint32_t> largest {0};
    std::atomic<uint32_t> total {0};
    std::atomic<uint32_t> totalWraps {0};
    std::atomic<uint32_t> totalFreed {0};
    std::atomic<uint32_t> frontErrors {0};
    std::atomic<uint32_t> rearErrors {0};
    std::atomic<uint32_t> sizeClasses[KMHeapCounts::kSizeClasses] {};
};
Counters gCounts;

uint32_t valueOf(const std::atomic<uint32_t>& counter) { return counter.load(std::memory_order_relaxed); }
void set(std::atomic<uint32_t>& counter, uint32_t value) { counter.store(value, std::memory_order_relaxed); }
// Under the heap's lock; wraps as a uint32_t does.
void add(std::atomic<uint32_t>& counter, uint32_t value) { set(counter, valueOf(counter) + value); }

// The live-block list lives from the library's load to its unload, longer
// than the engine semaphores of start and stop, so the heap's own lock
// guards it.
KMBlock* gHeapHead = nullptr;

// The registry of live user areas, in memory of the C library's own, so that
// keeping it never enters the debug heap, and a block's entry costs no
// allocation of its own. It alone tells a block of this heap from any other
// pointer, without reading the memory around a pointer that may not be
// ours. User areas are 16 bytes apart at least. Under the heap's lock;
// slots made on the first allocation, given back at unload.
constinit kv::platform::AddressTable<kv::platform::NoValue, 4, 1024> gRegistry;

// Takes a block out of the live list; under the heap's lock.
void unlinkFromList(KMBlock* block)
{
    if (block->previous != nullptr) block->previous->next = block->next;
    if (block->next != nullptr) block->next->previous = block->previous;
    if (gHeapHead == block) gHeapHead = block->next;
}

// The exit list: an engine array of handlers, grown 32 entries at a time,
// guarded by an engine semaphore that lives from start to stop.
HSEMAPHORE gExitSemaphore = nullptr;
KMRoutine* gExitFirst = nullptr;
KMRoutine* gExitNext = nullptr;
KMRoutine* gExitEnd = nullptr;

void freeExitList()
{
    if (gExitFirst != nullptr) EngFreeMem(gExitFirst);
    gExitFirst = gExitNext = gExitEnd = nullptr;
}

// The image's own initialisers, after the run-time's own state, which
// KMRuntimeInit makes: the binding of the native file calls, then the
// engine's named files on them.
constexpr KMRoutine kInitTable[] = {KMStartNtdll, KMStartFileServices};

}  // namespace

int KMRuntimeStart()
{
    KMRuntimeInit();
    KMCallInitTable(std::begin(kInitTable), std::end(kInitTable));
    return 1;
}

void KMRuntimeInit()
{
    freeExitList();
    if (gExitSemaphore == nullptr) gExitSemaphore = EngCreateSemaphore();
}

void KMCallInitTable(const KMRoutine* first, const KMRoutine* end)
{
    for (const KMRoutine* entry = first; entry != end; ++entry)
        if (*entry != nullptr) (*entry)();
}

int KMRuntimeStop()
{
    KMRunExitHandlers();
    return 1;
}

void KMRunExitHandlers()
{
    HSEMAPHORE semaphore = gExitSemaphore;
    if (semaphore != nullptr) EngAcquireSemaphore(semaphore);
    for (KMRoutine* entry = gExitNext; entry != gExitFirst;)
        (*--entry)();
    freeExitList();
    MallocDebugReport();
    KMReportLeaks();
    KMHeapTerm();
    if (semaphore != nullptr) {
        gExitSemaphore = nullptr;
        EngReleaseSemaphore(semaphore);
        EngDeleteSemaphore(semaphore);
    }
}

int KMAtExit(KMRoutine handler)
{
    if (gExitSemaphore == nullptr) return -1;
    EngAcquireSemaphore(gExitSemaphore);
    if (gExitNext == gExitEnd) {
        const size_t used = static_cast<size_t>(gExitNext - gExitFirst);
        auto* grown = static_cast<KMRoutine*>(
            EngAllocMem(0, static_cast<ULONG>((used + kExitListGrowth) * sizeof(KMRoutine)), kPoolTag));
        if (grown == nullptr) {
            EngReleaseSemaphore(gExitSemaphore);
            return -1;
        }
        if (used > 0) std::memcpy(grown, gExitFirst, used * sizeof(KMRoutine));
        if (gExitFirst != nullptr) EngFreeMem(gExitFirst);
        gExitFirst = grown;
        gExitNext = grown + used;
        gExitEnd = gExitNext + kExitListGrowth;
    }
    *gExitNext++ = handler;
    EngReleaseSemaphore(gExitSemaphore);
    return 0;
}

size_t KMSizeClass(uint32_t size)
{
    // A chain of comparisons: the class is found on every allocation.
    if (size < 16) return 0;
    if (size >= 0x100000) return 17;
    return static_cast<size_t>(31 - __builtin_clz(size)) - 3;
}

uint32_t KMBlockBytes(size_t size)
{
    const size_t bytes = sizeof(KMBlock) + std::max(size, kLeastUserBytes) + sizeof(uint32_t);
    return size > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(bytes);
}

namespace {

// Counts a request of `size` bytes; under the heap's lock. A request the
// engine then refuses stays counted.
void countMalloc(uint32_t size)
{
    add(gCounts.mallocs, 1);
    if (valueOf(gCounts.largest) < size) set(gCounts.largest, size);
    const uint32_t current = valueOf(gCounts.current);
    const uint32_t grown = current == kStuck || current + size < current ? kStuck : current + size;
    set(gCounts.current, grown);
    if (valueOf(gCounts.highWatermark) < grown) set(gCounts.highWatermark, grown);
    const uint32_t total = valueOf(gCounts.total);
    set(gCounts.total, total + size);
    if (total + size < size) add(gCounts.totalWraps, 1);
    add(gCounts.sizeClasses[KMSizeClass(size)], 1);
}

// Counts a block as freed; under the heap's lock. False, with `current`
// left as it is, when the block is larger than what is counted as
// allocated.
bool countFree(uint32_t size)
{
    add(gCounts.frees, 1);
    add(gCounts.sizeClasses[KMSizeClass(size)], uint32_t(-1));
    add(gCounts.totalFreed, size);
    const uint32_t current = valueOf(gCounts.current);
    if (current < size) return false;
    if (current != kStuck) set(gCounts.current, current - size);
    return true;
}

// Takes a block out of the registry and the live list and counts it; under
// the heap's lock. What countFree answers.
bool takeOut(void* user)
{
    KMBlock* block = blockOf(user);
    unlinkFromList(block);
    return countFree(block->size);
}

// Checks the guards of a block already taken out and counted, and frees it;
// outside the heap's lock, as the traces write. The rear guard is read only
// when the block's size is believable.
void releaseBlock(void* user, bool sizeCounted)
{
    KMBlock* block = blockOf(user);
    if (block->frontGuard != kFrontGuard) {
        ++gCounts.frontErrors;
        KMTrace("\tFront Watchdog Altered!\n");
    }
    if (!sizeCounted) {
        KMTrace("\tSuspicious delete size: %lu!\n", static_cast<unsigned long>(block->size));
    } else {
        uint32_t rear = 0;
        std::memcpy(&rear, rearGuardOf(block), sizeof rear);
        if (rear != kRearGuard) {
            ++gCounts.rearErrors;
            KMTrace("\tRear Watchdog Altered!  %lX\n", static_cast<unsigned long>(rear));
        }
    }
    EngFreeMem(block);
}

}  // namespace

void* KMDebugMalloc(size_t requested)
{
    const uint32_t bytes = KMBlockBytes(requested);
    if (bytes == 0) return nullptr;
    const auto size = static_cast<uint32_t>(requested);
    auto* block = static_cast<KMBlock*>(EngAllocMem(0, bytes, kPoolTag));
    if (block != nullptr) {
        block->frontGuard = kFrontGuard;
        block->size = size;
        block->caller = __builtin_return_address(0);
        block->previous = nullptr;
        std::memcpy(rearGuardOf(block), &kRearGuard, sizeof kRearGuard);
    }
    {
        HeapGuard guard(gHeapLock);
        countMalloc(size);
        if (block != nullptr) {
            if (gRegistry.insert(userOf(block))) {
                block->next = gHeapHead;
                if (gHeapHead != nullptr) gHeapHead->previous = block;
                gHeapHead = block;
                return userOf(block);
            }
        }
    }
    if (block != nullptr) {
        EngFreeMem(block);
        return nullptr;
    }
    if (std::get_new_handler() != nullptr)
        KMTrace("Memory allocation failed in malloc; size = %lu.", static_cast<unsigned long>(size));
    return nullptr;
}

void KMSetBlockCaller(void* user, const void* caller)
{
    if (user != nullptr) blockOf(user)->caller = caller;
}

void KMDebugFree(void* user)
{
    if (user == nullptr) return;
    bool sizeCounted = false;
    {
        HeapGuard guard(gHeapLock);
        (void)gRegistry.erase(user);
        sizeCounted = takeOut(user);
    }
    releaseBlock(user, sizeCounted);
}

bool KMFreeIfDebugBlock(void* user)
{
    if (user == nullptr) return false;
    bool sizeCounted = false;
    {
        HeapGuard guard(gHeapLock);
        // Found and taken out of the registry in one look.
        if (!gRegistry.erase(user)) return false;
        sizeCounted = takeOut(user);
    }
    releaseBlock(user, sizeCounted);
    return true;
}

void KMTrace(const char* format, ...)
{
    if (format == nullptr) return;
    char line[kDebugLineChars];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    EngDebugPrint("", "%s", line);
}

bool KMIsDebugBlock(const void* user)
{
    if (user == nullptr) return false;
    HeapGuard guard(gHeapLock);
    return gRegistry.find(user) != nullptr;
}

void KMHeapUnload()
{
    MallocDebugReport();
    KMReportLeaks();
    HeapGuard guard(gHeapLock);
    gRegistry.release();
}

KMHeapCounts KMHeapCounters()
{
    KMHeapCounts counts;
    counts.mallocs = gCounts.mallocs;
    counts.frees = gCounts.frees;
    counts.current = gCounts.current;
    counts.highWatermark = gCounts.highWatermark;
    counts.largest = gCounts.largest;
    counts.total = gCounts.total;
    counts.totalWraps = gCounts.totalWraps;
    counts.totalFreed = gCounts.totalFreed;
    counts.frontErrors = gCounts.frontErrors;
    counts.rearErrors = gCounts.rearErrors;
    for (size_t i = 0; i < KMHeapCounts::kSizeClasses; ++i)
        counts.sizeClasses[i] = gCounts.sizeClasses[i];
    return counts;
}

void KMResetHeapCounters()
{
    HeapGuard guard(gHeapLock);
    for (auto* counter : {&gCounts.mallocs, &gCounts.frees, &gCounts.current, &gCounts.highWatermark, &gCounts.largest,
             &gCounts.total, &gCounts.totalWraps, &gCounts.totalFreed, &gCounts.frontErrors, &gCounts.rearErrors})
        *counter = 0;
    for (auto& sizeClass : gCounts.sizeClasses)
        sizeClass = 0;
    gHeapHead = nullptr;
}

void MallocDebugReport()
{
    const KMHeapCounts c = KMHeapCounters();
    const auto lu = [](uint32_t value) { return static_cast<unsigned long>(value); };
    KMTrace("   MallocDebugReport:  counts for malloc/free\n");
    if (c.mallocs == 0) return;
    KMTrace("\tNumber of mallocs made:              %9lu\n", lu(c.mallocs));
    KMTrace("\tNumber of frees made:                %9lu\n", lu(c.frees));
    KMTrace("\tMemory currently allocated:          %9lu\n", lu(c.current));
    KMTrace("\tAllocated memory high watermark:     %9lu\n", lu(c.highWatermark));
    KMTrace("\tMaximum size requested:              %9lu\n", lu(c.largest));
    if (c.totalWraps != 0) {
        KMTrace("\tTimes the total wrapped (too large): %9lu\n", lu(c.totalWraps));
        KMTrace("\tTotal of all allocations (wrapped):  %9lu\n", lu(c.total));
        KMTrace("\tTotal of all frees (wrapped):        %9lu\n", lu(c.totalFreed));
    } else {
        KMTrace("\tTotal of all allocations:            %9lu\n", lu(c.total));
        KMTrace("\tTotal of all frees:                  %9lu\n", lu(c.totalFreed));
    }
    KMTrace("\n");
    static constexpr const char* kClassNames[KMHeapCounts::kSizeClasses] = {"<    16", ">=   16", ">=   32", ">=   64",
        ">=  128", ">=  256", ">=  512", ">=   1K", ">=   2K", ">=   4K", ">=   8K", ">=  16K", ">=  32K", ">=  64K",
        ">= 128K", ">= 256K", ">= 512K", ">= 1M  "};
    for (size_t i = 0; i < KMHeapCounts::kSizeClasses; ++i)
        KMTrace("\t# mallocs of size %s: %9lu\n", kClassNames[i], lu(c.sizeClasses[i]));
    KMTrace("\n");
    KMTrace("\tWatchdog errors - front: %6lu\n", lu(c.frontErrors));
    KMTrace("\tWatchdog errors - rear:  %6lu\n", lu(c.rearErrors));
    KMTrace("\n");
    const uint32_t average = (0xFFFFFFFFu / c.mallocs) * c.totalWraps + c.total / c.mallocs;
    KMTrace("\tAverage allocation size: %6lu\n", lu(average));
    KMTrace("\tNOT Resetting counts!\n");
}

void KMReportLeaks()
{
    KMTrace(" Displaying memory leak data!\n");
    HeapGuard guard(gHeapLock);
    if (gHeapHead == nullptr) {
        KMTrace("Tail of linked memory list is NULL!\n");
        return;
    }
    int number = 0;
    for (KMBlock* block = gHeapHead; block != nullptr && static_cast<size_t>(number) < kLeaksListed;
         block = block->next)
        KMTrace("--Leak %d: Address %lX, Size %d\n", ++number,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)), static_cast<int>(block->size));
}

void KMHeapTerm()
{
    HeapGuard guard(gHeapLock);
    gHeapHead = nullptr;
}
