#include "engine/pdl/pcl5e/GPclFormatter.h"

#include "engine/pdl/XLStreamSink.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Fraction digits a fixed-point number carries at most.
constexpr int32_t kFractionDigits = 4;
// The base-64 digits of the number coding: 63 + digit, the last one 191 +
// digit, the lowest digit first.
constexpr uint64_t kPeBase = 64;
constexpr uint8_t kPeDigit = 63;
constexpr uint8_t kPeLastDigit = 191;

// The value truncated towards zero into 32 bits, saturating; NaN gives 0.
int32_t saturatedInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A hexadecimal digit's value; any other character counts as 0.
uint8_t hexValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isArgument(char c) { return c >= 'A' && c <= 'H'; }

// The decimal text of `value` at the end of `text` (12 bytes); answers its
// first character.
char* decimalText(int32_t value, char* end)
{
    const bool negative = value < 0;
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* at = end;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--at = '-';
    return at;
}

// The bytes a binary format writes for width character `width`: 1 to 3, or
// all four for '0' and '4'; 0 for any other width, which writes nothing.
int32_t binaryWidth(char width)
{
    if (width >= '1' && width <= '3') return width - '0';
    if (width == '0' || width == '4') return 4;
    return 0;
}

}  // namespace

void GPclFormatter::setArgument(char letter, int32_t value)
{
    if (isArgument(letter)) m_arguments[static_cast<size_t>(letter - 'A')] = value;
}

int32_t GPclFormatter::argument(char letter) const
{
    return isArgument(letter) ? m_arguments[static_cast<size_t>(letter - 'A')] : 0;
}

// The template's start is kept in m_cursor, so the next run reads the same
// template again.
inline bool GPclFormatter::run()
{
    m_count = 0;
    m_depth = 0;
    const char* at = m_cursor;
    if (at == nullptr) return false;
    while (*at != '\0') {
        if (*at == '#') {
            if (at[1] == '\0' || at[2] == '\0') return false;
            if (!emit(static_cast<uint8_t>(hexValue(at[1]) << 4 | hexValue(at[2])))) return false;
            at += 3;
        } else if (*at == '%') {
            if (!emitCode(at)) return false;
        } else {
            if (!emit(static_cast<uint8_t>(*at))) return false;
            ++at;
        }
    }
    return true;
}

// `at` is on a '%'; moves past the code.
inline bool GPclFormatter::emitCode(const char*& at)
{
    const char code = at[1];
    switch (code) {
    case '%':
        at += 2;
        return emit('%');
    case '0':
        at += 2;
        return emit(0);
    case 'f':
    case 'i': {
        at += 2;
        float value = 0.0f;
        if (!evaluate(at, value)) return false;
        if (code == 'i' && saturatedInt(value) == 0) skipTo(at, true);
        return true;
    }
    case 'e':
        at += 2;
        skipTo(at, false);
        return true;
    case 'E':
        at += 2;
        return true;
    default:
        if ((code >= '1' && code <= '9') || isArgument(code)) return formatDirect(at);
        return false;
    }
}

