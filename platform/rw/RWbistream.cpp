/*
 * Decodes fixed-width binary values from raw bytes. Words and longs are put together by shifts
 * from a byte array, so the host's own order plays no part and only m_bigEndian decides. A failed
 * read gives zeros or an empty string rather than partial data.
 */
#include "platform/rw/RWbistream.h"

#include <algorithm>

RWbistream::RWbistream(std::istream& in) : RWvistream(in) { }

void RWbistream::getChar(char& c)
{
    // A negative answer means there was no byte; the caller then gets 0.
    const int byte = nextByte();
    c = static_cast<char>(byte < 0 ? 0 : byte);
}

void RWbistream::get(int16_t& value) { value = static_cast<int16_t>(getWord()); }

void RWbistream::get(uint16_t& value) { value = getWord(); }

void RWbistream::get(int32_t& value) { value = static_cast<int32_t>(getLong()); }

void RWbistream::get(uint32_t& value) { value = getLong(); }

void RWbistream::getBytes(char* data, size_t n)
{
    if (!readRaw(data, n)) std::fill(data, data + n, 0);
}

void RWbistream::getString(std::string& text, uint32_t n)
{
    text.clear();
    const uint32_t run = getLong();
    if (fail()) return;
    // The run carries its own length besides the n the caller read earlier, and both must agree
    // before anything is allocated.
    if (run != n) {
        setFail("narrow string length words differ");
        return;
    }
    if (!checkCount(n)) return;
    text.resize(n);
    if (!readRaw(text.data(), n)) text.clear();
}

void RWbistream::getWide(std::u16string& text, uint32_t n)
{
    text.clear();
    // Widened before doubling: in 32 bits, n = 0x80000000 would wrap to 0 and pass as an empty
    // run.
    if (!checkCount(uint64_t {n} * 2)) return;
    text.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        text[i] = static_cast<char16_t>(getWord());
    if (fail()) text.clear();
}

uint16_t RWbistream::getWord()
{
    unsigned char b[2] = {};
    if (!readRaw(reinterpret_cast<char*>(b), 2)) return 0;
    return m_bigEndian ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
}

uint32_t RWbistream::getLong()
{
    unsigned char b[4] = {};
    if (!readRaw(reinterpret_cast<char*>(b), 4)) return 0;
    // Bytes 01 02 03 04 give 0x01020304 here and 0x04030201 below.
    if (m_bigEndian) return uint32_t {b[0]} << 24 | uint32_t {b[1]} << 16 | uint32_t {b[2]} << 8 | b[3];
    return uint32_t {b[3]} << 24 | uint32_t {b[2]} << 16 | uint32_t {b[1]} << 8 | b[0];
}
