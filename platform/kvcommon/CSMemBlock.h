#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// A movable block of memory, used through Lock and Unlock.
class CSMemBlock {
public:
    // 0 on success; the block is zeroed. The other arguments are kept for
    // the callers' sake and must be 0 and null.
    int Allocate(size_t size, uint32_t flags, const void* source, uint32_t reserved);
    void* Lock();  // null when nothing is allocated
    void Unlock();
    void Free();
    size_t Size() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_block;
    size_t m_size = 0;
};
