/*
 * Packs a byte stream into LZW codes of growing width and unpacks it again. Both directions share
 * the paged entry table, used in two ways: encode finds entries by hashing prefix and byte, while
 * decode indexes them directly by code. The encoder writes explicit codes for widening and
 * flushing, and the decoder follows these instead of counting for itself. Each run allocates the
 * pages if needed and resets the dictionary before the first code.
 */
#include "engine/raster/GLZWCodec.h"

#include "engine/raster/GBitWriter.h"

#include <cstring>
#include <new>

// A failed allocation leaves a null pointer, which allocate reports. The page pointers start null,
// so allocate can tell which pages are missing.
GLZWCodec::GLZWCodec()
    : m_pages(new (std::nothrow) std::unique_ptr<Entry[]>[kPages]()), m_stack(new (std::nothrow) uint8_t[kTableSize]())
{ }

GLZWCodec::~GLZWCodec() = default;

// Pages stay for later runs; when one cannot be had, the earlier ones are released, so the table
// is whole or absent.
bool GLZWCodec::allocate()
{
    if (m_pages == nullptr || m_stack == nullptr) return false;
    for (uint32_t p = 0; p < kPages; ++p) {
        if (m_pages[p] != nullptr) continue;
        m_pages[p].reset(new (std::nothrow) Entry[kPageEntries]);
        if (m_pages[p] == nullptr) {
            for (uint32_t q = 0; q < p; ++q)
                m_pages[q].reset();
            return false;
        }
    }
    return true;
}

void GLZWCodec::reset(bool clearEntries)
{
    if (clearEntries) {
        // All bits set makes every code value -1 (free); a free entry's
        // other fields are never read.
        for (uint32_t p = 0; p < kPages; ++p)
            std::memset(static_cast<void*>(m_pages[p].get()), 0xFF, sizeof(Entry) * kPageEntries);
    }
    m_nextCode = kFirstCode;
    m_width = 9;
    m_widenLimit = 511;
}

// Answers the entry for the pair, or the free slot where encode then puts it. Stepping back by
// size - index equals stepping forward by index, modulo the size: byte 1 and prefix 65 start at
// 193, then try 386. The search ends only at a match or a free slot, so the table must never fill
// up.
GLZWCodec::Entry& GLZWCodec::lookup(int32_t prefix, uint8_t byte)
{
    int32_t index = (static_cast<int32_t>(byte) << 7) ^ prefix;
    const int32_t step = index == 0 ? 1 : static_cast<int32_t>(kTableSize) - index;
    for (;;) {
        Entry& e = entry(static_cast<uint32_t>(index));
        if (e.code == -1 || (e.prefix == prefix && e.byte == byte)) return e;
        index -= step;
        if (index < 0) index += static_cast<int32_t>(kTableSize);
    }
}

int32_t GLZWCodec::encode(std::istream& input, std::ostream& output)
{
    if (!allocate()) return 0;
    reset(true);
    GBitWriter bits(output);
    char chunk[4096];
    // Empty input leaves this value in place, so the end code is written twice; decode stops at
    // the first.
    int32_t s = kEndCode;
    bool first = true;
    for (;;) {
        input.read(chunk, sizeof chunk);
        const std::streamsize got = input.gcount();
        if (got <= 0) break;
        for (std::streamsize k = 0; k < got; ++k) {
            const auto c = static_cast<uint8_t>(chunk[k]);
            if (first) {
                s = c;
                first = false;
                continue;
            }
            // s is the code of the longest known string so far. For ABAB, 65 and 66 go out while
            // AB and BA get codes; the second AB is then found, and its code goes out after the
            // loop.
            Entry& e = lookup(s, c);
            if (e.code != -1) {
                s = e.code;
                continue;
            }
            e.code = m_nextCode++;
            e.prefix = s;
            e.byte = c;
            if (bits.putBits(static_cast<uint32_t>(s), static_cast<uint32_t>(m_width)) == 0) return 0;
            s = c;
            if (m_nextCode > kLastCode) {
                // Written at the old width, before the reset returns to 9 bits. s is a single byte
                // by now, so the new dictionary opens with a literal, as decode demands.
                if (bits.putBits(kFlushCode, static_cast<uint32_t>(m_width)) == 0) return 0;
                reset(true);
            } else if (m_nextCode > m_widenLimit) {
                // Once code 511 is given out, the widen code still goes out in 9 bits; then the
                // width is 10 and the limit 1023.
                if (bits.putBits(kWidenCode, static_cast<uint32_t>(m_width)) == 0) return 0;
                ++m_width;
                m_widenLimit = m_widenLimit * 2 + 1;
            }
        }
    }
    if (bits.putBits(static_cast<uint32_t>(s), static_cast<uint32_t>(m_width)) == 0) return 0;
    if (bits.putBits(kEndCode, static_cast<uint32_t>(m_width)) == 0) return 0;
    return bits.flush();
}

int32_t GLZWCodec::decode(std::istream& input, std::ostream& output)
{
    if (!allocate()) return 0;
    GBitWriter bits(input);
    uint8_t* const stackEnd = m_stack.get() + kTableSize;
    for (;;) {
        // Decoding never searches the table and reads only entries below the
        // next code, so the old entries may stay.
        reset(false);
        uint32_t code = 0;
        // Running out of input before an end code is a failure, here and in the inner loop.
        if (bits.getBits(code, static_cast<uint32_t>(m_width)) == 0) return 0;
        if (code == static_cast<uint32_t>(kEndCode)) return 1;
        // Nothing but a literal can open a dictionary.
        if (code > 0xFF) return 0;
        output.put(static_cast<char>(code));
        if (!output) return 0;
        auto old = static_cast<int32_t>(code);
        auto ch = static_cast<uint8_t>(code);
        for (;;) {
            if (bits.getBits(code, static_cast<uint32_t>(m_width)) == 0) return 0;
            if (code == static_cast<uint32_t>(kEndCode)) return 1;
            if (code == static_cast<uint32_t>(kFlushCode)) break;
            if (code == static_cast<uint32_t>(kWidenCode)) {
                // A code wider than 32 bits cannot be read.
                if (++m_width > 32) return 0;
                continue;
            }
            // The one code not made yet that a stream may name is the entry
            // this step makes (a string followed by its own first byte).
            if (code > static_cast<uint32_t>(m_nextCode)) return 0;
            // Keeps the new entry inside the table when a stream goes on without a flush code.
            if (m_nextCode >= static_cast<int32_t>(kTableSize)) return 0;
            uint8_t* top = stackEnd;
            int32_t walk = static_cast<int32_t>(code);
            // AAA is encoded as 65 and the first new code. That code is not in the table yet, so
            // its string is the old one, A, plus the old one's first byte: AA.
            if (code == static_cast<uint32_t>(m_nextCode)) {
                *--top = ch;
                walk = old;
            }
            // Prefixes always name earlier entries, so a string is shorter
            // than the table and fits the stack.
            while (walk > 0xFF) {
                const Entry& e = entry(static_cast<uint32_t>(walk));
                *--top = e.byte;
                walk = e.prefix;
            }
            *--top = static_cast<uint8_t>(walk);
            // The walk yields the last byte first and fills the stack downwards, so the top is the
            // string's first byte. It also completes the entry made below.
            ch = *top;
            output.write(reinterpret_cast<const char*>(top), stackEnd - top);
            if (!output) return 0;
            Entry& made = entry(static_cast<uint32_t>(m_nextCode));
            made.code = m_nextCode;
            made.prefix = old;
            made.byte = ch;
            ++m_nextCode;
            old = static_cast<int32_t>(code);
        }
    }
}
