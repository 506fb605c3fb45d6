#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A vector of bits. Bit n is bit n mod 8 of byte n / 8, least significant bit
// first; bits past the length in the last byte are kept clear.
class RWBitVec {
public:
    RWBitVec() = default;
    explicit RWBitVec(std::size_t length, bool initial = false);
    // `length` bits taken from (length + 7) / 8 bytes.
    RWBitVec(const uint8_t* bytes, std::size_t length);

    std::size_t length() const { return m_length; }
    // Changes the length; new bits are clear.
    void resize(std::size_t length);
    // Number of set bits.
    std::size_t sum() const;
    bool isEqual(const RWBitVec& other) const { return *this == other; }

    // Indexed access checks the index and raises RWBoundsErr.
    bool testBit(std::size_t i) const;
    void setBit(std::size_t i);
    void clearBit(std::size_t i);

    const uint8_t* data() const { return m_bytes.data(); }
    std::size_t nbytes() const { return m_bytes.size(); }

    friend bool operator==(const RWBitVec&, const RWBitVec&) = default;

private:
    void check(std::size_t i) const;

    std::size_t m_length = 0;
    std::vector<uint8_t> m_bytes;
};
