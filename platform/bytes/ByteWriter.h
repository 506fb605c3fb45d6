#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kv::platform {

// Appends little-endian fields to a byte vector it does not own, method for
// method the mirror of ByteReader. Numbers and bytes always fit; a text longer
// than its count can say writes nothing, answers false and is kept as the
// writer's failure, after which nothing more is written, so the output never
// holds a field that was cut.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) { }

    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeI16(int16_t value) { writeU16(static_cast<uint16_t>(value)); }
    void writeU32(uint32_t value);
    void writeI32(int32_t value) { writeU32(static_cast<uint32_t>(value)); }
    // A count of UTF-16 units, 16 or 32 bits wide, then the units.
    [[nodiscard]] bool writeText16(std::u16string_view value);
    [[nodiscard]] bool writeText32(std::u16string_view value);
    void writeBytes(const void* data, size_t count);
    // `count` zero bytes: what ByteReader::skip passes over.
    void skip(size_t count);

    size_t offset() const { return m_out.size(); }
    bool failed() const { return m_failed; }
    // Where the first failed write would have begun; the offset when nothing failed.
    size_t failureOffset() const { return m_failed ? m_failureOffset : offset(); }

private:
    bool writeText(uint32_t countWidth, std::u16string_view value);
    void little(uint32_t value, size_t width);

    std::vector<uint8_t>& m_out;
    bool m_failed = false;
    size_t m_failureOffset = 0;
};

}  // namespace kv::platform
