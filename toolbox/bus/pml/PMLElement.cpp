/*
 * Writes and reads the pieces PML messages are made of: elements with a two-byte header, and
 * integers in their shortest big-endian form. The Put and Get functions move the caller's cursor
 * only on success, so calls can be chained over one buffer. The integer functions handle data
 * bytes alone and leave the header to the element functions.
 */
#include "toolbox/bus/pml/PMLElement.h"

#include <cstring>

bool PutPMLElement(uint8_t type, const uint8_t* data, size_t length, uint8_t*& out, const uint8_t* end)
{
    if (type > 0x3F || length > kPMLMaxElementData || out > end ||
        static_cast<size_t>(end - out) < PMLElementSize(length))
        return false;
    // Type 4 with 261 data bytes (0x105) gives the header 0x11 0x05.
    out[0] = static_cast<uint8_t>(type << 2 | (length >> 8 & 0x03));
    out[1] = static_cast<uint8_t>(length & 0xFF);
    if (length != 0) std::memcpy(out + 2, data, length);
    out += PMLElementSize(length);
    return true;
}

bool GetPMLElement(const uint8_t*& in, const uint8_t* end, PMLElement& element)
{
    if (in > end || end - in < 2) return false;
    const uint16_t length = static_cast<uint16_t>((in[0] & 0x03) << 8 | in[1]);
    if (static_cast<size_t>(end - in - 2) < length) return false;
    element.type = static_cast<uint8_t>(in[0] >> 2);
    element.length = length;
    // Points into the caller's buffer, so the element is usable only while that buffer lives.
    element.data = in + 2;
    in += PMLElementSize(length);
    return true;
}

size_t PMLIntegerSize(int64_t value, bool isSigned)
{
    if (value == 0) return 0;
    size_t size = 8;
    const uint64_t bits = static_cast<uint64_t>(value);
    while (size > 1) {
        const uint8_t top = static_cast<uint8_t>(bits >> (8 * (size - 1)));
        const bool nextHigh = (bits >> (8 * (size - 1) - 1) & 1) != 0;
        // A leading byte may go only if the next bit still shows the sign: signed 128 stays 00 80,
        // unsigned 128 becomes 80, and signed -1 shrinks to FF.
        if (isSigned ? (top == 0x00 && !nextHigh) || (top == 0xFF && nextHigh) : top == 0x00)
            --size;
        else
            break;
    }
    return size;
}

bool PutPMLInteger(int64_t value, bool isSigned, uint8_t*& out, const uint8_t* end)
{
    const size_t size = PMLIntegerSize(value, isSigned);
    if (out > end || static_cast<size_t>(end - out) < size) return false;
    const uint64_t bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * (size - 1 - i)));
    out += size;
    return true;
}

bool GetPMLInteger(const uint8_t*& in, const uint8_t* end, size_t length, bool isSigned, int64_t& value)
{
    if (length > 4 || in > end || static_cast<size_t>(end - in) < length) return false;
    // Starting from all ones makes a signed FF come out as -1; a length of 0 gives 0.
    uint64_t bits = (isSigned && length != 0 && (in[0] & 0x80) != 0) ? ~uint64_t {0} : 0;
    for (size_t i = 0; i < length; ++i)
        bits = bits << 8 | in[i];
    value = static_cast<int64_t>(bits);
    in += length;
    return true;
}
