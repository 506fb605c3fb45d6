#pragma once
#include "engine/foundation/GInputStreamWrapper.h"

#include <cstddef>
#include <istream>
#include <memory>

class RWWString;
class GMemoryStreamBuffer;

// The input wrapper over a caller's memory block or a named file. Kinds: 0
// portable, 1 binary, 2 endian; any other kind gives no virtual stream. The
// block is borrowed and must outlive the wrapper.
class GInputStream final : public GInputStreamWrapper {
public:
    GInputStream(const void* block, std::size_t size, int kind);
    // A name in Windows form goes through the platform's path mapping.
    GInputStream(const RWWString& fileName, int kind);
    ~GInputStream() override;

    RWvistream* stream() override { return m_stream.get(); }
    int32_t position() override;

private:
    void makeStream(int kind);

    std::unique_ptr<GMemoryStreamBuffer> m_buffer;
    std::unique_ptr<std::istream> m_in;
    std::unique_ptr<RWvistream> m_stream;
};
