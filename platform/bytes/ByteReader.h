#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::platform {

// Reads little-endian fields from bytes it does not own. Each read checks the
// bytes left before it touches them (and a count before multiplying it). A read
// that does not fit answers false, leaves the offset and its output alone and is
// kept as the reader's failure; every later read fails too, so a chain of reads
// stops at the first short field. A copy is an independent cursor over the same
// bytes.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) { }

    [[nodiscard]] bool readU8(uint8_t& value);
    [[nodiscard]] bool readU16(uint16_t& value);
    [[nodiscard]] bool readI16(int16_t& value);
    [[nodiscard]] bool readU32(uint32_t& value);
    [[nodiscard]] bool readI32(int32_t& value);
    // A count of UTF-16 units, 16 or 32 bits wide, then the units.
    [[nodiscard]] bool readText16(std::u16string& value);
    [[nodiscard]] bool readText32(std::u16string& value);
    // Exactly `count` bytes, copied as they stand.
    [[nodiscard]] bool readBytes(void* out, size_t count);
    [[nodiscard]] bool readBytes(size_t count, std::vector<uint8_t>& out);
    [[nodiscard]] bool skip(size_t count);

    size_t offset() const { return m_offset; }
    size_t remaining() const { return m_bytes.size() - m_offset; }
    bool atEnd() const { return m_offset == m_bytes.size(); }
    bool failed() const { return m_failed; }
    // Where the first failed read began; the offset when nothing failed.
    size_t failureOffset() const { return m_failed ? m_failureOffset : m_offset; }

private:
    // False, and the failure kept, when `count` bytes are not left.
    bool need(size_t count);
    // Keeps the failure at `at` and moves the offset back there.
    bool fail(size_t at);
    bool readText(size_t units, size_t start, std::u16string& value);
    uint32_t little(size_t width);
    template <class T>
    bool number(T& value);

    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
    bool m_failed = false;
    size_t m_failureOffset = 0;
};

}  // namespace kv::platform
