#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

// Compresses a byte stream into variable-width LZW codes and expands it
// again. Codes start 9 bits wide and are packed most significant bit first:
// 0-255 literal bytes, 256 end of data, 257 widen every later code by one
// bit, 258 clear the dictionary and return to 9 bits, 259 up dictionary
// entries in the order they are made.
class GLZWCodec {
public:
    static constexpr uint32_t kTableSize = 35023;  // a prime
    static constexpr uint32_t kPageEntries = 256;
    static constexpr uint32_t kPages = (kTableSize + kPageEntries - 1) / kPageEntries;
    static constexpr int32_t kEndCode = 256;
    static constexpr int32_t kWidenCode = 257;
    static constexpr int32_t kFlushCode = 258;
    static constexpr int32_t kFirstCode = 259;
    static constexpr int32_t kLastCode = 32767;

    GLZWCodec();
    GLZWCodec(const GLZWCodec&) = delete;
    GLZWCodec& operator=(const GLZWCodec&) = delete;
    virtual ~GLZWCodec();

    // 1 when the whole input was coded and the end code written; 0 when the
    // dictionary could not be allocated or a write failed.
    [[nodiscard]] int32_t encode(std::istream& input, std::ostream& output);
    // 1 when the end code was read. 0 when the dictionary could not be
    // allocated, the input ended before the end code (also inside a code), a
    // code named an entry not made yet, or a write failed; what was decoded
    // up to there has been written.
    [[nodiscard]] int32_t decode(std::istream& input, std::ostream& output);

private:
    struct Entry {
        int32_t code;  // -1 when free
        int32_t prefix;
        uint8_t byte;
    };

    bool allocate();
    // Back to 9-bit codes with no entries; `clearEntries` marks every entry
    // free, which only the encoder's search needs.
    void reset(bool clearEntries);
    Entry& entry(uint32_t index) { return m_pages[index / kPageEntries][index % kPageEntries]; }
    // The slot of (prefix, byte): the entry holding it, or the free entry
    // where it belongs.
    Entry& lookup(int32_t prefix, uint8_t byte);

    std::unique_ptr<std::unique_ptr<Entry[]>[]> m_pages;
    int32_t m_nextCode = kFirstCode;
    int32_t m_width = 9;
    int32_t m_widenLimit = 511;
    std::unique_ptr<uint8_t[]> m_stack;
};
