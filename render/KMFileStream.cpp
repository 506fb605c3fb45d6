/*
 * The operations hand their work to the one KMFileBuf member and turn a null answer into the fail
 * bit, so callers test the stream's state instead of a return value.
 */
#include "render/KMFileStream.h"

// The base is built before m_buffer exists, so it starts with no buffer and the bad bit set; rdbuf
// then installs m_buffer and clears the state.
KMFileStream::KMFileStream() : std::iostream(nullptr) { std::iostream::rdbuf(&m_buffer); }

KMFileStream::KMFileStream(const char* name, uint32_t mode, uint32_t protection) : KMFileStream()
{
    open(name, mode | KMFileBuf::kModeOut, protection);
}

KMFileStream::KMFileStream(const WCHAR* name, uint32_t mode, uint32_t protection) : KMFileStream()
{
    open(name, mode | KMFileBuf::kModeOut, protection);
}

KMFileStream::KMFileStream(HANDLE handle) : KMFileStream() { attach(handle); }

KMFileStream::KMFileStream(HANDLE handle, char* buffer, int length) : KMFileStream()
{
    // The block goes in first because the buffer refuses setbuf once a file is open with a buffer.
    setbuf(buffer, length);
    attach(handle);
}

void KMFileStream::open(const char* name, uint32_t mode, uint32_t protection)
{
    if (m_buffer.open(name, mode, protection) == nullptr) setstate(std::ios_base::failbit);
}

void KMFileStream::open(const WCHAR* name, uint32_t mode, uint32_t protection)
{
    if (m_buffer.open(name, mode, protection) == nullptr) setstate(std::ios_base::failbit);
}

void KMFileStream::attach(HANDLE handle)
{
    if (m_buffer.attach(handle) == nullptr) setstate(std::ios_base::failbit);
}

void KMFileStream::setbuf(char* buffer, int length)
{
    if (m_buffer.pubsetbuf(buffer, length) == nullptr) setstate(std::ios_base::failbit);
}

void KMFileStream::close()
{
    if (m_buffer.close() != nullptr)
        clear();
    else
        setstate(std::ios_base::failbit);
}
