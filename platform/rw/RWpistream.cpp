/*
 * Reads values from printable text: numbers as decimal digits, characters as themselves or as
 * backslash escapes, narrow strings in quotes. Blanks before a value are skipped, so line breaks
 * between values carry no meaning. Integers, raw bytes and wide characters all go through
 * getNumber, which checks the range before the caller narrows the result. Characters and quoted
 * text share getEscape.
 */
#include "platform/rw/RWpistream.h"

#include <cctype>
#include <cstdint>

namespace {

bool isBlank(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }

int hexDigit(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

RWpistream::RWpistream(std::istream& in) : RWvistream(in) { }

void RWpistream::getChar(char& c)
{
    // Since blanks are skipped first, a blank as the value itself has to arrive as an escape, such
    // as \x20 for a space.
    skipBlanks();
    const int first = nextByte();
    c = first == '\\' ? getEscape() : static_cast<char>(first < 0 ? 0 : first);
}

// Numbers are accepted like the C conversions read them: an unsigned field also
// takes a negative value and a signed one a value up to the unsigned maximum,
// both wrapping to the field's width.
void RWpistream::get(int16_t& value) { value = static_cast<int16_t>(getNumber(INT16_MIN, UINT16_MAX)); }

// The text -1 passes the range and is stored as 65535.
void RWpistream::get(uint16_t& value) { value = static_cast<uint16_t>(getNumber(INT16_MIN, UINT16_MAX)); }

void RWpistream::get(int32_t& value) { value = static_cast<int32_t>(getNumber(INT32_MIN, UINT32_MAX)); }

void RWpistream::get(uint32_t& value) { value = static_cast<uint32_t>(getNumber(INT32_MIN, UINT32_MAX)); }

void RWpistream::getBytes(char* data, size_t n)
{
    if (!checkCount(n)) return;
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(getNumber(INT8_MIN, UINT8_MAX));
}

void RWpistream::getString(std::string& text, uint32_t n)
{
    text.clear();
    skipBlanks();
    if (peekByte() != '"') {
        setFail("narrow string without its opening quote");
        return;
    }
    nextByte();
    for (;;) {
        const int c = nextByte();
        if (c < 0 || c == '"') return;
        // A raw line break inside the quotes is layout and is dropped; one that belongs to the
        // text comes as the escape \n.
        if (c == '\n') continue;
        const char decoded = c == '\\' ? getEscape() : static_cast<char>(c);
        if (fail()) return;
        // Characters beyond n are still read but not kept, so the stream ends up behind the
        // closing quote.
        if (text.size() < n) text.push_back(decoded);
    }
}

void RWpistream::getWide(std::u16string& text, uint32_t n)
{
    text.clear();
    if (!checkCount(n)) return;
    text.reserve(n);
    // Stops at the first bad number; the units gathered so far are then dropped.
    for (uint32_t i = 0; i < n && good(); ++i)
        text.push_back(static_cast<char16_t>(getNumber(0, UINT16_MAX)));
    if (fail()) text.clear();
}

void RWpistream::skipBlanks()
{
    while (isBlank(peekByte()))
        nextByte();
}

long long RWpistream::getNumber(long long low, long long high)
{
    skipBlanks();
    bool negative = false;
    if (peekByte() == '-') {
        negative = true;
        nextByte();
    }
    long long value = 0;
    int digits = 0;
    while (std::isdigit(peekByte())) {
        value = value * 10 + (nextByte() - '0');
        // Twelve digits cover every 32-bit value. Breaking at the thirteenth keeps the sum far
        // from overflow, and the check below then rejects the number.
        if (++digits > 12) break;
    }
    if (negative) value = -value;
    // Running out of data is reported apart from meeting a character that is no digit.
    if (digits == 0 && peekByte() < 0) {
        setFail("unexpected end of data");
        return 0;
    }
    if (digits == 0 || digits > 12 || value < low || value > high) {
        setFail("bad decimal number");
        return 0;
    }
    return value;
}

// Expects the backslash to be consumed already and reads what follows it.
char RWpistream::getEscape()
{
    const int c = nextByte();
    switch (c) {
    case 'b':
        return '\b';
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'f':
        return '\f';
    case 'r':
        return '\r';
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '[':
        return '{';
    case ']':
        return '}';
    case 'x': {
        // Two statements fix the order of the reads, high digit first: \x41 gives 4 * 16 + 1 = 65,
        // the letter A. Exactly two digits are taken.
        const int high = hexDigit(nextByte());
        const int low = hexDigit(nextByte());
        if (high >= 0 && low >= 0) return static_cast<char>(high * 16 + low);
        break;
    }
    default:
        break;
    }
    // Unknown letters and bad hex digits both end up here.
    setFail("bad escape sequence");
    return 0;
}
