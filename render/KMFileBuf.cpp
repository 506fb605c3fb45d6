/*
 * Runs a stream buffer over a native file handle, with one buffer that serves reading and writing
 * in turn. sync is the hinge: overflow, underflow, seekoff and close call it to write pending
 * bytes, step the file back over unread ones and empty both areas. open owns the handle it makes
 * while attach borrows one, which decides whether the destructor closes the file or only syncs it.
 */
#include "render/KMFileBuf.h"

#include "render/KMNtdll.h"
#include "render/KMRuntime.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr uint32_t kShareBits = 0xE00;

uint32_t shareOfProtection(uint32_t protection)
{
    // Only these three bits choose the sharing. A plain 0644 has none of them set and so denies
    // nothing.
    switch (protection & kShareBits) {
    case 0x800:
        return kKMShareDenyReadWrite;
    case 0xA00:
        return kKMShareDenyWrite;
    case 0xC00:
        return kKMShareDenyRead;
    default:
        return kKMShareDenyNone;
    }
}

}  // namespace

KMFileBuf::KMFileBuf(HANDLE handle) { (void)attach(handle); }

KMFileBuf::~KMFileBuf()
{
    if (m_handle != nullptr) {
        if (m_ownsFile)
            (void)close();
        else
            (void)sync();
    }
    releaseBuffer();
}

KMFileBuf* KMFileBuf::open(const char* name, uint32_t mode, uint32_t protection)
{
    if (m_handle != nullptr) return nullptr;
    // An empty wide name opens nothing, whatever made it empty.
    const std::u16string wide = KMWideName(name);
    return wide.empty() ? nullptr : openWide(wide.c_str(), mode, protection);
}

KMFileBuf* KMFileBuf::open(const WCHAR* name, uint32_t mode, uint32_t protection)
{
    if (m_handle != nullptr || name == nullptr) return nullptr;
    return openWide(name, mode, protection);
}

KMFileBuf* KMFileBuf::openWide(const WCHAR* name, uint32_t mode, uint32_t protection)
{
    uint32_t flags = (mode & kModeBinary) ? kKMOpenBinary : kKMOpenText;
    if (!(mode & kModeNoCreate)) flags |= kKMOpenCreate;
    if (mode & kModeNoReplace) flags |= kKMOpenExclusive;
    // Append implies writing, as truncation does below, so kModeOut is added before the access
    // flags are chosen.
    if (mode & kModeAppend) {
        flags |= kKMOpenAppend;
        mode |= kModeOut;
    }
    if (mode & kModeTruncate) {
        flags |= kKMOpenTruncate;
        mode |= kModeOut;
    }
    if (mode & kModeOut) {
        flags |= (mode & kModeIn) ? kKMOpenReadWrite : kKMOpenWriteOnly;
        // Writing alone empties an existing file. Reading as well, starting at the end, appending
        // or refusing to replace each keeps this line from adding the truncate flag.
        if (!(mode & (kModeIn | kModeAtEnd | kModeAppend | kModeNoReplace))) flags |= kKMOpenTruncate;
    } else if (!(mode & kModeIn)) {
        return nullptr;
    }
    const HANDLE handle = KMSOpenW(name, flags, shareOfProtection(protection), kKMProtectWrite | kKMProtectRead);
    if (handle == nullptr) return nullptr;
    m_handle = handle;
    m_ownsFile = true;
    // A buffer set through setbuf or left from an earlier open is used again.
    if (m_buffer == nullptr && !m_unbuffered) allocateBuffer();
    // Origin 2 is the end of the file. If the seek fails the file is closed again, so a failed
    // open leaves no handle behind.
    if ((mode & kModeAtEnd) && KMSeek(m_handle, 0, 2) < 0) {
        (void)close();
        return nullptr;
    }
    return this;
}

KMFileBuf* KMFileBuf::attach(HANDLE handle)
{
    if (m_handle != nullptr || handle == nullptr) return nullptr;
    m_handle = handle;
    // Spares the handle in the destructor only; an explicit close still closes it.
    m_ownsFile = false;
    if (m_buffer == nullptr && !m_unbuffered) allocateBuffer();
    return this;
}

KMFileBuf* KMFileBuf::close()
{
    if (m_handle == nullptr) return nullptr;
    // A failed sync does not stop the close. The handle is gone either way, and the null result is
    // the only sign of lost bytes.
    const bool synced = sync() == 0;
    const bool closed = KMClose(m_handle) == 0;
    m_handle = nullptr;
    m_ownsFile = false;
    return synced && closed ? this : nullptr;
}

