#pragma once
// An input-output stream over a KMFileBuf: the driver's file stream on its
// native file calls. A failed open, attach, setbuf or close sets the fail
// bit.
#include "render/KMFileBuf.h"

#include <istream>

class KMFileStream final : public std::iostream {
public:
    KMFileStream();
    // The name constructors open with the mode plus output.
    KMFileStream(const char* name, uint32_t mode, uint32_t protection);
    KMFileStream(const WCHAR* name, uint32_t mode, uint32_t protection);
    explicit KMFileStream(HANDLE handle);
    // The caller's block is the buffer (borrowed) of the attached file.
    KMFileStream(HANDLE handle, char* buffer, int length);

    void open(const char* name, uint32_t mode, uint32_t protection);
    void open(const WCHAR* name, uint32_t mode, uint32_t protection);
    void attach(HANDLE handle);
    void setbuf(char* buffer, int length);
    // Clears the state when the file closed whole.
    void close();
    KMFileBuf* rdbuf() { return &m_buffer; }

private:
    KMFileBuf m_buffer;
};