// Reads the expression from `at` up to its '%', then the format letter and
// the width, and writes the value; `at` ends past the width character.
inline bool GPclFormatter::evaluate(const char*& at, float& value)
{
    const char* p = at;
    // Most expressions are one argument: it goes round the stack unchanged.
    if (isArgument(p[0]) && p[1] == '%') {
        if (!push(static_cast<float>(m_arguments[static_cast<size_t>(p[0] - 'A')]))) return false;
        ++p;
    }
    while (*p != '\0' && *p != '%') {
        const char c = *p;
        if (isArgument(c)) {
            if (!push(static_cast<float>(m_arguments[static_cast<size_t>(c - 'A')]))) return false;
            ++p;
        } else if (isDigit(c)) {
            double digits = 0.0;
            while (isDigit(*p))
                digits = digits * 10.0 + (*p++ - '0');
            double scale = 1.0;
            if (*p == '.') {
                ++p;
                while (isDigit(*p)) {
                    digits = digits * 10.0 + (*p++ - '0');
                    scale *= 10.0;
                }
            }
            if (!push(static_cast<float>(digits / scale))) return false;
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '<' || c == '=' || c == '>') {
            float b = 0.0f;
            float a = 0.0f;
            if (!pop(b) || !pop(a)) return false;
            float result = 0.0f;
            switch (c) {
            case '+':
                result = a + b;
                break;
            case '-':
                result = a - b;
                break;
            case '*':
                result = a * b;
                break;
            case '/':
                if (b == 0.0f) return false;
                result = a / b;
                break;
            case '<':
                result = a < b ? 1.0f : 0.0f;
                break;
            case '=':
                result = a == b ? 1.0f : 0.0f;
                break;
            default:
                result = a > b ? 1.0f : 0.0f;
                break;
            }
            if (!push(result)) return false;
            ++p;
        } else if (c == '!' || c == 'i') {
            float a = 0.0f;
            if (!pop(a)) return false;
            if (!push(c == '!' ? (a == 0.0f ? 1.0f : 0.0f) : std::trunc(a))) return false;
            ++p;
        } else if (isLetter(c)) {
            return false;
        } else {
            ++p;
        }
    }
    if (*p != '%' || !pop(value)) return false;
    const char format = p[1];
    if (format == '\0') return false;
    char width = '\0';
    if (format == 's') {
        at = p + 2;
    } else {
        width = p[2];
        if (width == '\0') return false;
        at = p + 3;
    }
    return formatNumber(value, format, width);
}

// `at` is on the '%' of "%123%Fw" or "%C%Fw".
inline bool GPclFormatter::formatDirect(const char*& at)
{
    const char* p = at + 1;
    double number = 0.0;
    if (isArgument(*p)) {
        number = m_arguments[static_cast<size_t>(*p - 'A')];
        ++p;
    } else {
        while (isDigit(*p))
            number = number * 10.0 + (*p++ - '0');
    }
    if (*p != '%') return false;
    const char format = p[1];
    if (format == '\0') return false;
    char width = '\0';
    if (format == 's') {
        at = p + 2;
    } else {
        width = p[2];
        if (width == '\0') return false;
        at = p + 3;
    }
    return formatNumber(static_cast<float>(number), format, width);
}

inline bool GPclFormatter::formatNumber(float value, char format, char width)
{
    const int32_t n = saturatedInt(value);
    char text[12];
    char* const end = text + sizeof text;
    switch (format) {
    case 'A': {
        const char* first = decimalText(n, end);
        const auto length = static_cast<int32_t>(end - first);
        if (width == '0') return emitText(first, length);
        if (width < '1' || width > '7') return true;
        for (int32_t pad = width - '0' - length; pad > 0; --pad)
            if (!emit('0')) return false;
        return emitText(first, length);
    }
    case 'F': {
        if (!isDigit(width)) return false;
        if (value < 0.0f && n == 0 && !emit('-')) return false;
        const char* first = decimalText(n, end);
        if (!emitText(first, static_cast<int32_t>(end - first)) || !emit('.')) return false;
        // In double, so that a single-precision value's fraction is cut, not
        // rounded up (0.7f is 0.6999999...).
        const double fraction = std::fabs(static_cast<double>(value) - n) * 10000.0;
        const int32_t digits = std::isfinite(fraction) && fraction < 10000.0 ? static_cast<int32_t>(fraction) : 0;
        char four[kFractionDigits];
        for (int32_t i = kFractionDigits - 1, rest = digits; i >= 0; --i, rest /= 10)
            four[i] = static_cast<char>('0' + rest % 10);
        return emitText(four, std::min(width - '0', kFractionDigits));
    }
    case 'G': {
        if (!isDigit(width)) return false;
        const int32_t shift = width - '0';
        const int32_t m = shift == 0 ? n : saturatedInt(std::ldexp(static_cast<double>(value), shift));
        uint64_t c = 2 * static_cast<uint64_t>(m < 0 ? 0u - static_cast<uint32_t>(m) : static_cast<uint32_t>(m));
        if (m < 0) c += 1;
        while (c >= kPeBase) {
            if (!emit(static_cast<uint8_t>(kPeDigit + c % kPeBase))) return false;
            c /= kPeBase;
        }
        return emit(static_cast<uint8_t>(kPeLastDigit + c));
    }
    case 's':
        return true;
    default: {
        if (!isLetter(format)) return false;
        const int32_t bytes = binaryWidth(width);
        const auto bits = static_cast<uint32_t>(n);
        for (int32_t i = 0; i < bytes; ++i) {
            const int32_t shift = format == 'I' ? 8 * (bytes - 1 - i) : 8 * i;
            if (!emit(static_cast<uint8_t>(bits >> shift))) return false;
        }
        return true;
    }
    }
}