int KMFileBuf::sync()
{
    if (m_handle == nullptr) return -1;
    if (pptr() != nullptr && pptr() > pbase()) {
        const size_t pending = static_cast<size_t>(pptr() - pbase());
        const int32_t written = KMWrite(m_handle, pbase(), static_cast<uint32_t>(pending));
        // A short write keeps the rest for another try. With 100 bytes pending and 60 written, the
        // last 40 move to the front and the put pointer is set behind them. The ranges may
        // overlap, hence memmove.
        if (written <= 0 || static_cast<size_t>(written) < pending) {
            // Keep what did not arrive at the start of the buffer.
            const size_t kept = written > 0 ? pending - static_cast<size_t>(written) : pending;
            std::memmove(pbase(), pptr() - kept, kept);
            setp(pbase(), epptr());
            pbump(static_cast<int>(kept));
            return -1;
        }
    }
    // The file already stands behind everything read into the buffer. After a read of 512 bytes of
    // which 100 were used, it goes back 412, so the next operation starts where the reader
    // stopped.
    if (gptr() != nullptr && egptr() > gptr() && KMSeek(m_handle, -static_cast<int32_t>(egptr() - gptr()), 1) < 0)
        return -1;
    // With both areas empty, the next read or write has to pass through underflow or overflow,
    // which is where the shared buffer changes direction.
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return 0;
}

std::streambuf* KMFileBuf::setbuf(char* buffer, std::streamsize length)
{
    // A buffer cannot be exchanged while a file is open on it.
    if (m_handle != nullptr && m_buffer != nullptr) return nullptr;
    releaseBuffer();
    if (buffer != nullptr && length > 0) {
        // releaseBuffer has cleared m_ownsBuffer, so the caller's array is used but not freed
        // here.
        m_buffer = buffer;
        m_bufferSize = static_cast<size_t>(length);
        m_unbuffered = false;
    } else {
        m_unbuffered = true;
    }
    return this;
}

KMFileBuf::pos_type KMFileBuf::seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode)
{
    // Syncing first makes an offset from the current position count from where the user stands,
    // not from the read-ahead, and also refuses a closed buffer. KMSeek takes 32 bits, so larger
    // offsets fail instead of being cut.
    if (sync() != 0 || offset < INT32_MIN || offset > INT32_MAX) return pos_type(off_type(-1));
    const int origin = direction == std::ios_base::beg ? 0 : direction == std::ios_base::cur ? 1 : 2;
    const int32_t position = KMSeek(m_handle, static_cast<int32_t>(offset), origin);
    return pos_type(off_type(position < 0 ? -1 : position));
}

KMFileBuf::pos_type KMFileBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

KMFileBuf::int_type KMFileBuf::overflow(int_type c)
{
    if (sync() != 0) return traits_type::eof();
    if (!m_unbuffered) setp(m_buffer, m_buffer + m_bufferSize);
    // Called with eof this is a plain flush; 1 merely stands for success, being different from
    // eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return 1;
    if (!m_unbuffered) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    // Without a buffer each character goes straight to the file.
    const char byte = traits_type::to_char_type(c);
    return KMWrite(m_handle, &byte, 1) == 1 ? c : traits_type::eof();
}

KMFileBuf::int_type KMFileBuf::underflow()
{
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (sync() != 0) return traits_type::eof();
    // Without a buffer a single byte is read into m_single, which still gives the stream a get
    // area.
    char* area = m_unbuffered ? &m_single : m_buffer;
    const size_t size = m_unbuffered ? 1 : m_bufferSize;
    const int32_t read = KMRead(m_handle, area, static_cast<uint32_t>(size));
    // End of file and a read error look the same to the caller.
    if (read <= 0) return traits_type::eof();
    setg(area, area, area + read);
    return traits_type::to_int_type(*area);
}

void KMFileBuf::allocateBuffer()
{
    // From the run-time's debug heap, whose leak report then covers it.
    m_buffer = static_cast<char*>(KMDebugMalloc(kBufferSize));
    // When memory runs out the stream goes on unbuffered, and stays so until setbuf supplies a
    // buffer.
    m_bufferSize = m_buffer != nullptr ? kBufferSize : 0;
    m_ownsBuffer = m_buffer != nullptr;
    m_unbuffered = m_buffer == nullptr;
}

void KMFileBuf::releaseBuffer()
{
    // Frees only what allocateBuffer obtained; a caller's array is just forgotten.
    if (m_ownsBuffer) KMDebugFree(m_buffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
    m_ownsBuffer = false;
}
