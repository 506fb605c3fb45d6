/*
 * Lays a read area and a write area over the same fixed block, each with its own position.
 * Relative seeks are turned into absolute ones and pass through seekpos, which holds the only
 * range check.
 */
#include "engine/foundation/GMemoryStreamBuffer.h"

// A null block counts as empty whatever size is given, so the areas have no length.
GMemoryStreamBuffer::GMemoryStreamBuffer(char* block, std::size_t size) : m_block(block), m_size(block ? size : 0)
{
    setg(m_block, m_block, m_block + m_size);
    setp(m_block, m_block + m_size);
}

std::streambuf::pos_type GMemoryStreamBuffer::seekoff(
    off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which)
{
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        // Only one of the two positions can be meant by a relative seek.
        if ((which & std::ios_base::in) && (which & std::ios_base::out)) return pos_type(off_type(-1));
        base = (which & std::ios_base::in) ? gptr() - eback() : pptr() - pbase();
    } else if (dir == std::ios_base::end) {
        base = static_cast<off_type>(m_size);
    }
    // In a block of 100 bytes, -10 from the end becomes 90.
    return seekpos(pos_type(base + offset), which);
}

std::streambuf::pos_type GMemoryStreamBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    const off_type target = position;
    // A target equal to the size is allowed: it is the end position, where nothing more can be
    // read or written.
    if (target < 0 || target > static_cast<off_type>(m_size)) return pos_type(off_type(-1));
    if (which & std::ios_base::in) setg(m_block, m_block + target, m_block + m_size);
    if (which & std::ios_base::out) {
        // setp puts the write position back at the start, so the steps below add up to the target
        // itself. For 0x50000000 they are 0x40000000 and 0x10000000.
        setp(m_block, m_block + m_size);
        // pbump takes an int: advance in steps so that large blocks work too.
        for (off_type left = target; left > 0;) {
            const int step = left > 0x40000000 ? 0x40000000 : static_cast<int>(left);
            pbump(step);
            left -= step;
        }
    }
    return position;
}
