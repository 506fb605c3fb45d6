#pragma once
#include <cstddef>
#include <new>

// A base giving engine objects their memory through a per-thread cache of
// small blocks: up to 256 bytes in sixteen sizes. Every block is one the
// global operator new made for the size rounded up to 16. Once the program
// asks for it (keepFreedBlocks), each thread keeps a bounded list of freed
// blocks per size for its next allocations; an object may be deleted on
// another thread than made it, and its block joins that thread's list. A
// list's surplus, and a thread's lists when it ends, go back to the global
// operator delete. A program asks only when its operator new is the
// process's: a library image with a heap of its own, which may end while the
// process runs on, keeps no blocks. The sanitizing build keeps none either,
// so that the checker follows each object.
class MSmallObject {
public:
    // From now on, threads of this process keep the blocks they free.
    static void keepFreedBlocks();
    // A block of at least `size` bytes, for memory the engine manages
    // itself; it goes back through releaseBlock with the same size.
    static void* allocateBlock(std::size_t size);
    static void releaseBlock(void* block, std::size_t size) noexcept;

    static void* operator new(std::size_t size) { return allocateBlock(size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block, std::size_t size) noexcept { releaseBlock(block, size); }
    // Only when a constructor of a nothrow new throws.
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept;
    static void operator delete(void*, void*) noexcept { }
};
