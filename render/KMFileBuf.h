#pragma once
// A file stream buffer over the driver's native file calls (KMNtdll.h) with
// the classic file buffer's behaviour: one buffer for reading and writing,
// written out by sync, read-ahead given back to the file by sync, unbuffered
// when asked.
#include "platform/gdi/Winddi.h"

#include <cstddef>
#include <cstdint>
#include <streambuf>

class KMFileBuf final : public std::streambuf {
public:
    // Open modes, the classic stream library's values.
    static constexpr uint32_t kModeIn = 0x1;
    static constexpr uint32_t kModeOut = 0x2;
    static constexpr uint32_t kModeAtEnd = 0x4;
    static constexpr uint32_t kModeAppend = 0x8;
    static constexpr uint32_t kModeTruncate = 0x10;
    static constexpr uint32_t kModeNoCreate = 0x20;
    static constexpr uint32_t kModeNoReplace = 0x40;
    static constexpr uint32_t kModeBinary = 0x80;
    static constexpr size_t kBufferSize = 512;

    KMFileBuf() = default;
    // A file opened elsewhere, which the buffer never closes on its own.
    explicit KMFileBuf(HANDLE handle);
    // Closes a file it opened itself; only syncs an attached one.
    ~KMFileBuf() override;
    KMFileBuf(const KMFileBuf&) = delete;
    KMFileBuf& operator=(const KMFileBuf&) = delete;

    // Null when a file is open already or the open fails. Protection bits
    // 0xE00 choose the share mode.
    KMFileBuf* open(const char* name, uint32_t mode, uint32_t protection);
    KMFileBuf* open(const WCHAR* name, uint32_t mode, uint32_t protection);
    KMFileBuf* attach(HANDLE handle);  // null when a file is open
    // Syncs and closes: null when there is no file or either failed.
    KMFileBuf* close();
    bool isOpen() const { return m_handle != nullptr; }
    HANDLE handle() const { return m_handle; }
    bool unbuffered() const { return m_unbuffered; }

protected:
    // Writes pending output (a short write keeps the rest and answers -1) and
    // gives read-ahead back; 0, or -1 without a file or on failure.
    int sync() override;
    // Refused while a file is open with a buffer. A positive length makes the
    // caller's block the buffer (borrowed); anything else unbuffered.
    std::streambuf* setbuf(char* buffer, std::streamsize length) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int_type overflow(int_type c) override;
    int_type underflow() override;

private:
    KMFileBuf* openWide(const WCHAR* name, uint32_t mode, uint32_t protection);
    void allocateBuffer();
    void releaseBuffer();

    HANDLE m_handle = nullptr;
    bool m_ownsFile = false;
    char* m_buffer = nullptr;
    size_t m_bufferSize = 0;
    bool m_ownsBuffer = false;
    bool m_unbuffered = false;
    char m_single = 0;  // the get area of an unbuffered read
};