// From `at` on: to just past the next %e at this level (toElse), or past the
// next %E. A %i opens a level and a %E closes an open one; a %E at this level
// also ends the search for a missing %e. The template's end stops it.
inline void GPclFormatter::skipTo(const char*& at, bool toElse)
{
    int32_t level = 0;
    while (*at != '\0') {
        if (at[0] != '%') {
            ++at;
            continue;
        }
        const char code = at[1];
        if (code == '\0') {
            ++at;
            return;
        }
        if (code == 'i') {
            ++level;
        } else if (code == 'E') {
            if (level == 0) {
                at += 2;
                return;
            }
            --level;
        } else if (code == 'e' && level == 0 && toElse) {
            at += 2;
            return;
        } else if (code != '%') {
            ++at;
            continue;
        }
        at += 2;
    }
}

// A stream that is missing or stopped drops the byte (it was counted); a
// full one makes room first.
bool GPclFormatter::emitSlow(uint8_t byte)
{
    XLStream* stream = m_stream;
    if (stream == nullptr || stream->errorCode != 0) return true;
    if (!makeRoom()) return false;
    if (stream->errorCode != 0) return true;
    *stream->writePos++ = byte;
    --stream->bytesLeft;
    ++stream->totalWritten;
    return true;
}

inline bool GPclFormatter::emitText(const char* text, int32_t length)
{
    XLStream* stream = m_stream;
    if (m_direct != 0 && stream != nullptr && stream->errorCode == 0 && stream->bytesLeft >= length) {
        std::memcpy(stream->writePos, text, static_cast<size_t>(length));
        stream->writePos += length;
        stream->bytesLeft -= length;
        stream->totalWritten += length;
        m_count += static_cast<uint32_t>(length);
        return true;
    }
    for (int32_t i = 0; i < length; ++i)
        if (!emit(static_cast<uint8_t>(text[i]))) return false;
    return true;
}

// The buffer is full. Only the bytes before this run go to the sink, and the
// run's own bytes move to the buffer's start, so that a failing run can still
// take them back. False when the run fills the whole buffer by itself; a
// sink that stops the stream (or keeps the buffer) leaves the rest dropped.
inline bool GPclFormatter::makeRoom()
{
    XLStream* stream = m_stream;
    const auto before = static_cast<int32_t>(m_runStart - stream->base);
    if (before <= 0 || stream->sink == nullptr) return false;
    const auto runBytes = static_cast<int32_t>(stream->writePos - m_runStart);
    stream->sink->write(stream, stream->userValue, stream->base, before);
    if (stream->writePos != stream->base || stream->bytesLeft != stream->size) {
        // A sink that kept the buffer: stop the stream.
        if (stream->errorCode == 0) stream->errorCode = kXLBufferOverflow;
        ++stream->errorCount;
        return true;
    }
    std::memmove(stream->base, m_runStart, static_cast<size_t>(runBytes));
    stream->writePos = stream->base + runBytes;
    stream->bytesLeft = stream->size - runBytes;
    m_runStart = stream->base;
    return true;
}

uint32_t GPclFormatter::write()
{
    m_direct = 1;
    m_buffer = nullptr;
    m_capacity = 0;
    m_runStart = m_stream != nullptr ? m_stream->writePos : nullptr;
    if (run()) return m_count;
    // Take back what the run put into the buffer; makeRoom kept it all there.
    if (m_stream != nullptr && m_runStart != nullptr && m_stream->writePos > m_runStart) {
        const auto bytes = static_cast<int32_t>(m_stream->writePos - m_runStart);
        m_stream->writePos = m_runStart;
        m_stream->bytesLeft += bytes;
        m_stream->totalWritten -= bytes;
    }
    return kRefused;
}

uint32_t GPclFormatter::format(uint8_t* buffer, uint32_t capacity)
{
    m_direct = 0;
    m_buffer = buffer;
    m_capacity = buffer != nullptr ? capacity : 0;
    return run() ? m_count : kRefused;
}
