#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The elements pxldump's reader hands from its tokenizer to the readers of
// font, character and image data: one operator with the attribute values
// before it and the embedded data blocks after it.
namespace pxldump {

// A fault in the job: the byte offset of the element at fault and the reason.
struct Failure {
    size_t offset;
    std::string message;
};

// One attribute value as read: its listing text, its data type tag and its
// elements as raw bits (one for a scalar, two for a pair, four for a box, the
// element count for an array).
struct Value {
    std::string text;
    uint8_t tag = 0;
    std::vector<uint32_t> numbers;

    bool isScalar() const { return (tag & 0xF8) == 0xC0; }
    bool isArray() const { return (tag & 0xF8) == 0xC8; }
    bool isPair() const { return (tag & 0xF8) == 0xD0; }
    bool isReal() const { return (tag & 0x07) == 5; }
    bool isUInt32() const { return tag == 0xC2; }
    // Element `i` as a signed number; a sint16 or sint32 is sign-extended.
    int64_t element(size_t i) const
    {
        const uint32_t raw = numbers[i];
        switch (tag & 0x07) {
        case 3:
            return static_cast<int16_t>(raw);
        case 4:
            return static_cast<int32_t>(raw);
        default:
            return raw;
        }
    }
};

// Bytes gathered from one or more pieces of the input, remembering where each
// piece lay, so that a fault found in the gathered bytes names its offset in
// the input.
class Gathered {
public:
    void append(const uint8_t* data, size_t length, size_t inputOffset)
    {
        if (length == 0) return;
        m_pieces.emplace_back(m_bytes.size(), inputOffset);
        m_bytes.insert(m_bytes.end(), data, data + length);
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }
    const uint8_t* data() const { return m_bytes.data(); }
    // The input offset of gathered byte `pos`; `endOffset` when `pos` lies at
    // or past the end.
    size_t inputOffset(size_t pos, size_t endOffset) const
    {
        if (pos >= m_bytes.size()) return endOffset;
        size_t found = 0;
        for (size_t i = 0; i < m_pieces.size() && m_pieces[i].first <= pos; ++i)
            found = i;
        return m_pieces[found].second + (pos - m_pieces[found].first);
    }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<std::pair<size_t, size_t>> m_pieces;  // gathered position, input offset
};

// One embedded data block: the offset of its 0xFA/0xFB tag, of its first
// byte, and its bytes (borrowed from the input).
struct DataBlock {
    size_t tagOffset;
    size_t dataOffset;
    const uint8_t* data;
    size_t length;
};

struct OperatorRecord {
    uint8_t code = 0;
    size_t offset = 0;
    std::vector<std::pair<uint8_t, Value>> attributes;
    std::vector<DataBlock> data;

    // The value of attribute `id` (the last when it is repeated); none when absent.
    const Value* find(uint8_t id) const
    {
        const Value* found = nullptr;
        for (const auto& [attribute, value] : attributes)
            if (attribute == id) found = &value;
        return found;
    }
    size_t dataLength() const
    {
        size_t total = 0;
        for (const DataBlock& block : data)
            total += block.length;
        return total;
    }
    Gathered gatherData() const
    {
        Gathered gathered;
        for (const DataBlock& block : data)
            gathered.append(block.data, block.length, block.dataOffset);
        return gathered;
    }
    // Where a fault in the data as a whole lies: its first block, or the
    // operator itself when no data followed it.
    size_t dataOffset() const { return data.empty() ? offset : data.front().tagOffset; }
};

}  // namespace pxldump
