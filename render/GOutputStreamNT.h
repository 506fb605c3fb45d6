#pragma once
#include "engine/foundation/GOutputStreamWrapper.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

class RWWString;
class GMemoryStreamBuffer;
class KMFileStream;

// The rendering driver's output stream holder: a virtual output stream of the
// kind (0 portable, 1 binary, 2 endian; any other gives none) over the
// engine's memory stream buffer on a caller's block, or over a KMFileStream
// that writes the file through native file calls, truncated when opened.
// A file whose writes did not all arrive is removed when the holder goes,
// so nothing half-written stays behind as if whole.
class GOutputStreamNT final : public GOutputStreamWrapper {
public:
    // The block is borrowed; a write past its capacity fails the stream.
    GOutputStreamNT(void* bytes, size_t capacity, int kind);
    GOutputStreamNT(const RWWString& fileName, int kind);
    // Deletes the stream, then closes the file or drops the buffer.
    ~GOutputStreamNT() override;
    GOutputStreamNT(const GOutputStreamNT&) = delete;
    GOutputStreamNT& operator=(const GOutputStreamNT&) = delete;

    RWvostream* stream() override { return m_stream.get(); }
    int32_t position() override;

private:
    void makeStream(int kind);

    std::unique_ptr<RWvostream> m_stream;
    std::unique_ptr<GMemoryStreamBuffer> m_buffer;
    std::unique_ptr<KMFileStream> m_file;
    std::unique_ptr<std::ostream> m_memory;
    std::ostream* m_out = nullptr;  // m_memory or m_file
    std::u16string m_fileName;
};
