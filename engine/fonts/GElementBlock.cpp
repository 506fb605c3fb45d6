/*
 * Builds element blocks over four kinds of storage: operator new, an adopted new[] array, a tail
 * behind the block itself, or borrowed memory. The flags set at construction tell the destructor
 * which deallocation applies, so they must match how the elements were made. The public
 * constructors delegate to the private one, then fill what it stored.
 */
#include "engine/fonts/GElementBlock.h"

#include <cstring>
#include <new>

namespace {

void* allocate(GElementBlock::Width width, uint32_t count)
{
    return count == 0 ? nullptr : ::operator new(static_cast<size_t>(count) * width);
}

}  // namespace

GElementBlock::GElementBlock(Width width, uint32_t count) : GElementBlock(width, count, allocate(width, count), true)
{
    if (m_elements != nullptr) std::memset(m_elements, 0, static_cast<size_t>(m_count) * m_width);
}

GElementBlock::GElementBlock(Width width, uint32_t count, const void* elements)
    : GElementBlock(width, count, allocate(width, count), true)
{
    if (m_elements != nullptr) std::memcpy(m_elements, elements, static_cast<size_t>(m_count) * m_width);
}

// Count 0 forces a null pointer and no ownership, so the destructor has nothing to free.
GElementBlock::GElementBlock(Width width, uint32_t count, void* elements, bool owned)
    : m_elements(count == 0 ? nullptr : elements), m_count(count), m_width(width), m_owned(count != 0 && owned)
{ }

GElementBlock* GElementBlock::borrowing(Width width, uint32_t count, const void* elements)
{
    return new GElementBlock(width, count, const_cast<void*>(elements), false);
}

GElementBlock* GElementBlock::adopting(uint32_t count, uint16_t* words)
{
    if (count == 0) {
        delete[] words;
        return new GElementBlock(eWidth_Word, 0, nullptr, true);
    }
    auto* block = new GElementBlock(eWidth_Word, count, words, true);
    block->m_array = true;
    return block;
}

GElementBlock* GElementBlock::inlined(Width width, uint32_t count, const void* elements)
{
    // Three words need 6 bytes behind the object.
    const size_t size = static_cast<size_t>(count) * width;
    void* memory = ::operator new(sizeof(GElementBlock) + size);
    void* tail = static_cast<char*>(memory) + sizeof(GElementBlock);
    if (size != 0 && elements != nullptr)
        std::memcpy(tail, elements, size);
    else if (size != 0)
        std::memset(tail, 0, size);
    auto* block = ::new (memory) GElementBlock(width, count, tail, true);
    block->m_inline = true;
    return block;
}

GElementBlock::~GElementBlock()
{
    // An inlined tail goes with the block's own allocation, so freeing it here would be wrong.
    if (!m_owned || m_inline) return;
    if (m_array)
        delete[] static_cast<uint16_t*>(m_elements);
    else
        ::operator delete(m_elements);
}

void GElementBlock::makeOwned()
{
    if (m_count == 0 || m_owned) return;
    void* copy = allocate(m_width, m_count);
    std::memcpy(copy, m_elements, static_cast<size_t>(m_count) * m_width);
    m_elements = copy;
    m_owned = true;
}

bool GElementBlock::borrowInstead(uint32_t count, const void* elements)
{
    // An inlined block of count 0 is not owned but must still refuse: after a later makeOwned the
    // destructor would skip the copy because of m_inline.
    if (m_owned || m_array || m_inline) return false;
    m_count = elements == nullptr ? 0 : count;
    m_elements = m_count == 0 ? nullptr : const_cast<void*>(elements);
    return true;
}
