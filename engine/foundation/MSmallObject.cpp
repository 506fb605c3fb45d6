#include "engine/foundation/MSmallObject.h"

#include "platform/threads/ThreadLocal.h"

#include <array>
#include <atomic>
#include <cstdint>

// The sanitizing build keeps no block, so that the checker follows each
// object from its allocation to its release.
#if defined(KV_SANITIZED)
#define KV_SMALL_OBJECT_PLAIN 1
#endif

namespace {

// The global operator delete, told the size where the compiler declares the
// sized forms (Clang does only with -fsized-deallocation).
void globalDelete(void* block, std::size_t size) noexcept
{
#if defined(__cpp_sized_deallocation)
    ::operator delete(block, size);
#else
    static_cast<void>(size);
    ::operator delete(block);
#endif
}

void globalDelete(void* block, std::size_t size, std::align_val_t alignment) noexcept
{
#if defined(__cpp_sized_deallocation)
    ::operator delete(block, size, alignment);
#else
    static_cast<void>(size);
    ::operator delete(block, alignment);
#endif
}

constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 256;
constexpr std::size_t kSizes = kLargest / kGranule;
// Bytes of free blocks a thread keeps of each size (512 KB in all): enough
// for the objects of a page of commands freed at once.
constexpr std::size_t kKeptBytes = 32 * 1024;

// Unused where the small objects go straight to the global heap.
[[maybe_unused]] std::size_t sizeIndex(std::size_t size) { return (size - 1) / kGranule; }
[[maybe_unused]] std::size_t blockSize(std::size_t index) { return (index + 1) * kGranule; }

#if !defined(KV_SMALL_OBJECT_PLAIN)

struct FreeBlock {
    FreeBlock* next;
};

// Whether the program asked for kept blocks.
std::atomic<bool> gKeepBlocks {false};

enum State : uint8_t {
    eState_Unused,  // nothing kept yet
    eState_Armed,   // blocks kept; the thread's end returns them
    eState_Closed   // the thread is ending: blocks go straight back
};

constexpr auto kBlocksKept = [] {
    std::array<uint16_t, kSizes> kept {};
    for (std::size_t i = 0; i < kSizes; ++i)
        kept[i] = static_cast<uint16_t>(kKeptBytes / ((i + 1) * kGranule));
    return kept;
}();

struct Cache {
    FreeBlock* heads[kSizes];
    uint16_t counts[kSizes];
    State state;
};

// Trivially destructible, so it stays usable while the thread's other
// thread-local objects are destroyed. Initial-exec: the library's blocks are
// reached at a fixed offset from the thread pointer, without a call to the
// dynamic loader on every allocation.
constinit thread_local Cache tCache KV_FIXED_THREAD_LOCAL {};

// Returns the blocks a thread kept when the thread ends.
struct Closer {
    ~Closer()
    {
        Cache& cache = tCache;
        cache.state = eState_Closed;
        for (std::size_t i = 0; i < kSizes; ++i) {
            while (FreeBlock* block = cache.heads[i]) {
                cache.heads[i] = block->next;
                globalDelete(block, blockSize(i));
            }
            cache.counts[i] = 0;
        }
    }
    bool armed = false;
};

thread_local Closer tCloser;

void push(Cache& cache, void* block, std::size_t index)
{
    auto* free = static_cast<FreeBlock*>(block);
    free->next = cache.heads[index];
    cache.heads[index] = free;
    ++cache.counts[index];
}

// A block the fast path does not keep: the thread's first once blocks are
// kept, which makes the thread's end return them, or one past the bound, or
// after the thread's end, or before the program asked.
[[gnu::noinline]] void releaseRare(Cache& cache, void* block, std::size_t index)
{
    if (cache.state == eState_Unused && gKeepBlocks.load(std::memory_order_relaxed)) {
        tCloser.armed = true;
        cache.state = eState_Armed;
        push(cache, block, index);
        return;
    }
    globalDelete(block, blockSize(index));
}

#endif

}  // namespace

void MSmallObject::keepFreedBlocks()
{
#if !defined(KV_SMALL_OBJECT_PLAIN)
    gKeepBlocks.store(true, std::memory_order_relaxed);
#endif
}

void* MSmallObject::allocateBlock(std::size_t size)
{
#if !defined(KV_SMALL_OBJECT_PLAIN)
    if (size - 1 < kLargest) {
        // A list holds blocks only once the program asked for kept blocks.
        const std::size_t index = sizeIndex(size);
        Cache& cache = tCache;
        if (FreeBlock* block = cache.heads[index]) {
            cache.heads[index] = block->next;
            --cache.counts[index];
            return block;
        }
        return ::operator new(blockSize(index));
    }
#endif
    return ::operator new(size);
}

void* MSmallObject::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocateBlock(size);
    } catch (...) {
        return nullptr;
    }
}

void* MSmallObject::operator new(std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}

void MSmallObject::releaseBlock(void* block, std::size_t size) noexcept
{
    if (block == nullptr) {
        return;
    }
#if !defined(KV_SMALL_OBJECT_PLAIN)
    if (size - 1 < kLargest) {
        // Only a thread that keeps blocks is armed; releaseRare takes the
        // rest, including every block freed before the program asked.
        const std::size_t index = sizeIndex(size);
        Cache& cache = tCache;
        if (cache.state == eState_Armed && cache.counts[index] < kBlocksKept[index]) {
            push(cache, block, index);
        } else {
            releaseRare(cache, block, index);
        }
        return;
    }
#endif
    globalDelete(block, size);
}

// Every block, cached or not, is one the global operator new made.
void MSmallObject::operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

void MSmallObject::operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept
{
    globalDelete(block, size, alignment);
}
