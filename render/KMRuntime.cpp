#include "render/KMRuntime.h"

#include "platform/gdi/Winddi.h"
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

// The counters are updated without the list's lock; each is atomic on its
// own.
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

// The live-block list lives from the library's load to its unload, longer
// than the engine semaphores of start and stop, so a lock of the library's
// own guards it.
std::mutex gHeapListMutex;
KMBlock* gHeapHead = nullptr;

// The registry of live user areas: an open-addressed table of addresses in
// memory of the C library's own, so that keeping it never enters the debug
// heap, and a block's entry costs no allocation of its own. Under the heap's
// lock; made on the first allocation, gone at unload.
class BlockRegistry {
public:
    ~BlockRegistry() { std::free(m_slots); }

    // False when the table could not grow.
    bool insert(const void* user)
    {
        if ((m_used + 1) * 2 > m_capacity && !rehash(m_capacity == 0 ? kFirstCapacity : grownCapacity())) return false;
        size_t at = home(user);
        size_t reuse = m_capacity;
        for (;; at = (at + 1) & (m_capacity - 1)) {
            if (m_slots[at] == user) return true;
            if (m_slots[at] == kRemoved && reuse == m_capacity) reuse = at;
            if (m_slots[at] == nullptr) break;
        }
        if (reuse != m_capacity) {
            m_slots[reuse] = user;
            ++m_live;
            return true;
        }
        m_slots[at] = user;
        ++m_live;
        ++m_used;
        return true;
    }
    bool contains(const void* user) const { return find(user) != m_capacity; }
    bool erase(const void* user)
    {
        const size_t at = find(user);
        if (at == m_capacity) return false;
        m_slots[at] = kRemoved;
        --m_live;
        return true;
    }

private:
    // The mark of a slot whose address went; never a user area.
    static inline const void* const kRemoved = reinterpret_cast<const void*>(uintptr_t {1});
    static constexpr size_t kFirstCapacity = 1024;

    size_t home(const void* user) const
    {
        // User areas are 16 bytes apart at least; the multiplier spreads them.
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user) >> 4);
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (m_capacity - 1);
    }
    size_t find(const void* user) const
    {
        if (m_capacity == 0 || user == nullptr || user == kRemoved) return m_capacity;
        for (size_t at = home(user);; at = (at + 1) & (m_capacity - 1)) {
            if (m_slots[at] == user) return at;
            if (m_slots[at] == nullptr) return m_capacity;
        }
    }
    // Twice the size while more than a quarter is live; else the same size,
    // cleared of its removed marks.
    size_t grownCapacity() const { return m_live * 4 > m_capacity ? m_capacity * 2 : m_capacity; }
    bool rehash(size_t capacity)
    {
        auto* slots = static_cast<const void**>(std::calloc(capacity, sizeof(const void*)));
        if (slots == nullptr) return false;
        const void** old = m_slots;
        const size_t oldCapacity = m_capacity;
        m_slots = slots;
        m_capacity = capacity;
        m_used = m_live;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i] == nullptr || old[i] == kRemoved) continue;
            size_t at = home(old[i]);
            while (m_slots[at] != nullptr)
                at = (at + 1) & (m_capacity - 1);
            m_slots[at] = old[i];
        }
        std::free(old);
        return true;
    }

    const void** m_slots = nullptr;
    size_t m_capacity = 0;  // a power of two, or 0
    size_t m_used = 0;      // slots live or removed
    size_t m_live = 0;
};
BlockRegistry* gRegistry = nullptr;
BlockRegistry* liveUserAreas()
{
    if (gRegistry == nullptr) {
        void* memory = std::malloc(sizeof(BlockRegistry));
        if (memory == nullptr) return nullptr;
        gRegistry = new (memory) BlockRegistry;
    }
    return gRegistry;
}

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

void raiseTo(std::atomic<uint32_t>& counter, uint32_t value)
{
    uint32_t seen = counter.load();
    while (seen < value && !counter.compare_exchange_weak(seen, value)) { }
}

