/*
 * Keeps a byte buffer that is owned or borrowed, the m_owned flag alone deciding whether release()
 * frees the bytes.
 */
#include "engine/raster/GByteBlock.h"

#include <cstring>
#include <new>

void GByteBlock::release()
{
    if (m_owned != 0 && m_data != nullptr) delete[] m_data;
    m_data = nullptr;
    m_owned = 0;
}

uint8_t* GByteBlock::detach()
{
    if (m_size == 0) return nullptr;
    if (m_owned != 0) {
        m_owned = 0;
        return m_data;
    }
    if (m_data == nullptr) return nullptr;
    auto* copy = new (std::nothrow) uint8_t[m_size];
    if (copy != nullptr) std::memcpy(copy, m_data, m_size);
    return copy;
}

// Cloning an owned block passes its bytes to the clone: this block then only borrows them and must
// not read them once they are freed.
GByteBlock* GByteBlock::clone() { return new GByteBlock(detach(), m_size, 1); }

int GByteBlock::makeOwned()
{
    if (m_size == 0 || m_owned != 0) return 1;
    if (m_data == nullptr) return 0;
    auto* copy = new (std::nothrow) uint8_t[m_size];
    if (copy == nullptr) return 0;
    std::memcpy(copy, m_data, m_size);
    m_data = copy;
    m_owned = 1;
    return 1;
}
