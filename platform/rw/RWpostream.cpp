/*
 * Encodes values as printable ASCII text along two paths. Integers, raw bytes and UTF-16 units go
 * through putLine, one signed or unsigned decimal per line. Characters and narrow strings go
 * through putEscaped, then putColumns, which breaks the line when the next piece would not fit.
 * The column count belongs to the stream and carries over from one call to the next; putLine
 * neither reads nor changes it.
 */
#include "platform/rw/RWpostream.h"

#include <charconv>

namespace {

constexpr int kLineWidth = 80;

}  // namespace

RWpostream::RWpostream(std::ostream& out) : RWvostream(out) { }

void RWpostream::putChar(char c) { putEscaped(c); }

void RWpostream::put(int16_t value) { putLine(value); }

void RWpostream::put(uint16_t value) { putLine(value); }

void RWpostream::put(int32_t value) { putLine(value); }

void RWpostream::put(uint32_t value) { putLine(value); }

void RWpostream::putBytes(const char* data, size_t n)
{
    // Each byte is written as a signed number, so 0xFF becomes the line -1 and not 255.
    for (size_t i = 0; i < n; ++i)
        putLine(static_cast<signed char>(data[i]));
}

void RWpostream::putString(const char* data, size_t n)
{
    // The enclosing quotes go out unescaped, while a quote inside the data becomes \", so the two
    // stay distinct.
    putColumns("\"", 1);
    for (size_t i = 0; i < n; ++i)
        putEscaped(data[i]);
    putColumns("\"", 1);
}

void RWpostream::putWide(const char16_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        putLine(static_cast<uint16_t>(data[i]));
}

void RWpostream::putLine(long long value)
{
    // A settings tree writes hundreds of numbers: converted in place rather
    // than through a formatted print, in the same decimal.
    char text[24];
    // to_chars adds no terminator; the last byte of the array is held back for the line feed.
    char* end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end++ = '\n';
    write(text, static_cast<size_t>(end - text));
}

void RWpostream::putColumns(const char* text, int n)
{
    m_column += n;
    // The break comes before the whole piece, so an escape is never split: at column 79 a
    // two-character escape would make 81, so it opens a new line and the column becomes 2. Exactly
    // 80 still fits.
    if (m_column > kLineWidth) {
        write('\n');
        m_column = n;
    }
    write(text, static_cast<size_t>(n));
}

void RWpostream::putEscaped(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    const char* escape = nullptr;
    switch (byte) {
    case 0x08:
        escape = "\\b";
        break;
    case 0x09:
        escape = "\\t";
        break;
    case 0x0A:
        escape = "\\n";
        break;
    case 0x0C:
        escape = "\\f";
        break;
    case 0x0D:
        escape = "\\r";
        break;
    case '"':
        escape = "\\\"";
        break;
    case '\\':
        escape = "\\\\";
        break;
    // Braces turn into \[ and \], also those that putObjectStart and putObjectEnd send through
    // putChar.
    case '{':
        escape = "\\[";
        break;
    case '}':
        escape = "\\]";
        break;
    default:
        break;
    }
    if (escape != nullptr) {
        // The space is left out of the plain range and written as \x20, because the reader skips
        // whitespace before a token. Byte 0xE9 becomes \xe9.
        putColumns(escape, 2);
    } else if (byte > 0x20 && byte < 0x7F) {
        putColumns(&c, 1);
    } else {
        constexpr char kDigits[] = "0123456789abcdef";
        const char hex[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
        putColumns(hex, 4);
    }
}
