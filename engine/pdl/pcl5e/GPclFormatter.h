#pragma once
#include "engine/pdl/XLStreamBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The interpreter of the PCL 5e generator's command templates. A template is
// a NUL-terminated text spelling one escape sequence or vector instruction:
//
//   #hl                 one byte from two hexadecimal digits ("#1B" is ESC)
//   %%  %0              the byte '%', the byte 0
//   %f expr %Fw         the postfix expression's value in format F, width w
//   %i expr %Fw ... %e ... %E
//                       as %f (nothing is written for format s), then the
//                       part up to %e only when the truncated value is not 0,
//                       the part up to %E only when it is
//   %123%Fw  %C%Fw      a decimal constant or an argument, as by %f
//   any other byte      itself
//
// Expressions work on a stack of single-precision floats: A to H push the
// arguments, numbers push themselves ("12.5"), + - * / < = > pop two and push
// one, ! is logical not and i truncates towards zero; other characters
// separate. Formats: A decimal text (w '0' as it is, '1' to '7' zero-padded
// to w characters), F fixed point with w (at most 4) truncated fraction
// digits, G the vector language's base-64 number coding of the value times
// 2^w, I big-endian and any other letter little-endian binary of w bytes (0
// or 4: all four), s nothing (no width character).
//
// Templates also come from data (printer settings), so a run fails closed:
// a pop from an empty stack, more than 100 stack entries, a letter outside A
// to H, a division by zero, a code cut off by the template's end, an
// unknown code or width, output past the caller's buffer, or direct output
// larger than the whole stream buffer makes the run write nothing and answer
// kRefused. Every float-to-integer conversion saturates (NaN gives 0).
//
// Use: setTemplate, set the arguments the template names, write (into the
// stream) or format (into a caller's buffer). The template and the arguments
// stay for the next run, so a series of points changes only the arguments.
class GPclFormatter {
public:
    static constexpr uint32_t kRefused = 0xFFFFFFFFu;
    static constexpr int32_t kStackSize = 100;
    static constexpr int32_t kArgumentCount = 8;

    explicit GPclFormatter(XLStream* stream = nullptr) : m_stream(stream) { }
    GPclFormatter(const GPclFormatter&) = delete;
    GPclFormatter& operator=(const GPclFormatter&) = delete;

    // The stream that write appends to (borrowed).
    void setStream(XLStream* stream) { m_stream = stream; }
    XLStream* stream() const { return m_stream; }
    // The template of the next runs (borrowed: it must outlive them).
    void setTemplate(const char* text) { m_cursor = text; }
    const char* templateText() const { return m_cursor; }
    // Argument 'A' to 'H'; other letters are ignored (set) or 0 (read).
    void setArgument(char letter, int32_t value);
    int32_t argument(char letter) const;
    // Sets A, B, C, ... in order to the given values.
    template <class... Values>
    void setArguments(Values... values)
    {
        static_assert(sizeof...(Values) <= kArgumentCount, "the templates have eight arguments");
        int32_t index = 0;
        ((m_arguments[index++] = static_cast<int32_t>(values)), ...);
    }

    // Runs the template into the stream; answers the bytes produced (also
    // those a stream in error dropped), or kRefused with nothing written.
    uint32_t write();
    // Runs the template into `buffer`, which holds `capacity` bytes; no NUL
    // is added. Answers the bytes produced, or kRefused.
    uint32_t format(uint8_t* buffer, uint32_t capacity);

private:
    // The steps of a run, defined inline in the source so that they are
    // called directly there.
    inline bool run();
    inline bool evaluate(const char*& at, float& value);
    inline bool formatDirect(const char*& at);
    inline bool formatNumber(float value, char format, char width);
    inline bool emitCode(const char*& at);
    inline void skipTo(const char*& at, bool toElse);
    bool push(float value)
    {
        if (m_depth >= kStackSize) return false;
        m_stack[static_cast<std::size_t>(m_depth++)] = value;
        return true;
    }
    bool pop(float& value)
    {
        if (m_depth <= 0) return false;
        value = m_stack[static_cast<std::size_t>(--m_depth)];
        return true;
    }
    // One output byte; the common case (room in a working stream, or in the
    // caller's buffer) stays here, the rest is emitSlow's.
    bool emit(uint8_t byte)
    {
        if (m_direct == 0) {
            if (m_count >= m_capacity) return false;
            m_buffer[m_count++] = byte;
            return true;
        }
        ++m_count;
        XLStream* stream = m_stream;
        if (stream != nullptr && stream->errorCode == 0 && stream->bytesLeft > 0) {
            *stream->writePos++ = byte;
            --stream->bytesLeft;
            ++stream->totalWritten;
            return true;
        }
        return emitSlow(byte);
    }
    bool emitSlow(uint8_t byte);
    inline bool emitText(const char* text, int32_t length);
    inline bool makeRoom();

    const char* m_cursor = nullptr;
    XLStream* m_stream;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    int32_t m_direct = 0;
    // Where this run's bytes begin in the stream buffer.
    uint8_t* m_runStart = nullptr;
    std::array<int32_t, kArgumentCount> m_arguments {};
    std::array<float, kStackSize> m_stack {};
    int32_t m_depth = 0;
};
