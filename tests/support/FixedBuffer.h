#pragma once
#include <cstddef>
#include <ios>
#include <streambuf>

namespace kv::test {

// An output buffer over a caller's block of fixed capacity, like a memory
// stream over a DEVMODE area: seeking to the end gives the capacity, and a
// write past the end fails.
class FixedBuffer : public std::streambuf {
public:
    FixedBuffer(char* block, std::size_t capacity) { setp(block, block + capacity); }

    std::size_t written() const { return static_cast<std::size_t>(pptr() - pbase()); }

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode which) override
    {
        if (!(which & std::ios::out)) return pos_type(off_type(-1));
        const off_type capacity = epptr() - pbase();
        const off_type base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? pptr() - pbase() : capacity;
        const off_type target = base + offset;
        if (target < 0 || target > capacity) return pos_type(off_type(-1));
        setp(pbase(), epptr());
        pbump(static_cast<int>(target));
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios::openmode which) override
    {
        return seekoff(off_type(position), std::ios::beg, which);
    }
};

}  // namespace kv::test
