/*
 * Gives the derived input streams counted access to a stream buffer. The constructor measures the
 * data from the current position, and nextByte, peekByte and readRaw then check m_offset against
 * that size before touching the buffer. Offsets are relative to where the stream stood at
 * construction. A failure latches, after which bytesLeft answers 0 and the read helpers refuse to
 * go on.
 */
#include "platform/rw/RWvistream.h"

#include <limits>

namespace {

// The bytes from the current position to the end, when the buffer can seek.
uint64_t sizeFromHere(std::streambuf* buf)
{
    // For a buffer that cannot seek, the largest value stands for the size: the limit checks then
    // pass and the end is found only when the buffer runs dry.
    constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();
    if (buf == nullptr) return 0;
    const auto here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return kUnknown;
    const auto end = buf->pubseekoff(0, std::ios::end, std::ios::in);
    // Measuring moved the read position to the end, so it must be put back before the first read.
    buf->pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here) return kUnknown;
    return static_cast<uint64_t>(end - here);
}

}  // namespace

// m_size is computed from m_buf, which relies on m_buf being declared first in the class.
RWvistream::RWvistream(std::istream& in) : m_buf(in.good() ? in.rdbuf() : nullptr), m_size(sizeFromHere(m_buf))
{
    if (m_buf == nullptr) setFail("input not readable");
}

RWvistream::~RWvistream() = default;

void RWvistream::setFail(const std::string& reason)
{
    if (m_failed) return;
    m_failed = true;
    m_failReason = reason;
    m_failOffset = m_offset;
}

uint64_t RWvistream::bytesLeft() const
{
    if (m_failed) return 0;
    return m_size - m_offset;
}

bool RWvistream::checkCount(uint64_t count)
{
    if (m_failed) return false;
    // With 5 bytes left a count of 6 fails and a count of 5 passes. Nothing is consumed either
    // way.
    if (count > bytesLeft()) {
        setFail("count larger than the data left");
        return false;
    }
    return true;
}

int RWvistream::nextByte()
{
    if (m_failed) return -1;
    const int c = m_offset < m_size ? m_buf->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
        setFail("unexpected end of data");
        return -1;
    }
    ++m_offset;
    return c;
}

int RWvistream::peekByte()
{
    if (m_failed || m_offset >= m_size) return -1;
    const int c = m_buf->sgetc();
    return c == std::char_traits<char>::eof() ? -1 : c;
}

bool RWvistream::readRaw(char* data, size_t n)
{
    if (m_failed) return false;
    if (n > bytesLeft()) {
        setFail("unexpected end of data");
        return false;
    }
    const auto got = n == 0 ? 0 : m_buf->sgetn(data, static_cast<std::streamsize>(n));
    // A short read still advances the offset, so the recorded failure offset lies after the bytes
    // that did arrive.
    m_offset += static_cast<uint64_t>(got);
    if (static_cast<size_t>(got) != n) {
        setFail("unexpected end of data");
        return false;
    }
    return true;
}
