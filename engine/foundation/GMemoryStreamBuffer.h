#pragma once
#include <cstddef>
#include <streambuf>

// A byte stream buffer over a caller's fixed block, which it never owns or
// grows: reads stop at the block's end and a write past it fails the stream.
// Seeking to the end answers the block's size (the capacity for output).
class GMemoryStreamBuffer final : public std::streambuf {
public:
    GMemoryStreamBuffer(char* block, std::size_t size);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    char* m_block;
    std::size_t m_size;
};
