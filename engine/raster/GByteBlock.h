#pragma once
#include <cstdint>

// A plain byte buffer, owned (allocated with new[]) or borrowed.
class GByteBlock {
public:
    GByteBlock(uint8_t* data, uint32_t size, int32_t owned) : m_data(data), m_size(size), m_owned(owned) { }
    GByteBlock(const GByteBlock&) = delete;
    GByteBlock& operator=(const GByteBlock&) = delete;
    ~GByteBlock() { release(); }

    // Frees owned data.
    void release();
    uint8_t* data() const { return m_data; }
    uint32_t size() const { return m_size; }
    int32_t owned() const { return m_owned; }
    // Size 0: null. Owned: the data, which the caller now owns (the block
    // keeps pointing at it). Borrowed: a new copy, null when allocation fails.
    uint8_t* detach();
    // A new block of this one's detached data, owned; the caller owns it.
    GByteBlock* clone();
    // Borrowed data becomes an owned copy; 0 when allocation fails.
    int makeOwned();

private:
    uint8_t* m_data;
    uint32_t m_size;
    int32_t m_owned;
};
