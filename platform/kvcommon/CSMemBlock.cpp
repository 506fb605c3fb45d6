#include "platform/kvcommon/CSMemBlock.h"

#include <new>

int CSMemBlock::Allocate(size_t size, uint32_t flags, const void* source, uint32_t reserved)
{
    if (size == 0 || flags != 0 || source != nullptr || reserved != 0) return -1;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]());
    if (!block) return -1;
    m_block = std::move(block);
    m_size = size;
    return 0;
}

void* CSMemBlock::Lock() { return m_block.get(); }

void CSMemBlock::Unlock() { }

void CSMemBlock::Free()
{
    m_block.reset();
    m_size = 0;
}