void addToCurrent(uint32_t size)
{
    uint32_t seen = gCounts.current.load();
    uint32_t next = 0;
    do
        next = seen == kStuck || seen + size < seen ? kStuck : seen + size;
    while (!gCounts.current.compare_exchange_weak(seen, next));
    raiseTo(gCounts.highWatermark, next);
}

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

void* KMDebugMalloc(size_t requested)
{
    const uint32_t bytes = KMBlockBytes(requested);
    if (bytes == 0) return nullptr;
    const auto size = static_cast<uint32_t>(requested);
    ++gCounts.mallocs;
    raiseTo(gCounts.largest, size);
    addToCurrent(size);
    if (gCounts.total.fetch_add(size) + size < size) ++gCounts.totalWraps;
    ++gCounts.sizeClasses[KMSizeClass(size)];

    auto* block = static_cast<KMBlock*>(EngAllocMem(0, bytes, kPoolTag));
    if (block == nullptr) {
        if (std::get_new_handler() != nullptr)
            KMTrace("Memory allocation failed in malloc; size = %lu.", static_cast<unsigned long>(size));
        return nullptr;
    }
    block->size = size;
    block->frontGuard = kFrontGuard;
    block->caller = __builtin_return_address(0);
    std::memcpy(rearGuardOf(block), &kRearGuard, sizeof kRearGuard);
    {
        std::lock_guard guard(gHeapListMutex);
        BlockRegistry* registry = liveUserAreas();
        if (registry == nullptr || !registry->insert(userOf(block))) {
            EngFreeMem(block);
            return nullptr;
        }
        block->previous = nullptr;
        block->next = gHeapHead;
        if (gHeapHead != nullptr) gHeapHead->previous = block;
        gHeapHead = block;
    }
    return userOf(block);
}

void KMSetBlockCaller(void* user, const void* caller)
{
    if (user != nullptr) blockOf(user)->caller = caller;
}

namespace {

// Counts, checks and frees a block already taken out of the list.
void releaseBlock(void* user)
{
    KMBlock* block = blockOf(user);
    const uint32_t size = block->size;
    ++gCounts.frees;
    --gCounts.sizeClasses[KMSizeClass(size)];
    gCounts.totalFreed += size;
    if (block->frontGuard != kFrontGuard) {
        ++gCounts.frontErrors;
        KMTrace("\tFront Watchdog Altered!\n");
    }
    const uint32_t current = gCounts.current.load();
    if (current < size) {
        KMTrace("\tSuspicious delete size: %lu!\n", static_cast<unsigned long>(size));
    } else {
        if (current != kStuck) gCounts.current -= size;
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

void KMDebugFree(void* user)
{
    if (user == nullptr) return;
    {
        std::lock_guard guard(gHeapListMutex);
        if (gRegistry != nullptr) (void)gRegistry->erase(user);
        unlinkFromList(blockOf(user));
    }
    releaseBlock(user);
}

bool KMFreeIfDebugBlock(void* user)
{
    if (user == nullptr) return false;
    {
        std::lock_guard guard(gHeapListMutex);
        // Found and taken out of the registry in one look.
        if (gRegistry == nullptr || !gRegistry->erase(user)) return false;
        unlinkFromList(blockOf(user));
    }
    releaseBlock(user);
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
    std::lock_guard guard(gHeapListMutex);
    return gRegistry != nullptr && gRegistry->contains(user);
}

void KMHeapUnload()
{
    MallocDebugReport();
    KMReportLeaks();
    std::lock_guard guard(gHeapListMutex);
    if (gRegistry == nullptr) return;
    gRegistry->~BlockRegistry();
    std::free(gRegistry);
    gRegistry = nullptr;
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
    for (auto* counter : {&gCounts.mallocs, &gCounts.frees, &gCounts.current, &gCounts.highWatermark, &gCounts.largest,
             &gCounts.total, &gCounts.totalWraps, &gCounts.totalFreed, &gCounts.frontErrors, &gCounts.rearErrors})
        *counter = 0;
    for (auto& sizeClass : gCounts.sizeClasses)
        sizeClass = 0;
    std::lock_guard guard(gHeapListMutex);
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
    std::lock_guard guard(gHeapListMutex);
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
    std::lock_guard guard(gHeapListMutex);
    gHeapHead = nullptr;
}
