/*
 * Holds what the output encodings share: object framing built from the virtual putChar and put,
 * and a write that hands bytes straight to the stream buffer.
 */
#include "platform/rw/RWvostream.h"

RWvostream::RWvostream(std::ostream& out) : m_out(out) { }

RWvostream::~RWvostream() = default;

void RWvostream::putObjectStart(uint16_t classID)
{
    putChar(':');
    put(classID);
    putChar('{');
}

void RWvostream::putObjectEnd() { putChar('}'); }

void RWvostream::putReference(int32_t number)
{
    putChar('@');
    put(number);
}

void RWvostream::flush()
{
    if (m_failed) return;
    if (m_out.rdbuf() == nullptr || m_out.rdbuf()->pubsync() == -1) setFail();
}

bool RWvostream::good() const { return !m_failed && m_out.good(); }

void RWvostream::setFail()
{
    // The failure is also set on the wrapped stream, so its owner sees it there too.
    m_failed = true;
    m_out.setstate(std::ios::failbit);
}

void RWvostream::write(const char* data, size_t n)
{
    // good also consults the wrapped stream, so an error raised outside this class stops writing
    // as well.
    if (!good() || n == 0) return;
    std::streambuf* buf = m_out.rdbuf();
    if (buf == nullptr || buf->sputn(data, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n))
        setFail();
}
