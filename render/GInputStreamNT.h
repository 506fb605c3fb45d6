#pragma once
#include "engine/foundation/GInputStreamWrapper.h"
#include "platform/gdi/Winddi.h"

#include <cstddef>
#include <istream>
#include <memory>

class RWWString;
class GMemoryStreamBuffer;

// The rendering driver's input stream holder: a virtual input stream of the
// kind (0 portable, 1 binary, 2 endian; any other gives none) over the
// engine's memory stream buffer. A file is loaded and mapped by the graphics
// engine (EngLoadModule, EngMapModule) and read as that memory; a file that
// cannot be mapped gives a stream that reads nothing.
class GInputStreamNT final : public GInputStreamWrapper {
public:
    // The bytes are borrowed and must outlive the holder.
    GInputStreamNT(const void* bytes, size_t size, int kind);
    GInputStreamNT(const RWWString& fileName, int kind);
    // Deletes the stream and its buffer, then frees the mapped file.
    ~GInputStreamNT() override;
    GInputStreamNT(const GInputStreamNT&) = delete;
    GInputStreamNT& operator=(const GInputStreamNT&) = delete;

    RWvistream* stream() override { return m_stream.get(); }
    int32_t position() override;
    bool mapped() const { return m_module != nullptr; }

private:
    void makeStream(const void* bytes, size_t size, int kind);

    std::unique_ptr<RWvistream> m_stream;
    std::unique_ptr<GMemoryStreamBuffer> m_buffer;
    std::unique_ptr<std::istream> m_in;
    HANDLE m_module = nullptr;
};
